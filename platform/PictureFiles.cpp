#include "platform/PictureFiles.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/JpegFile.h"

namespace velmaro {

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

std::vector<std::uint8_t> PictureFileBytes(const Bitmap& bitmap, PictureFileFormat format) {
  // Encoding straight from the picture gives the same bytes as writing it as a bitmap, reading that back
  // and encoding the result, without an intermediate file beside the user's.
  return format == PictureFileFormat::Bmp ? WriteBmp(bitmap) : EncodeJpeg(bitmap);
}

void SavePictureFile(const std::string& path, const Bitmap& bitmap, PictureFileFormat format,
                     FolderFlushes* flushes) {
  WriteWholeFile(path, PictureFileBytes(bitmap, format), flushes);
}

}  // namespace velmaro
