#include "platform/PictureFiles.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/JpegFile.h"

namespace velmaro {

namespace {

// The largest picture we accept, 2^28 pixels at 32 bits, is 1 GiB of pixels; a file needs room beyond
// that for its headers and any gap before the pixels. Anything bigger is no picture of ours.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{2} << 30;

}  // namespace

std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
  const std::string tooLarge = CannotOpenFileText(path, EFBIG);
  return ReadWholeFile(path, kMaxPictureFileBytes, tooLarge.c_str());
}

bool IsBitmapContent(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::string FileExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

Bitmap OpenPictureFile(const std::string& path, bool fewColours, unsigned threads) {
  const std::vector<std::uint8_t> bytes = ReadPictureFile(path);
  if (FileExtension(path) == ".bmp") return ReadBmp(bytes);
  return DecodeJpeg(bytes, fewColours, threads);
}

Bitmap OpenPictureByContent(const std::string& path, unsigned threads) {
  return OpenPictureContent(ReadPictureFile(path), threads);
}

Bitmap OpenPictureContent(std::span<const std::uint8_t> bytes, unsigned threads) {
  if (IsBitmapContent(bytes)) return ReadBmp(bytes);
  return DecodeJpeg(bytes, false, threads);
}

void SavePictureFile(const std::string& path, const Bitmap& bitmap, PictureFileFormat format,
                     FolderFlushes* flushes) {
  // Encoding straight from the picture gives the same bytes as writing it as a bitmap, reading that back
  // and encoding the result, without an intermediate file beside the user's.
  const std::vector<std::uint8_t> bytes =
      format == PictureFileFormat::Bmp ? WriteBmp(bitmap) : EncodeJpeg(bitmap);
  WriteWholeFile(path, bytes, flushes);
}

}  // namespace velmaro
