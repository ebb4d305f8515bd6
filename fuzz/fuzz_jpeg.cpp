// Decodes arbitrary bytes as JPEG in both colour modes; whatever decodes must be a sound picture, and a
// small one must encode and decode again to the same size. A picture large enough to be decoded in
// bands must give what one thread gives, errors too, from its bytes and from a file of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "files/InputFiles.h"
#include "codecs/JpegFile.h"
#include "codecs/JpegReduced.h"

namespace {

// The frame size the header claims, found the way libjpeg walks markers; 0 when there is none.
std::int64_t ClaimedPixels(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  std::size_t i = 2;
  while (i < size) {
    while (i < size && data[i] != 0xFF) ++i;  // libjpeg skips stray bytes with a warning
    while (i < size && data[i] == 0xFF) ++i;
    if (i >= size) return 0;
    const std::uint8_t marker = data[i++];
    if (marker == 0xD9 || marker == 0xDA) return 0;                      // end, or a scan before any frame
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (i + 2 > size) return 0;
    const std::size_t length = (std::size_t{data[i]} << 8) | data[i + 1];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 7 > size) return 0;
      const std::int64_t height = (data[i + 3] << 8) | data[i + 4];
      const std::int64_t width = (data[i + 5] << 8) | data[i + 6];
      return width * height;
    }
    i += length;
  }
  return 0;
}

}  // namespace

// A decoding's error text, or its picture.
struct Decoded {
  std::string error;
  velmaro::Bitmap picture;
};

Decoded DecodeBytes(std::span<const std::uint8_t> bytes, bool fewColours, unsigned threads) {
  try {
    return {{}, velmaro::DecodeJpeg(bytes, fewColours, threads)};
  } catch (const velmaro::Error& e) {
    return {e.what(), {}};
  }
}

// A picture large enough to be decoded in bands must come out as one thread decodes it, errors included.
void CompareBands(std::span<const std::uint8_t> bytes) {
  // The same bytes as a file, for the decodings that read one a piece at a time.
  const int fd = ::memfd_create("fuzz_jpeg", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  const velmaro::DescriptorCloser closer(fd);
  auto decode = [&](unsigned threads, bool fromFile) -> std::pair<std::string, velmaro::Bitmap> {
    try {
      return {{},
              fromFile ? velmaro::DecodeJpegFile(fd, false, threads)
                       : velmaro::DecodeJpeg(bytes, false, threads)};
    } catch (const velmaro::Error& e) {
      return {e.what(), {}};
    }
  };
  // Plain names, not structured bindings: the lambdas below capture them.
  const auto [oneError, oneResult] = decode(1, false);
  const velmaro::Bitmap& one = oneResult;
  // Grey files come out with 8-bit indexes, others with 24-bit rows.
  const std::size_t rowBytes =
      static_cast<std::size_t>(one.Width()) * (one.Format() == velmaro::PixelFormat::pf24bit ? 3 : 1);
  for (const bool fromFile : {false, true}) {
    const auto [bandsError, bands] = decode(5, fromFile);
    if (oneError != bandsError || one.Width() != bands.Width() || one.Height() != bands.Height() ||
        one.Format() != bands.Format() || one.ColorTable() != bands.ColorTable())
      std::abort();
    for (int y = 0; oneError.empty() && y < one.Height(); ++y)
      if (std::memcmp(one.ScanLine(y), bands.ScanLine(y), rowBytes) != 0) std::abort();
  }
  if (!oneError.empty()) return;
  // Streamed rows are the same rows, from the bytes and from threads that each read a file of them a
  // piece at a time.
  if (one.Format() != velmaro::PixelFormat::pf24bit) return;
  const auto size = [&](int width, int height) {
    if (width != one.Width() || height != one.Height()) std::abort();
  };
  const velmaro::JpegRowSink row = [&](int y, const std::uint8_t* bgrx) {
    const std::uint8_t* bgr = one.ScanLine(y);
    for (int x = 0; x < one.Width(); ++x, bgr += 3, bgrx += 4)
      if (std::memcmp(bgr, bgrx, 3) != 0) std::abort();
  };
  if (!velmaro::StreamJpeg(bytes, 5, size, row) || !velmaro::StreamJpegFile(fd, 5, size, row)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Claims above our own cap are refused at once and stay in; big pictures below it only cost time,
  // except just above the size where banded decoding starts.
  const std::int64_t claimed = ClaimedPixels(data, size);
  if (claimed > (std::int64_t{1} << 20) && claimed <= (std::int64_t{1} << 21)) {
    CompareBands(std::span<const std::uint8_t>(data, size));
    return 0;
  }
  if (claimed > (std::int64_t{1} << 20) && claimed <= velmaro::Bitmap::kMaxPixels) return 0;

  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool fewColours : {false, true}) {
    const Decoded decoded = DecodeBytes(bytes, fewColours, 1);
    if (!decoded.error.empty()) continue;
    const velmaro::Bitmap& picture = decoded.picture;
    if (picture.IsEmpty()) std::abort();
    if (picture.Format() == velmaro::PixelFormat::pf8bit) {
      const std::size_t colours = picture.ColorTable().size();
      if (colours == 0 || colours > 236) std::abort();
      for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
          if (picture.ScanLine(y)[x] >= colours) std::abort();
    } else if (picture.Format() != velmaro::PixelFormat::pf24bit || fewColours) {
      std::abort();
    }
    if (!fewColours && picture.Format() == velmaro::PixelFormat::pf24bit) {
      // The reduced decoding of the same bytes: a picture of the reduced size, or an error, never a crash.
      try {
        const std::optional<velmaro::Bitmap> reduced =
            velmaro::DecodeJpegReduced(bytes, [](int, int) { return 4; });
        if (reduced && (reduced->Width() != (picture.Width() + 3) / 4 ||
                        reduced->Height() != (picture.Height() + 3) / 4))
          std::abort();
      } catch (const velmaro::Error&) {
      }
    }
    if (std::int64_t{picture.Width()} * picture.Height() <= 4096) {
      const velmaro::Bitmap again = velmaro::DecodeJpeg(velmaro::EncodeJpeg(picture));
      if (again.Width() != picture.Width() || again.Height() != picture.Height()) std::abort();
    }
  }
  return 0;
}
