#include "codecs/JpegFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>

#include "codecs/JpegBands.h"
#include "codecs/JpegCodec.h"
#include "core/Errors.h"

namespace velmaro {

namespace jpeg {

namespace {

void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}  // warnings (a file cut short, corrupt data) are ignored
[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace

jpeg_error_mgr* Install(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpBack;
  err.pub.output_message = Silent;
  err.pub.emit_message = SilentLevel;
  return &err.pub;
}

void ScanLimit::Watch(jpeg_decompress_struct& cinfo) {
  pub.progress_monitor = [](j_common_ptr common) {
    // libjpeg calls this before it takes in more data, so a scan past the limit is refused as soon as
    // its header is read.
    if (!common->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number <= kMaxScans) return;
    reinterpret_cast<ErrorManager*>(common->err)->tooManyScans = true;
    ERREXIT(common, JERR_NOT_COMPILED);  // the number is not shown: our own text is
  };
  cinfo.progress = &pub;
}

JpegError LibraryError(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  return JpegError(cinfo->err->msg_code, text);
}

SinkScratch::SinkScratch(const RowTarget& target) {
  if (!target.sink) return;
  constexpr std::size_t kAlign = 32, kOff = 16;
  stride_ = (target.stride + kAlign - 1) / kAlign * kAlign;
  bytes_.resize(stride_ * kRowBatch + kAlign);
  const auto address = reinterpret_cast<std::uintptr_t>(bytes_.data());
  rows_ = bytes_.data() + (kOff + kAlign - address % kAlign) % kAlign;
}

namespace {

Source& SourceOf(j_decompress_ptr cinfo) { return *reinterpret_cast<Source*>(cinfo->src); }

boolean FillWindow(j_decompress_ptr cinfo) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  Source& s = SourceOf(cinfo);
  const std::uint8_t* window = nullptr;
  std::size_t n = 0;
  if (s.input.fd < 0) {
    if (s.offset < s.input.bytes.size()) {
      window = s.input.bytes.data() + s.offset;
      n = static_cast<std::size_t>(
          std::min<std::uint64_t>(Source::kWindowBytes, s.input.bytes.size() - s.offset));
    }
  } else {
    if (s.offset >= s.pieceAt + s.pieceBytes) {
      s.pieceAt = s.offset;
      s.pieceBytes = 0;
      if (!ReadInputAt(s.input, s.offset, s.piece.data(), s.piece.size(), s.pieceBytes)) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
      }
    }
    const std::size_t at = static_cast<std::size_t>(s.offset - s.pieceAt);
    window = s.piece.data() + at;
    n = std::min(Source::kWindowBytes, s.pieceBytes - at);
  }
  if (n == 0) {
    if (s.offset == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s.pub.next_input_byte = kEndOfImage;
    s.pub.bytes_in_buffer = 2;
    return TRUE;
  }
  s.offset += n;
  s.pub.next_input_byte = window;
  s.pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  Source& s = SourceOf(cinfo);
  if (count <= 0) return;
  while (static_cast<std::size_t>(count) > s.pub.bytes_in_buffer) {
    count -= static_cast<long>(s.pub.bytes_in_buffer);
    FillWindow(cinfo);
  }
  s.pub.next_input_byte += count;
  s.pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void Nothing(j_decompress_ptr) {}

}  // namespace

bool ReadInputAt(const Input& input, std::uint64_t at, std::uint8_t* into, std::size_t count,
                 std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::pread(input.fd, into + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

Source::Source(const Input& from) : input(from) {
  if (input.fd >= 0) piece.resize(kPieceBytes);
  pub.init_source = Nothing;
  pub.fill_input_buffer = FillWindow;
  pub.skip_input_data = SkipInput;
  pub.resync_to_restart = jpeg_resync_to_restart;
  pub.term_source = Nothing;
}

void StartSource(jpeg_decompress_struct& cinfo, const Input& input, std::optional<Source>& source) {
  cinfo.src = &source.emplace(input).pub;
}

void ReadHeader(Decompressor& d, const Input& input, std::optional<Source>& source) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  d.Run([&] {
    StartSource(cinfo, input, source);
    jpeg_read_header(&cinfo, TRUE);
  });
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  if (width * height > Bitmap::kMaxPixels) {
    d.Destroy();
    throw Error(PictureTooLargeText(width, height));
  }
}

void ChooseOutput(jpeg_decompress_struct& cinfo, bool fewColours, bool padded) {
  cinfo.dct_method = JDCT_FLOAT;
  const bool greyscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (greyscale || fewColours) {
    // libjpeg's own quantiser: evenly spaced levels for grey, a two-pass colour map otherwise, both
    // with Floyd-Steinberg dithering (the library's defaults).
    cinfo.out_color_space = greyscale ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  } else {
    // Our 24-bit rows are blue, green, red: libjpeg-turbo writes them directly, same samples as RGB,
    // with a fourth byte where asked.
    cinfo.out_color_space = padded ? JCS_EXT_BGRX : JCS_EXT_BGR;
  }
}

// A sink's exception passes only through our frames: it is thrown between libjpeg calls.
void ReadRows(jpeg_decompress_struct& cinfo, const RowTarget& target, const SinkScratch& scratch,
              JDIMENSION end) {
  JSAMPROW batch[kRowBatch];
  while (cinfo.output_scanline < end) {
    const JDIMENSION y = cinfo.output_scanline;
    const int count = static_cast<int>(std::min<JDIMENSION>(kRowBatch, end - y));
    for (int i = 0; i < count; ++i)
      batch[i] =
          target.sink ? scratch.Row(i) : target.first + target.stride * (y + static_cast<JDIMENSION>(i));
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, batch, static_cast<JDIMENSION>(count));
    if (read == 0) break;
    if (target.sink)
      for (JDIMENSION i = 0; i < read; ++i) (*target.sink)(static_cast<int>(y + i), batch[i]);
  }
}

}  // namespace jpeg

namespace {

using jpeg::Decompressor;
using jpeg::RowTarget;

// The header read and checked, the output chosen: the common start of every decoding. Its source is made
// in `source`.
void StartDecoding(Decompressor& d, const jpeg::Input& input, std::optional<jpeg::Source>& source,
                   bool fewColours, bool padded = false) {
  jpeg::ReadHeader(d, input, source);
  jpeg::ChooseOutput(d.cinfo, fewColours, padded);
}

// Every row of a started decompression into `target` and the file read to its end. A large picture is
// decoded in bands on several threads (JpegBands.cpp); where a band failed, the file is decoded again in
// one piece, for its rows and its error.
void DecodeRows(Decompressor& d, const jpeg::Input& input, bool fewColours, unsigned threads,
                const RowTarget& target) {
  const jpeg::Bands bands = jpeg::DecodeInBands(d, input, threads, target);
  if (bands == jpeg::Bands::kDone) return;
  std::optional<jpeg::Source> source;
  Decompressor again;
  Decompressor& one = bands == jpeg::Bands::kNotSplit ? d : again;
  if (bands == jpeg::Bands::kFailed) {
    StartDecoding(again, input, source, fewColours, target.padded);
    again.Run([&] { jpeg_start_decompress(&again.cinfo); });
  }
  const jpeg::SinkScratch scratch(target);
  one.Run([&] {
    jpeg::ReadRows(one.cinfo, target, scratch, one.cinfo.output_height);
    jpeg_finish_decompress(&one.cinfo);
  });
}

bool Stream(const jpeg::Input& input, unsigned threads,
            const std::function<void(int width, int height)>& start, const JpegRowSink& row) {
  std::optional<jpeg::Source> source;
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  StartDecoding(d, input, source, false, true);
  if (cinfo.quantize_colors) return false;
  d.Run([&] { jpeg_start_decompress(&cinfo); });
  start(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  DecodeRows(d, input, false, threads, RowTarget{nullptr, std::size_t{cinfo.output_width} * 4, &row, true});
  return true;
}

jpeg::Input FileInput(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw Error(texts::kStreamReadError);
  return jpeg::Input{{}, fd, static_cast<std::uint64_t>(info.st_size)};
}

Bitmap Decode(const jpeg::Input& input, bool fewColours, unsigned threads) {
  std::optional<jpeg::Source> source;
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  StartDecoding(d, input, source, fewColours);
  d.Run([&] { jpeg_start_decompress(&cinfo); });

  Bitmap bitmap;
  if (cinfo.quantize_colors) {
    std::vector<TColor> table(static_cast<std::size_t>(cinfo.actual_number_of_colors));
    for (std::size_t i = 0; i < table.size(); ++i) {
      const int r = cinfo.colormap[0][i];
      table[i] = cinfo.out_color_components == 1 ? MakeColor(r, r, r)
                                                 : MakeColor(r, cinfo.colormap[1][i], cinfo.colormap[2][i]);
    }
    bitmap = Bitmap::ForOverwrite(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                  PixelFormat::pf8bit, std::move(table));
  } else {
    bitmap =
        Bitmap::ForOverwrite(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  }
  if (bitmap.IsEmpty()) {
    // libjpeg refuses zero sides in the header already; this keeps the row pointers below valid.
    cinfo.err->msg_code = JERR_EMPTY_IMAGE;
    const JpegError error = jpeg::LibraryError(reinterpret_cast<j_common_ptr>(&cinfo));
    d.Destroy();
    throw error;
  }
  DecodeRows(d, input, fewColours, threads, RowTarget{bitmap.MutableScanLine(0), bitmap.Stride(), nullptr});
  return bitmap;
}

}  // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> data, bool fewColours, unsigned threads) {
  return Decode(jpeg::Input::Bytes(data), fewColours, threads);
}

Bitmap DecodeJpegFile(int fd, bool fewColours, unsigned threads) {
  return Decode(FileInput(fd), fewColours, threads);
}

bool StreamJpeg(std::span<const std::uint8_t> data, unsigned threads,
                const std::function<void(int width, int height)>& start, const JpegRowSink& row) {
  return Stream(jpeg::Input::Bytes(data), threads, start, row);
}

bool StreamJpegFile(int fd, unsigned threads, const std::function<void(int width, int height)>& start,
                    const JpegRowSink& row) {
  return Stream(FileInput(fd), threads, start, row);
}

namespace {

// Hands the compressed bytes to a sink a buffer at a time. An exception from the sink cannot pass through
// libjpeg's frames: it is kept, libjpeg is ended through its error exit, and it comes out after.
struct SinkDestination {
  jpeg_destination_mgr pub{};
  std::vector<std::uint8_t> buffer;
  const ByteSink* sink = nullptr;
  std::exception_ptr failure;

  static SinkDestination& Of(j_compress_ptr cinfo) {
    return *reinterpret_cast<SinkDestination*>(cinfo->dest);
  }
  static void Init(j_compress_ptr cinfo) {
    SinkDestination& d = Of(cinfo);
    d.pub.next_output_byte = d.buffer.data();
    d.pub.free_in_buffer = d.buffer.size();
  }
  // Hands over `bytes` of the buffer; false when the sink failed.
  static bool Hand(j_compress_ptr cinfo, std::size_t bytes) {
    SinkDestination& d = Of(cinfo);
    try {
      if (bytes > 0) (*d.sink)(std::span<const std::uint8_t>(d.buffer.data(), bytes));
      return true;
    } catch (...) {
      d.failure = std::current_exception();
      return false;
    }
  }
  static boolean Empty(j_compress_ptr cinfo) {
    if (!Hand(cinfo, Of(cinfo).buffer.size())) ERREXIT(cinfo, JERR_FILE_WRITE);
    Init(cinfo);
    return TRUE;
  }
  static void Term(j_compress_ptr cinfo) {
    SinkDestination& d = Of(cinfo);
    if (!Hand(cinfo, d.buffer.size() - d.pub.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  }
};

}  // namespace

void EncodeJpeg(const Bitmap& bitmap, const ByteSink& write) {
  jpeg::Codec<jpeg_compress_struct> c;
  jpeg_compress_struct& cinfo = c.cinfo;
  // Pixels of any format are taken row by row as 24-bit blue, green, red: the same data a 24-bit copy of
  // the picture would give, without making that copy.
  // libjpeg refuses wider pictures before it asks for a row; their scratch row is never needed.
  std::vector<std::uint8_t> scratch;
  SinkDestination destination;
  try {
    scratch.resize(static_cast<std::size_t>(std::min(bitmap.Width(), static_cast<int>(JPEG_MAX_DIMENSION))) *
                   3);
    destination.buffer.resize(kEncodeBufferBytes);
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  destination.sink = &write;
  destination.pub.init_destination = SinkDestination::Init;
  destination.pub.empty_output_buffer = SinkDestination::Empty;
  destination.pub.term_destination = SinkDestination::Term;
  std::uint8_t* const scratchRow = scratch.data();
  try {
    c.Run([&] {
      cinfo.dest = &destination.pub;
      cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
      cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
      cinfo.input_components = 3;
      cinfo.in_color_space = JCS_EXT_BGR;
      jpeg_set_defaults(&cinfo);
      jpeg_set_quality(&cinfo, 100, TRUE);
      cinfo.dct_method = JDCT_FLOAT;
      jpeg_start_compress(&cinfo, TRUE);  // refuses an empty picture and sides over 65500
      while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.RowBGR(static_cast<int>(cinfo.next_scanline), scratchRow));
        jpeg_write_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_compress(&cinfo);
    });
  } catch (const Error&) {
    if (destination.failure) std::rethrow_exception(destination.failure);
    throw;
  }
}

std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap) {
  std::vector<std::uint8_t> out;
  try {
    EncodeJpeg(bitmap, [&](std::span<const std::uint8_t> bytes) {
      out.insert(out.end(), bytes.begin(), bytes.end());
    });
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  return out;
}

}  // namespace velmaro