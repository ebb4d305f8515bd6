#pragma once
// The entry point of libvelmaro-images.so, shared by the module and its caller: no Qt in this header.
#include <cstddef>
#include <cstdint>

namespace velmaro::images {

inline constexpr const char* kModuleFile = "libvelmaro-images.so";
inline constexpr const char* kReadEntry = "velmaro_read_image";

// Where the decoded rows go, so that the module keeps no full-size copy of its own.
struct RowSink {
  void* context = nullptr;
  // Once, with the size the rows will have; false stops the reading (the caller keeps its reason).
  bool (*begin)(void* context, std::int64_t width, std::int64_t height) = nullptr;
  // Each row once, top to bottom, 3 bytes a pixel (blue, green, red).
  void (*row)(void* context, std::int64_t y, const std::uint8_t* bgr) = nullptr;
};

struct DecodedImage {
  // kTooLarge: above maxPixels; kNotInFile: more pixels than the file's bytes can encode at the
  // format's best compression; kStopped: the sink's begin said no.
  enum class Status { kOk, kInvalid, kTooLarge, kNotInFile, kStopped };
  Status status = Status::kInvalid;
  std::int64_t width = 0, height = 0;  // also for kTooLarge and kNotInFile
};

// `format` is Qt's name of the reader ("png", "gif", "webp", "tiff"); no other reader is tried.
// `maxPixels`: a larger picture is kTooLarge before its pixels are read. Never throws.
using ReadImageFunction = void(const std::uint8_t* data, std::size_t size, const char* format,
                               std::int64_t maxPixels, const RowSink& sink, DecodedImage& out);

}  // namespace velmaro::images
