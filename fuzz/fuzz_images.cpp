// Reads arbitrary bytes as the command line's other picture formats (PNG, GIF, WebP, TIFF). Bytes with a
// signature go to its reader; others go to the reader their first byte picks, so that every reader is
// reached. Whatever reads must be a sound picture within the cap. The memory budget's reading of the
// size a header states (every format, BMP and JPEG too) reads the same bytes first.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codecs/OtherPictures.h"
#include "core/Errors.h"
#include "system/MemoryBudget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (const auto stated = velmaro::PeekPictureDimensions(bytes); stated && stated->readerBytesPerPixel < 0)
    std::abort();
  velmaro::OtherPicture format = velmaro::OtherPictureFormat(bytes);
  if (format == velmaro::OtherPicture::kNone) {
    if (bytes.empty()) return 0;
    constexpr velmaro::OtherPicture kFormats[] = {velmaro::OtherPicture::kPng, velmaro::OtherPicture::kGif,
                                                  velmaro::OtherPicture::kWebp, velmaro::OtherPicture::kTiff};
    format = kFormats[bytes[0] % 4];
    bytes = bytes.subspan(1);
  }
  try {
    const velmaro::Bitmap picture = velmaro::ReadOtherPicture(bytes, format);
    if (picture.Width() <= 0 || picture.Height() <= 0 ||
        std::int64_t{picture.Width()} * picture.Height() > velmaro::Bitmap::kMaxPixels)
      std::abort();
    for (int y = 0; y < picture.Height(); ++y)
      if (picture.Pixel(0, y) == velmaro::kNoColor) std::abort();
  } catch (const velmaro::Error&) {
  }
  return 0;
}
