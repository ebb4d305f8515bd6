#pragma once
// The entry point of libvelmaro-images.so, shared by the module and its caller: no Qt in this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro::images {

inline constexpr const char* kModuleFile = "libvelmaro-images.so";
inline constexpr const char* kReadEntry = "velmaro_read_image";

struct DecodedImage {
  enum class Status { kOk, kInvalid, kTooLarge };
  Status status = Status::kInvalid;
  std::int64_t width = 0, height = 0;  // also for kTooLarge
  std::vector<std::uint8_t> bgr;       // rows top to bottom, 3 bytes a pixel, no padding
};

// `format` is Qt's name of the reader ("png", "gif", "webp", "tiff"); no other reader is tried.
// `maxPixels`: a larger picture is kTooLarge before its pixels are read. Never throws.
using ReadImageFunction = void(const std::uint8_t* data, std::size_t size, const char* format,
                               std::int64_t maxPixels, DecodedImage& out);

}  // namespace velmaro::images
