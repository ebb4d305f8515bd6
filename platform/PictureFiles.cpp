#include "platform/PictureFiles.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/InputFiles.h"
#include "platform/JpegFile.h"

namespace velmaro {

namespace {

// The largest picture we accept, 2^28 pixels at 32 bits, is 1 GiB of pixels; a file needs room beyond
// that for its headers and any gap before the pixels. Anything bigger is no picture of ours.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{2} << 30;

bool IsJpegContent(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

}  // namespace

InputBytes ReadPictureFile(const std::string& path, PictureReader reader) {
  InputRules rules;
  rules.maxBytes = kMaxPictureFileBytes;
  rules.tooLargeText = CannotOpenFileText(path, EFBIG);
  // Both readers look at the first two bytes before anything else.
  rules.endsAt = [reader](std::span<const std::uint8_t> bytes, std::size_t) -> std::optional<std::size_t> {
    if (bytes.size() < 2) return std::nullopt;
    if (reader != PictureReader::kJpeg && IsBitmapContent(bytes)) return std::nullopt;
    if (reader != PictureReader::kBitmap && IsJpegContent(bytes)) return std::nullopt;
    return 2;
  };
  return ReadInputFile(path, rules);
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
  const bool bitmap = FileExtension(path) == ".bmp";
  const InputBytes bytes = ReadPictureFile(path, bitmap ? PictureReader::kBitmap : PictureReader::kJpeg);
  if (bitmap) return ReadBmp(bytes.View());
  return DecodeJpeg(bytes.View(), fewColours, threads);
}

Bitmap OpenPictureByContent(const std::string& path, unsigned threads) {
  return OpenPictureContent(ReadPictureFile(path).View(), threads);
}

Bitmap OpenPictureContent(std::span<const std::uint8_t> bytes, unsigned threads) {
  if (IsBitmapContent(bytes)) return ReadBmp(bytes);
  return DecodeJpeg(bytes, false, threads);
}

PendingFile WritePicture(const Bitmap& bitmap, PictureFileFormat format,
                         const std::function<PendingFile()>& open) {
  // The file is opened with the first bytes: a picture the format cannot hold fails before that.
  std::optional<PendingFile> file;
  const ByteSink write = [&](std::span<const std::uint8_t> bytes) {
    if (!file) file.emplace(open());
    file->Write(bytes);
  };
  // Encoding straight from the picture gives the same bytes as writing it as a bitmap, reading that back
  // and encoding the result, without an intermediate file beside the user's.
  if (format == PictureFileFormat::Bmp)
    WriteBmp(bitmap, write);
  else
    EncodeJpeg(bitmap, write);
  if (!file) file.emplace(open());
  return std::move(*file);
}

void SavePictureFile(const std::string& path, const Bitmap& bitmap, PictureFileFormat format,
                     SaveBatch* batch) {
  WritePicture(bitmap, format, [&] { return PendingFile(path, batch); }).Commit();
}

}  // namespace velmaro
