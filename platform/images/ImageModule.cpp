// Qt's image readers for the command line, in a module of their own so that Qt is loaded only for a picture
// that needs it. Nothing may escape it as an exception.
#include "platform/images/ImageModule.h"

#include <png.h>
#include <tiffio.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <csetjmp>
#include <cstring>
#include <exception>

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
using Status = DecodedImage::Status;

// Straight over white: what a page shows through a pixel of that opacity.
std::uint8_t OverWhite(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// PNG through libpng itself: Qt's reader lets libpng print its errors on standard error, and a failing
// input must say what failed in one line of our own.
struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::jmp_buf failed;
  // Held here, not in locals that a jump back leaves indeterminate; freed with the source.
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
};

void ReadPng(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, DecodedImage& out) {
  PngSource source{data, size, 0, {}, {}, {}};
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
    out.status = out.status == Status::kTooLarge ? Status::kTooLarge : Status::kInvalid;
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
  png_set_expand(png);  // palettes, small grey levels and transparency colours to 8-bit channels
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(out.width) * 4)
    png_error(png, "unexpected layout");
  source.rgba.resize(static_cast<std::size_t>(out.width * out.height * 4));
  source.rows.resize(static_cast<std::size_t>(out.height));
  for (std::int64_t y = 0; y < out.height; ++y) source.rows[y] = source.rgba.data() + y * out.width * 4;
  png_read_image(png, source.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  out.bgr.resize(static_cast<std::size_t>(out.width * out.height * 3));
  const std::uint8_t* from = source.rgba.data();
  for (std::uint8_t* into = out.bgr.data(); into != out.bgr.data() + out.bgr.size(); into += 3, from += 4) {
    into[0] = OverWhite(from[2], from[3]);
    into[1] = OverWhite(from[1], from[3]);
    into[2] = OverWhite(from[0], from[3]);
  }
  out.status = Status::kOk;
}

void Read(const std::uint8_t* data, std::size_t size, const char* format, std::int64_t maxPixels,
          DecodedImage& out) {
  if (std::strcmp(format, "png") == 0) return ReadPng(data, size, maxPixels, out);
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
  const QSize size2 = reader.size();
  if (size2.isValid()) {
    out.width = size2.width();
    out.height = size2.height();
    if (out.width * out.height > maxPixels) {
      out.status = Status::kTooLarge;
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
  // Transparent pixels are shown over white, as on a page; no painter, which would want the
  // application's fonts from a batch's threads.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  out.bgr.resize(static_cast<std::size_t>(out.width * out.height * 3));
  std::uint8_t* into = out.bgr.data();
  for (int y = 0; y < argb.height(); ++y) {
    const auto* pixel = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x, into += 3) {
      const QRgb c = pixel[x];
      const unsigned alpha = static_cast<unsigned>(qAlpha(c));
      into[0] = OverWhite(static_cast<unsigned>(qBlue(c)), alpha);
      into[1] = OverWhite(static_cast<unsigned>(qGreen(c)), alpha);
      into[2] = OverWhite(static_cast<unsigned>(qRed(c)), alpha);
    }
  }
  out.status = Status::kOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void velmaro_read_image(const std::uint8_t* data,
                                                                          std::size_t size,
                                                                          const char* format,
                                                                          std::int64_t maxPixels,
                                                                          DecodedImage& out) noexcept {
  try {
    out = {};
    Read(data, size, format, maxPixels, out);
  } catch (...) {
    out = {};
  }
}
