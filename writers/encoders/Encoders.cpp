// PNG through libpng and TIFF through libtiff, from rows the caller gives, into memory.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "writers/encoders/EncoderModule.h"

namespace velmaro::writers {

namespace {

// libpng reports errors through longjmp; the file is encoded into memory, so that no C++ frame lies
// between its setjmp and its longjmp.
struct PngState {
  std::vector<std::uint8_t> bytes;
  char message[256] = "";
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // No exception may unwind through libpng's frames: a failed growth becomes libpng's own error.
  bool grown = true;
  try {
    state->bytes.insert(state->bytes.end(), data, data + size);
  } catch (...) {
    grown = false;
  }
  // Raised only after the handler has ended: png_error leaves by longjmp, and a jump out of the
  // catch block would skip the release of the caught exception.
  if (!grown) png_error(png, "out of memory");
}

// The bytes are already in the vector. A null flush function would select libpng's own, which
// takes the io pointer for a FILE*.
void PngFlush(png_structp) {}

// libpng requires that its error function does not return; this one keeps the text, cut to 255
// characters, and jumps to the setjmp in EncodePng.
[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller, outside the jump.
bool EncodePng(const RowSource& rows, PngState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngFail, PngWarn);
  if (!png) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below comes back here with setjmp returning 1, so this one branch
  // frees everything. Neither png nor info is changed between the setjmp and such a jump, which is
  // what keeps their values defined afterwards.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::int64_t y = 0; y < rows.height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.rowRGB(rows.context, y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// libtiff needs a file it can seek in: a growing buffer.
struct TiffBuffer {
  std::vector<std::uint8_t> bytes;
  // May lie past the end after a seek: a read there gives 0 bytes, a write fills the gap with
  // zeros.
  toff_t at = 0;
  char message[256] = "";
};

tmsize_t TiffRead(thandle_t handle, void* into, tmsize_t size) {
  auto* b = static_cast<TiffBuffer*>(handle);
  // Must precede the subtraction, which is unsigned and would wrap.
  if (b->at >= b->bytes.size()) return 0;
  const tmsize_t n = std::min<tmsize_t>(size, static_cast<tmsize_t>(b->bytes.size() - b->at));
  std::memcpy(into, b->bytes.data() + b->at, static_cast<std::size_t>(n));
  b->at += static_cast<toff_t>(n);
  return n;
}

// Overwrites in place and grows the buffer only past its end, since libtiff goes back to fill in
// offsets. With 100 bytes held, writing 8 at 4 leaves the size at 100; writing 8 at 96 makes it
// 104.
tmsize_t TiffWrite(thandle_t handle, void* from, tmsize_t size) {
  auto* b = static_cast<TiffBuffer*>(handle);
  const toff_t end = b->at + static_cast<toff_t>(size);
  if (end > b->bytes.size()) {
    // As for libpng: a failed growth is a short write, which libtiff reports as its error.
    try {
      b->bytes.resize(end);
    } catch (...) {
      // Set before libtiff reports the short write, whose text TiffError then drops, so the caller
      // reads the cause.
      if (!b->message[0]) std::snprintf(b->message, sizeof b->message, "out of memory");
      return 0;
    }
  }
  std::memcpy(b->bytes.data() + b->at, from, static_cast<std::size_t>(size));
  b->at = end;
  return size;
}

// A negative offset arrives as a huge unsigned value, and the sum wraps to the right place: -4
// from the end of 100 bytes gives 96.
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

// Keeps the first message, as later ones tend to be its consequences. Returning 1 marks the error
// as handled, so libtiff does not go on to its global handler.
int TiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* b = static_cast<TiffBuffer*>(user);
  if (!b->message[0]) std::vsnprintf(b->message, sizeof b->message, format, args);
  return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool EncodeTiff(const RowSource& rows, TiffBuffer& buffer) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &buffer);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &buffer);
  TIFF* tiff = TIFFClientOpenExt("picture", "w", &buffer, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                 TiffMap, TiffUnmap, options);
  // The open call has copied the handlers, so the options can go before its result is tested.
  TIFFOpenOptionsFree(options);
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rows.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Has to follow the compression: libtiff knows the predictor tag only once the LZW codec is set.
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // Computed from the width and sample layout set above, so it comes after them. libtiff aims at
  // about 8 KB a strip: 1000 pixels are 3000 bytes a row, hence 2 rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  bool ok = true;
  for (std::int64_t y = 0; y < rows.height && ok; ++y) {
    // libtiff takes the row as writable, but the predictor works on a copy of its own.
    void* row = const_cast<std::uint8_t*>(rows.rowRGB(rows.context, y));
    ok = TIFFWriteScanline(tiff, row, static_cast<std::uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(tiff) == 1;
  // Runs after a failure too, since it frees the handle.
  TIFFClose(tiff);
  return ok;
}

}  // namespace

}  // namespace velmaro::writers

extern "C" __attribute__((visibility("default"))) bool velmaro_encode_picture(
    velmaro::writers::EncodedFormat format, const velmaro::writers::RowSource& rows,
    const velmaro::writers::EncodedSink& out, char* message, std::size_t messageSize) {
  using namespace velmaro::writers;
  try {
    std::vector<std::uint8_t> bytes;
    bool ok = false;
    if (format == EncodedFormat::kPng) {
      PngState state;
      ok = EncodePng(rows, state);
      bytes = std::move(state.bytes);
      if (!ok) std::snprintf(message, messageSize, "%s", state.message);
    } else {
      TiffBuffer buffer;
      ok = EncodeTiff(rows, buffer);
      bytes = std::move(buffer.bytes);
      if (!ok) std::snprintf(message, messageSize, "%s", buffer.message);
    }
    // Called at most once, and only for a finished file, so a failed encoding leaves the caller's
    // sink untouched.
    if (ok) out.take(out.context, bytes.data(), bytes.size());
    return ok;
  } catch (...) {
    std::snprintf(message, messageSize, "out of memory");
    return false;
  }
}

// The caller finds the entry by its name, which with C linkage says nothing of the parameters; a
// signature that drifts from EncodeFunction has to fail here, at compile time.
static_assert(std::is_same_v<decltype(velmaro_encode_picture), velmaro::writers::EncodeFunction>);
