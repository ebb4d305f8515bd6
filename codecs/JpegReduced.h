#pragma once
// A colour JPEG decoded at 1/2, 1/4 or 1/8 of its size, for results far smaller than the picture: libjpeg
// makes each reduced pixel from its block's coefficients alone, which costs a fraction of a full decoding.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/Bitmap.h"

namespace velmaro {

// Told the picture's full size, gives the reduction wanted: 1, 2, 4 or 8.
using JpegReduction = std::function<int(int width, int height)>;

// The picture at the reduction `choose` gives, 24 bits; nullopt, with nothing decoded, when it gives 1 or
// the file is greyscale (whose pixels the full decoding's quantiser makes). Errors as DecodeJpeg's.
std::optional<Bitmap> DecodeJpegReduced(std::span<const std::uint8_t> data, const JpegReduction& choose);
// The same from an open regular file, read a piece at a time.
std::optional<Bitmap> DecodeJpegFileReduced(int fd, const JpegReduction& choose);

}  // namespace velmaro
