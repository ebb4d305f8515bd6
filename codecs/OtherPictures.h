#pragma once
// Pictures the command line reads beyond bitmaps and JPEG: PNG, GIF, WebP and TIFF, recognised by their
// signatures and decoded by Qt's image readers. Those live in the module libvelmaro-images.so, loaded
// only when such a picture comes, so that the command line starts without Qt.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Bitmap.h"

namespace velmaro {

enum class OtherPicture { kNone, kPng, kGif, kWebp, kTiff };

// The format whose signature `bytes` begin with.
OtherPicture OtherPictureFormat(std::span<const std::uint8_t> bytes);
// True while `bytes`, shorter than the signatures, may still begin one.
bool MayBeginOtherPicture(std::span<const std::uint8_t> bytes);

// The first picture of the file (a GIF's first frame, a TIFF's first page) as a 24-bit bitmap; pixels that
// are partly or wholly transparent are shown over white, as on a page. Error "PNG image is not valid"
// (and so on) for data the reader refuses, PictureTooLargeText above Bitmap::kMaxPixels before any pixel
// is read, and the module's own error when it cannot be loaded.
Bitmap ReadOtherPicture(std::span<const std::uint8_t> bytes, OtherPicture format);

}  // namespace velmaro
