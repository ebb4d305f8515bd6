#pragma once
// JPEG through libjpeg: float DCT both ways; errors become "JPEG error #n" with libjpeg's message number.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"

namespace velmaro {

// 24 bits; a greyscale file, or any file when fewColours (a screen of 256 colours or fewer), gives 8 bits
// with libjpeg's 236-entry quantised table.
Bitmap DecodeJpeg(std::span<const std::uint8_t> data, bool fewColours = false);
// Quality 100, baseline tables, sequential, from a 24-bit copy of the picture.
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap);

}  // namespace velmaro
