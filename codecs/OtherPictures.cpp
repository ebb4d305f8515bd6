/*
 * Tells PNG, GIF, WebP and TIFF apart by their first bytes and turns such a file into a Bitmap.
 * One signature table serves both recognition tests and gives decoding its reader name and error
 * label. A separately loaded module decodes, pushing rows through callbacks into the bitmap, and
 * its final status becomes an Error here when it failed.
 */
#include "codecs/OtherPictures.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "codecs/images/ImageModule.h"
#include "core/Errors.h"
#include "system/Modules.h"

namespace velmaro {

namespace {

struct Signature {
  OtherPicture format;
  const char* reader;        // Qt's name
  const char* shown;         // in the error text
  std::string_view pattern;  // '?' stands for any byte
};

using namespace std::string_view_literals;
// The sv suffix keeps the zero bytes inside the TIFF patterns, so both are four bytes long.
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
  // Comparing only the shared length serves whole and unfinished signatures alike; empty input
  // agrees with every pattern.
  const std::size_t n = std::min(bytes.size(), pattern.size());
  for (std::size_t i = 0; i < n; ++i)
    if (pattern[i] != '?' && static_cast<std::uint8_t>(pattern[i]) != bytes[i]) return false;
  return true;
}

}  // namespace

OtherPicture OtherPictureFormat(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (bytes.size() >= s.pattern.size() && Agrees(bytes, s.pattern)) return s.format;
  return OtherPicture::kNone;
}

bool MayBeginOtherPicture(std::span<const std::uint8_t> bytes) {
  // Only patterns longer than the input count: GIF87 gives true, but the full GIF87a gives false,
  // being OtherPictureFormat's to name.
  for (const Signature& s : kSignatures)
    if (bytes.size() < s.pattern.size() && Agrees(bytes, s.pattern)) return true;
  return false;
}

Bitmap ReadOtherPicture(std::span<const std::uint8_t> bytes, OtherPicture format) {
  const Signature* described = nullptr;
  // GIF and TIFF have two rows each with the same names, so the first will do; kNone has no row
  // and throws.
  for (const Signature& s : kSignatures)
    if (s.format == format && !described) described = &s;
  if (!described) throw Error("Not a picture format");
  const auto read =
      Module::Get(images::kModuleFile).FunctionNamed<images::ReadImageFunction>(images::kReadEntry);
  // The rows go straight into the picture; the module keeps no copy of its own.
  struct Target {
    Bitmap picture;
    std::optional<Error> failed;  // Bitmap's own refusal, which may not cross the module
  } target;
  images::RowSink sink;
  sink.context = &target;
  sink.begin = [](void* context, std::int64_t width, std::int64_t height) {
    auto& t = *static_cast<Target*>(context);
    try {
      t.picture = Bitmap(static_cast<int>(width), static_cast<int>(height));
      return true;
    } catch (const Error& e) {
      // Returning false makes the module stop with kStopped; the error kept here is thrown once
      // read has returned.
      t.failed = e;
      return false;
    }
  };
  sink.row = [](void* context, std::int64_t y, const std::uint8_t* bgr) {
    static_cast<Target*>(context)->picture.WriteRowBGR(static_cast<int>(y), bgr);
  };
  images::DecodedImage decoded;
  read(bytes.data(), bytes.size(), described->reader, Bitmap::kMaxPixels, sink, decoded);
  using Status = images::DecodedImage::Status;
  if (decoded.status == Status::kStopped && target.failed) throw *target.failed;
  if (decoded.status == Status::kTooLarge) throw Error(PictureTooLargeText(decoded.width, decoded.height));
  // A 100-byte GIF can back at most (100 + 64) * 2731 = 447884 pixels, so a 1000 x 1000 header
  // within the pixel cap ends here.
  if (decoded.status == Status::kNotInFile)
    throw Error(std::string(described->shown) + " image is not valid: " + std::to_string(decoded.width) +
                " x " + std::to_string(decoded.height) + " pixels cannot come from " +
                std::to_string(bytes.size()) + " bytes");
  if (decoded.status != Status::kOk || target.picture.Width() != decoded.width ||
      target.picture.Height() != decoded.height)
    throw Error(std::string(described->shown) + " image is not valid");
  // Moved into a local first, because returning a member of target directly would copy the pixels.
  Bitmap picture = std::move(target.picture);
  return picture;
}

}  // namespace velmaro
