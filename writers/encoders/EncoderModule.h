#pragma once
// The entry point of libvelmaro-writers.so, shared by the module and its caller. The PNG and TIFF
// encoders live there so that the command line loads libpng, libtiff and the libraries behind libtiff
// only when it writes one of those files.
#include <cstddef>
#include <cstdint>

namespace velmaro::writers {

inline constexpr const char* kModuleFile = "libvelmaro-writers.so";
inline constexpr const char* kEncodeEntry = "velmaro_encode_picture";

enum class EncodedFormat : std::int32_t { kPng, kTiff };

// The picture a row at a time, 3 bytes a pixel: red, green, blue.
struct RowSource {
  void* context = nullptr;
  std::int64_t width = 0, height = 0;
  // Row y, valid until the next call.
  const std::uint8_t* (*rowRGB)(void* context, std::int64_t y) = nullptr;
};

// The whole file, handed over once it is complete.
struct EncodedSink {
  void* context = nullptr;
  void (*take)(void* context, const std::uint8_t* data, std::size_t size) = nullptr;
};

// `rows` must have pixels. False with the library's reason in `message` (terminated, cut to its size;
// empty when the library gave none). Never throws.
using EncodeFunction = bool(EncodedFormat format, const RowSource& rows, const EncodedSink& out,
                            char* message, std::size_t messageSize);

}  // namespace velmaro::writers
