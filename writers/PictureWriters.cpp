#include "writers/PictureWriters.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/BmpFile.h"
#include "codecs/JpegFile.h"
#include "core/Errors.h"
#include "files/PictureFiles.h"

namespace velmaro {

namespace {

// Rows as RGB, the order both libraries take.
void RowRGB(const Bitmap& bitmap, int y, std::vector<std::uint8_t>& scratch, std::vector<std::uint8_t>& rgb) {
  const std::uint8_t* bgr = bitmap.RowBGR(y, scratch.data());
  for (int x = 0; x < bitmap.Width(); ++x) {
    rgb[3 * x] = bgr[3 * x + 2];
    rgb[3 * x + 1] = bgr[3 * x + 1];
    rgb[3 * x + 2] = bgr[3 * x];
  }
}

// libpng reports errors through longjmp; the file is encoded into memory, so that no C++ frame (the
// sink's, which may throw) lies between its setjmp and its longjmp.
struct PngState {
  std::vector<std::uint8_t> bytes;
  char message[256] = "";
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  state->bytes.insert(state->bytes.end(), data, data + size);
}

void PngFlush(png_structp) {}

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller, outside the jump.
bool EncodePngInto(const Bitmap& bitmap, PngState& state, std::vector<std::uint8_t>& scratch,
                   std::vector<std::uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngFail, PngWarn);
  if (!png) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()), static_cast<png_uint_32>(bitmap.Height()),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < bitmap.Height(); ++y) {
    RowRGB(bitmap, y, scratch, rgb);
    png_write_row(png, rgb.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// libtiff needs a file it can seek in: a growing buffer.
struct TiffBuffer {
  std::vector<std::uint8_t> bytes;
  toff_t at = 0;
  std::string message;
};

tmsize_t TiffRead(thandle_t handle, void* into, tmsize_t size) {
  auto* b = static_cast<TiffBuffer*>(handle);
  if (b->at >= b->bytes.size()) return 0;
  const tmsize_t n = std::min<tmsize_t>(size, static_cast<tmsize_t>(b->bytes.size() - b->at));
  std::memcpy(into, b->bytes.data() + b->at, static_cast<std::size_t>(n));
  b->at += static_cast<toff_t>(n);
  return n;
}

tmsize_t TiffWrite(thandle_t handle, void* from, tmsize_t size) {
  auto* b = static_cast<TiffBuffer*>(handle);
  const toff_t end = b->at + static_cast<toff_t>(size);
  if (end > b->bytes.size()) b->bytes.resize(end);
  std::memcpy(b->bytes.data() + b->at, from, static_cast<std::size_t>(size));
  b->at = end;
  return size;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* b = static_cast<TiffBuffer*>(handle);
  const toff_t base = whence == SEEK_CUR ? b->at : whence == SEEK_END ? b->bytes.size() : 0;
  b->at = base + offset;
  return b->at;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffBuffer*>(handle)->bytes.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* b = static_cast<TiffBuffer*>(user);
  if (b->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    b->message = text;
  }
  return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void EncodePng(const Bitmap& bitmap, const ByteSink& write) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) throw Error("PNG error: a PNG picture needs pixels.");
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(bitmap.Width())), rgb(scratch.size());
  PngState state;
  if (!EncodePngInto(bitmap, state, scratch, rgb))
    throw Error(std::string("PNG error: ") + state.message + ".");
  write(state.bytes);
}

void EncodeTiff(const Bitmap& bitmap, const ByteSink& write) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) throw Error("TIFF error: a TIFF picture needs pixels.");
  TiffBuffer buffer;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &buffer);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &buffer);
  TIFF* tiff = TIFFClientOpenExt("picture", "w", &buffer, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                 TiffMap, TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  const auto fail = [&] {
    const std::string message = buffer.message.empty() ? "cannot write the picture" : buffer.message;
    throw Error("TIFF error: " + message + ".");
  };
  if (!tiff) fail();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(width)), rgb(scratch.size());
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    RowRGB(bitmap, y, scratch, rgb);
    ok = TIFFWriteScanline(tiff, rgb.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(tiff) == 1;
  TIFFClose(tiff);
  if (!ok) fail();
  write(buffer.bytes);
}

void EncodePbm(const Bitmap& bitmap, const ByteSink& write) {
  const int width = std::max(bitmap.Width(), 0), height = std::max(bitmap.Height(), 0);
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  write(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
  std::vector<std::uint8_t> scratch(3 * static_cast<std::size_t>(std::max(width, 1)));
  std::vector<std::uint8_t> packed((static_cast<std::size_t>(width) + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(packed.begin(), packed.end(), 0);
    const std::uint8_t* bgr = width > 0 ? bitmap.RowBGR(y, scratch.data()) : nullptr;
    for (int x = 0; x < width; ++x) {
      const int sum = bgr[3 * x] + bgr[3 * x + 1] + bgr[3 * x + 2];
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
  // libtiff's text starts "LIBTIFF, Version 4.5.0" and goes on with its copyright.
  std::string tiff = TIFFGetVersion();
  tiff = tiff.substr(0, tiff.find('\n'));
  if (const std::size_t at = tiff.find("Version "); at != std::string::npos) tiff = tiff.substr(at + 8);
  return "libtiff " + tiff + "\n";
}

}  // namespace velmaro
