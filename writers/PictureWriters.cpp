/*
 * Turns a Bitmap into the bytes of the chosen picture format. WriteOutputPicture picks the route:
 * BMP and JPEG go to WritePicture, the others pass an encoder to WriteEncodedPicture. PNG and TIFF
 * share one path, in which the module pulls RGB rows through one callback and returns the finished
 * file through another, both working on objects on the caller's stack. PBM is packed here, a row
 * at a time, without the module.
 */
#include "writers/PictureWriters.h"

#include <tiffvers.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "core/Errors.h"
#include "files/PictureFiles.h"
#include "system/Modules.h"
#include "writers/encoders/EncoderModule.h"

namespace velmaro {

namespace {

// The module's encoder for a picture with pixels; `name` begins its errors ("PNG", "TIFF").
void EncodeInModule(const Bitmap& bitmap, writers::EncodedFormat format, const char* name,
                    const ByteSink& write) {
  // Tested before the buffers below are sized from the width: a negative one would turn into a
  // huge std::size_t.
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    throw Error(std::string(name) + " error: a " + name + " picture needs pixels.");
  const auto encode =
      Module::Get(writers::kModuleFile).FunctionNamed<writers::EncodeFunction>(writers::kEncodeEntry);
  struct Rows {
    const Bitmap& bitmap;
    std::vector<std::uint8_t> scratch, rgb;
  } rows{bitmap, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(bitmap.Width())), {}};
  rows.rgb.resize(rows.scratch.size());
  writers::RowSource source;
  source.context = &rows;
  source.width = bitmap.Width();
  source.height = bitmap.Height();
  // Copies into a second buffer with red and blue exchanged, so BGR 10, 20, 30 goes out as 30, 20,
  // 10. The next call overwrites the result.
  source.rowRGB = [](void* context, std::int64_t y) -> const std::uint8_t* {
    auto& r = *static_cast<Rows*>(context);
    const std::uint8_t* bgr = r.bitmap.RowBGR(static_cast<int>(y), r.scratch.data());
    for (int x = 0; x < r.bitmap.Width(); ++x) {
      r.rgb[3 * x] = bgr[3 * x + 2];
      r.rgb[3 * x + 1] = bgr[3 * x + 1];
      r.rgb[3 * x + 2] = bgr[3 * x];
    }
    return r.rgb.data();
  };
  // The sink's errors (a full disk) may not cross the module: kept and thrown here.
  struct Out {
    const ByteSink& write;
    std::exception_ptr failed;
  } out{write, nullptr};
  writers::EncodedSink sink;
  sink.context = &out;
  sink.take = [](void* context, const std::uint8_t* data, std::size_t size) {
    auto& o = *static_cast<Out*>(context);
    try {
      o.write(std::span<const std::uint8_t>(data, size));
    } catch (...) {
      o.failed = std::current_exception();
    }
  };
  char message[256] = "";
  const bool ok = encode(format, source, sink, message, sizeof message);
  // Comes before the test of ok: the lambda above holds the sink's exception back, so the module
  // reports success even when the write failed.
  if (out.failed) std::rethrow_exception(out.failed);
  if (!ok)
    throw Error(std::string(name) + " error: " + (message[0] ? message : "cannot write the picture") + ".");
}

}  // namespace

void EncodePng(const Bitmap& bitmap, const ByteSink& write) {
  EncodeInModule(bitmap, writers::EncodedFormat::kPng, "PNG", write);
}

void EncodeTiff(const Bitmap& bitmap, const ByteSink& write) {
  EncodeInModule(bitmap, writers::EncodedFormat::kTiff, "TIFF", write);
}

// A picture without pixels is no error here, unlike for PNG and TIFF: 0 by 0 gives just the
// header.
void EncodePbm(const Bitmap& bitmap, const ByteSink& write) {
  const int width = std::max(bitmap.Width(), 0), height = std::max(bitmap.Height(), 0);
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  write(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(std::max(width, 1)));
  // Rounded up to whole bytes: 10 pixels give (10 + 7) / 8 = 2 bytes.
  std::vector<std::uint8_t> packed((static_cast<std::size_t>(width) + 7) / 8);
  for (int y = 0; y < height; ++y) {
    // The loop only sets bits, so without this the black pixels of the row above would remain.
    std::fill(packed.begin(), packed.end(), 0);
    const std::uint8_t* bgr = width > 0 ? bitmap.RowBGR(y, scratch.data()) : nullptr;
    for (int x = 0; x < width; ++x) {
      const int sum = bgr[3 * x] + bgr[3 * x + 1] + bgr[3 * x + 2];
      // Compares the channels' mean with 128 without dividing: three times 127 is 381, black;
      // three times 128 is 384, white.
      if (sum < 3 * 128)
        packed[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    write(packed);
  }
}

PendingFile WriteOutputPicture(const Bitmap& bitmap, OutputFormat format,
                               const std::function<PendingFile()>& open) {
  switch (format) {
    case OutputFormat::Bmp:
      return WritePicture(bitmap, PictureFileFormat::Bmp, open);
    case OutputFormat::Jpeg:
      return WritePicture(bitmap, PictureFileFormat::Jpeg, open);
    case OutputFormat::Png:
      return WriteEncodedPicture([&](const ByteSink& write) { EncodePng(bitmap, write); }, open);
    case OutputFormat::Pbm:
      return WriteEncodedPicture([&](const ByteSink& write) { EncodePbm(bitmap, write); }, open);
    case OutputFormat::Tiff:
      return WriteEncodedPicture([&](const ByteSink& write) { EncodeTiff(bitmap, write); }, open);
  }
  throw Error("Not a picture format");
}

std::string TiffLibraryVersion() {
  // The version built against: asking the library would load it. Its text starts "LIBTIFF, Version 4.5.0"
  // and goes on with its copyright.
  std::string tiff = TIFFLIB_VERSION_STR;
  tiff = tiff.substr(0, tiff.find('\n'));
  // Skips the 8 characters of "Version ", leaving "4.5.0"; a text without that word is kept whole.
  if (const std::size_t at = tiff.find("Version "); at != std::string::npos) tiff = tiff.substr(at + 8);
  return "libtiff " + tiff + "\n";
}

}  // namespace velmaro
