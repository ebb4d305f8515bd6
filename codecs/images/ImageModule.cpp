// Qt's image readers for the command line, in a module of their own so that Qt is loaded only for a picture
// that needs it. Nothing may escape it as an exception.
#include "codecs/images/ImageModule.h"

#include <png.h>
#include <tiffio.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// The readers are plugins, which Qt finds through an application object; there is no display.
void EnsureApplication() {
  // Once for every thread of a batch: a thread must not go on while another is still making it.
  static const bool ready = [] {
    if (QCoreApplication::instance()) return true;
    static int argc = 3;
    static char name[] = "velmaro-cli", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // The readers' complaints become our own error text.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never destroyed: it would be torn down at exit after the plugins it loaded.
    new QGuiApplication(argc, argv);
    return true;
  }();
  (void)ready;
}

using velmaro::images::DecodedImage;
using velmaro::images::RowSink;
using Status = DecodedImage::Status;

// Straight over white: what a page shows through a pixel of that opacity.
std::uint8_t OverWhite(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// One row of 8-bit red, green, blue, alpha to blue, green, red over white.
void RgbaToBgr(const std::uint8_t* from, std::int64_t width, std::uint8_t* into) {
  for (std::int64_t x = 0; x < width; ++x, from += 4, into += 3) {
    into[0] = OverWhite(from[2], from[3]);
    into[1] = OverWhite(from[1], from[3]);
    into[2] = OverWhite(from[0], from[3]);
  }
}

// Deflate never packs more than 1032 bytes into one; LZW's longest string is 4096 pixels in a 12-bit
// code. A header that promises more than the file's bytes could hold at that rate is refused before the
// reader allocates for it.
constexpr std::int64_t kDeflateRatio = 1032;
constexpr std::int64_t kLzwPixelsPerByte = 4096 * 8 / 12 + 1;
// Headers, chunk framing and the like, which a tiny file spends before its first pixel.
constexpr std::int64_t kSlackBytes = 64;

// The most pixels Qt's GIF reader may allocate for the first frame: its logical screen, widened to the
// frame where the frame reaches beyond it. False when the file ends before the first frame.
bool GifCanvas(std::int64_t& width, std::int64_t& height, const std::uint8_t* data, std::size_t size) {
  auto word = [&](std::size_t at) { return std::int64_t{data[at]} | std::int64_t{data[at + 1]} << 8; };
  if (size < 13) return false;
  const std::int64_t screenWidth = word(6), screenHeight = word(8);
  std::size_t at = 13;
  if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);  // the global colour table
  while (at < size) {
    if (data[at] == ',') {
      if (size - at < 10) return false;
      width = std::max(screenWidth, word(at + 1) + word(at + 5));
      height = std::max(screenHeight, word(at + 3) + word(at + 7));
      return true;
    }
    if (data[at] != '!' || size - at < 2) return false;
    at += 2;  // an extension's introducer and label, then its blocks up to an empty one
    while (at < size && data[at] != 0) at += 1 + std::size_t{data[at]};
    ++at;
  }
  return false;
}

// PNG through libpng itself: Qt's reader lets libpng print its errors on standard error, and a failing
// input must say what failed in one line of our own. Rows go to the sink as they are decoded.
struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::jmp_buf failed;
  // Held here, not in locals that a jump back leaves indeterminate; freed with the source.
  std::vector<std::uint8_t> rgba;  // one row, or every row of an interlaced picture
  std::vector<std::uint8_t> bgr;   // one row
  std::vector<png_bytep> rows;     // of an interlaced picture
};

void ReadPng(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, const RowSink& sink,
             DecodedImage& out) {
  PngSource source{data, size, 0, {}, {}, {}, {}};
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &source,
      [](png_structp p, png_const_charp) {
        std::longjmp(static_cast<PngSource*>(png_get_error_ptr(p))->failed, 1);
      },
      [](png_structp, png_const_charp) {});
  if (!png) return;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(source.failed)) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return;
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep into, png_size_t length) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    if (length > s->size - s->at) png_error(p, "the file ends too early");
    std::memcpy(into, s->data + s->at, length);
    s->at += length;
  });
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (out.width * out.height > maxPixels) {
    out.status = Status::kTooLarge;
    png_error(png, "too large");
  }
  // Each row is a filter byte and its packed samples, all inside the compressed stream.
  const std::int64_t rowBits = out.width * png_get_bit_depth(png, info) * png_get_channels(png, info);
  const std::int64_t filtered = out.height * (1 + (rowBits + 7) / 8);
  if (filtered / kDeflateRatio > static_cast<std::int64_t>(size) + kSlackBytes) {
    out.status = Status::kNotInFile;
    png_error(png, "not in the file");
  }
  png_set_expand(png);  // palettes, small grey levels and transparency colours to 8-bit channels
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const bool interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 4;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected layout");
  if (!sink.begin(sink.context, out.width, out.height)) {
    out.status = Status::kStopped;
    png_error(png, "stopped");
  }
  source.bgr.resize(static_cast<std::size_t>(out.width) * 3);
  if (interlaced) {
    // Later passes fill in the rows of earlier ones, so every row is kept until the last.
    source.rgba.resize(rowBytes * static_cast<std::size_t>(out.height));
    source.rows.resize(static_cast<std::size_t>(out.height));
    for (std::int64_t y = 0; y < out.height; ++y) source.rows[y] = source.rgba.data() + y * rowBytes;
    png_read_image(png, source.rows.data());
    for (std::int64_t y = 0; y < out.height; ++y) {
      RgbaToBgr(source.rows[y], out.width, source.bgr.data());
      sink.row(sink.context, y, source.bgr.data());
    }
  } else {
    source.rgba.resize(rowBytes);
    for (std::int64_t y = 0; y < out.height; ++y) {
      png_read_row(png, source.rgba.data(), nullptr);
      RgbaToBgr(source.rgba.data(), out.width, source.bgr.data());
      sink.row(sink.context, y, source.bgr.data());
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out.status = Status::kOk;
}

// A TIFF's first directory through libtiff itself, over the bytes in memory.
struct TiffSource {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t at = 0;
};

// The most bytes one byte of the compression's data gives; 0 where no bound is known (CCITT fax, JPEG
// and the rest stay bounded by the pixel cap alone).
std::int64_t TiffRatio(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // 2 bytes repeat one 128 times
    case COMPRESSION_LZW:
      return kLzwPixelsPerByte;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return kDeflateRatio;
    default:
      return 0;
  }
}

// False when the first directory's strips or tiles, at their compression's best rate, cannot fill the
// samples it declares: Qt's reader allocates the whole image before it reads a strip.
bool TiffDataFillsItsPixels(const std::uint8_t* data, std::size_t size) {
  TiffSource source{data, size, 0};
  TIFF* tiff = TIFFClientOpen(
      "memory", "rm", &source,
      [](thandle_t h, tdata_t into, tmsize_t n) -> tmsize_t {
        auto* s = static_cast<TiffSource*>(h);
        const std::uint64_t left = s->at < s->size ? s->size - s->at : 0;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), left));
        std::memcpy(into, s->data + s->at, count);
        s->at += count;
        return static_cast<tmsize_t>(count);
      },
      [](thandle_t, tdata_t, tmsize_t) -> tmsize_t { return -1; },
      [](thandle_t h, toff_t offset, int whence) -> toff_t {
        auto* s = static_cast<TiffSource*>(h);
        const std::uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
        s->at = base + offset;
        return s->at;
      },
      [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<TiffSource*>(h)->size; },
      [](thandle_t, tdata_t*, toff_t*) { return 0; }, [](thandle_t, tdata_t, toff_t) {});
  if (!tiff) return true;  // Qt's reader gives its own verdict
  std::uint32_t width = 0, height = 0;
  std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::int64_t ratio = TiffRatio(compression);
  bool fills = true;
  if (ratio > 0) {
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t* counts = nullptr;
    std::uint64_t stored = 0;
    if (TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) {
      // No piece holds more than the file.
      for (std::uint32_t i = 0; i < pieces; ++i) stored += std::min<std::uint64_t>(counts[i], size);
    }
    const std::int64_t rowBytes = (std::int64_t{width} * bits * samples + 7) / 8;
    const std::int64_t declared = rowBytes * height;
    const std::int64_t most =
        static_cast<std::int64_t>(std::min<std::uint64_t>(stored, std::uint64_t{1} << 40));
    fills = declared <= (most + kSlackBytes) * ratio;
  }
  TIFFClose(tiff);
  return fills;
}

void Read(const std::uint8_t* data, std::size_t size, const char* format, std::int64_t maxPixels,
          const RowSink& sink, DecodedImage& out) {
  if (std::strcmp(format, "png") == 0) return ReadPng(data, size, maxPixels, sink, out);
  // libtiff would print its complaints on standard error.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  EnsureApplication();
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  if (std::strcmp(format, "gif") == 0) {
    if (!GifCanvas(out.width, out.height, data, size)) return;
    if (out.width * out.height > maxPixels) {
      out.status = Status::kTooLarge;
      return;
    }
    if (out.width * out.height > (static_cast<std::int64_t>(size) + kSlackBytes) * kLzwPixelsPerByte) {
      out.status = Status::kNotInFile;
      return;
    }
  }
  const QSize declared = reader.size();
  if (declared.isValid()) {
    out.width = declared.width();
    out.height = declared.height();
    if (out.width * out.height > maxPixels) {
      out.status = Status::kTooLarge;
      return;
    }
    if (std::strcmp(format, "tiff") == 0 && !TiffDataFillsItsPixels(data, size)) {
      out.status = Status::kNotInFile;
      return;
    }
  }
  // Our own cap decides, at 4 bytes a pixel.
  QImageReader::setAllocationLimit(static_cast<int>(maxPixels * 4 / (1024 * 1024)) + 1);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    out.status = Status::kInvalid;
    return;
  }
  out.width = image.width();
  out.height = image.height();
  if (out.width * out.height > maxPixels) {
    out.status = Status::kTooLarge;
    return;
  }
  if (!sink.begin(sink.context, out.width, out.height)) {
    out.status = Status::kStopped;
    return;
  }
  // Transparent pixels are shown over white, as on a page; no painter, which would want the
  // application's fonts from a batch's threads. Other layouts are converted a band at a time, not
  // into a second full-size image.
  const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
  constexpr int kBand = 64;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(out.width) * 3);
  for (int top = 0; top < image.height(); top += kBand) {
    const int rows = std::min(kBand, image.height() - top);
    const QImage band =
        direct ? QImage() : image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_ARGB32);
    for (int y = top; y < top + rows; ++y) {
      const auto* pixel =
          reinterpret_cast<const QRgb*>(direct ? image.constScanLine(y) : band.constScanLine(y - top));
      std::uint8_t* into = bgr.data();
      for (int x = 0; x < image.width(); ++x, into += 3) {
        const QRgb c = pixel[x];
        const unsigned alpha = static_cast<unsigned>(qAlpha(c));
        into[0] = OverWhite(static_cast<unsigned>(qBlue(c)), alpha);
        into[1] = OverWhite(static_cast<unsigned>(qGreen(c)), alpha);
        into[2] = OverWhite(static_cast<unsigned>(qRed(c)), alpha);
      }
      sink.row(sink.context, y, bgr.data());
    }
  }
  out.status = Status::kOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void velmaro_read_image(
    const std::uint8_t* data, std::size_t size, const char* format, std::int64_t maxPixels,
    const RowSink& sink, DecodedImage& out) noexcept {
  try {
    out = {};
    Read(data, size, format, maxPixels, sink, out);
  } catch (...) {
    out = {};
  }
}
