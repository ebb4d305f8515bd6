/*
 * Recognises PNG, GIF, WebP and TIFF content by its first bytes and decodes it into a Bitmap
 * through the separately loaded image module. One signature table serves everything: the two byte
 * tests scan it, and the reader takes from it the module's reader name and the name for error
 * text. Decoding fills a plain result struct, whose status and size are checked before its rows
 * are copied; failures there become Error exceptions.
 */
#include "platform/OtherPictures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/images/ImageModule.h"

namespace velmaro {

namespace {

struct Signature {
  OtherPicture format;
  const char* reader;        // Qt's name
  const char* shown;         // in the error text
  std::string_view pattern;  // '?' stands for any byte
};

using namespace std::string_view_literals;
// The sv suffix keeps embedded zero bytes, so "II*\0" counts 4 bytes; as a plain C string the last
// would be lost.
const Signature kSignatures[] = {
    {OtherPicture::kPng, "png", "PNG", "\x89PNG\r\n\x1a\n"sv},
    {OtherPicture::kGif, "gif", "GIF", "GIF87a"sv},
    {OtherPicture::kGif, "gif", "GIF", "GIF89a"sv},
    {OtherPicture::kWebp, "webp", "WebP", "RIFF????WEBP"sv},  // the four bytes are the size
    {OtherPicture::kTiff, "tiff", "TIFF", "II*\0"sv},
    {OtherPicture::kTiff, "tiff", "TIFF", "MM\0*"sv},
};

// Whether the bytes there agree with the pattern as far as both go.
bool Agrees(std::span<const std::uint8_t> bytes, std::string_view pattern) {
  const std::size_t n = std::min(bytes.size(), pattern.size());
  for (std::size_t i = 0; i < n; ++i)
    if (pattern[i] != '?' && static_cast<std::uint8_t>(pattern[i]) != bytes[i]) return false;
  return true;
}

}  // namespace

// Needs a whole signature: WebP is recognised only once 12 bytes are there.
OtherPicture OtherPictureFormat(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (bytes.size() >= s.pattern.size() && Agrees(bytes, s.pattern)) return s.format;
  return OtherPicture::kNone;
}

// True only while a signature is still incomplete: "GIF8" gives true, a full "GIF89a" false. Empty
// input agrees with every pattern, so it gives true.
bool MayBeginOtherPicture(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (bytes.size() < s.pattern.size() && Agrees(bytes, s.pattern)) return true;
  return false;
}

Bitmap ReadOtherPicture(std::span<const std::uint8_t> bytes, OtherPicture format) {
  const Signature* described = nullptr;
  for (const Signature& s : kSignatures)
    if (s.format == format && !described) described = &s;
  if (!described) throw Error("Not a picture format");
  const auto read =
      Module::Get(images::kModuleFile).FunctionNamed<images::ReadImageFunction>(images::kReadEntry);
  images::DecodedImage decoded;
  read(bytes.data(), bytes.size(), described->reader, Bitmap::kMaxPixels, decoded);
  using Status = images::DecodedImage::Status;
  if (decoded.status == Status::kTooLarge) throw Error(PictureTooLargeText(decoded.width, decoded.height));
  // The row copy below relies on exactly width * height * 3 bytes.
  if (decoded.status != Status::kOk ||
      decoded.bgr.size() != static_cast<std::size_t>(decoded.width * decoded.height * 3))
    throw Error(std::string(described->shown) + " image is not valid");
  Bitmap picture(static_cast<int>(decoded.width), static_cast<int>(decoded.height));
  // Rows are packed: at width 5, row 2 starts at byte 30.
  for (int y = 0; y < picture.Height(); ++y)
    picture.WriteRowBGR(y, decoded.bgr.data() + static_cast<std::size_t>(y) * decoded.width * 3);
  return picture;
}

}  // namespace velmaro
