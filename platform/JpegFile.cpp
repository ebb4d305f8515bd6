#include "platform/JpegFile.h"

// clang-format off
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/Errors.h"

namespace velmaro {

namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps back to the setjmp of the
// step that was running. Only plain C frames lie between, so nothing is skipped that needs destroying.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}  // warnings (a file cut short, corrupt data) are ignored

jpeg_error_mgr* Install(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpBack;
  err.pub.output_message = Silent;
  err.pub.emit_message = SilentLevel;
  return &err.pub;
}

// The error libjpeg raised, with its own sentence for it (the details filled in), before the object goes.
JpegError LibraryError(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  return JpegError(cinfo->err->msg_code, text);
}

// Runs one group of libjpeg calls; false when libjpeg raised an error (its number is in err.pub.msg_code).
// `step` must only call libjpeg and keep plain locals.
template <typename Step>
bool Guarded(ErrorManager& err, const Step& step) {
  if (setjmp(err.jump) != 0) return false;
  step();
  return true;
}

// Rows handed to libjpeg per call; libjpeg returns at most its recommended height (up to 4) each time.
constexpr int kRowBatch = 16;

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};

  Decompressor() {
    cinfo.err = Install(err);
    Run([&] { jpeg_create_decompress(&cinfo); });
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // a no-op once destroyed or never created
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  template <typename Step>
  void Run(const Step& step) {
    if (!Guarded(err, step)) {
      const JpegError error = LibraryError(reinterpret_cast<j_common_ptr>(&cinfo));
      jpeg_destroy_decompress(&cinfo);
      throw error;
    }
  }
};

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;  // grown by libjpeg with malloc; ours to free
  unsigned long size = 0;

  Compressor() {
    cinfo.err = Install(err);
    Run([&] { jpeg_create_compress(&cinfo); });
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  template <typename Step>
  void Run(const Step& step) {
    if (!Guarded(err, step)) {
      const JpegError error = LibraryError(reinterpret_cast<j_common_ptr>(&cinfo));
      jpeg_destroy_compress(&cinfo);
      throw error;
    }
  }
};

void StartSource(jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> data) {
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
}

void ChooseOutput(jpeg_decompress_struct& cinfo, bool fewColours) {
  cinfo.dct_method = JDCT_FLOAT;
  const bool greyscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (greyscale || fewColours) {
    // libjpeg's own quantiser: evenly spaced levels for grey, a two-pass colour map otherwise, both
    // with Floyd-Steinberg dithering (the library's defaults).
    cinfo.out_color_space = greyscale ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  } else {
    // Our 24-bit rows are blue, green, red: libjpeg-turbo writes them directly, same samples as RGB.
    cinfo.out_color_space = JCS_EXT_BGR;
  }
}

// Where decoded rows go: into a picture's rows, or batch by batch through a scratch buffer to a sink.
struct RowTarget {
  std::uint8_t* first = nullptr;  // the picture's first row; null with a sink
  std::size_t stride = 0;         // bytes from one row to the next
  const JpegRowSink* sink = nullptr;
};

// Each thread's scratch for a sink: one batch of rows.
std::vector<std::uint8_t> SinkScratch(const RowTarget& target) {
  return target.sink ? std::vector<std::uint8_t>(target.stride * kRowBatch) : std::vector<std::uint8_t>();
}

// Reads rows from the current one up to `end` (exclusive) into their places. A sink's exception passes
// only through our frames: it is thrown between libjpeg calls.
void ReadRows(jpeg_decompress_struct& cinfo, const RowTarget& target, std::uint8_t* scratch, JDIMENSION end) {
  JSAMPROW batch[kRowBatch];
  while (cinfo.output_scanline < end) {
    const JDIMENSION y = cinfo.output_scanline;
    const int count = static_cast<int>(std::min<JDIMENSION>(kRowBatch, end - y));
    for (int i = 0; i < count; ++i)
      batch[i] = target.sink ? scratch + target.stride * static_cast<std::size_t>(i)
                             : target.first + target.stride * (y + static_cast<JDIMENSION>(i));
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, batch, static_cast<JDIMENSION>(count));
    if (read == 0) break;
    if (target.sink)
      for (JDIMENSION i = 0; i < read; ++i) (*target.sink)(static_cast<int>(y + i), batch[i]);
  }
}

// Below this many pixels a decoding is over before helpers would have started.
constexpr std::int64_t kBandMinPixels = std::int64_t{1} << 20;
// Past a handful the bands hardly shrink: every helper still entropy-decodes all rows before its own.
constexpr unsigned kMaxThreads = 6;
// Rows are handed out in chunks of about this many; a skip costs some rows of context on top.
constexpr JDIMENSION kChunkRows = 64;

// How a large picture is shared out: in chunks of rows, each taken by the first thread to arrive at it
// with no one else having taken it; a thread starts where the plan says, travelling there by skipping
// rows (which costs only their entropy decoding).
struct BandPlan {
  std::vector<JDIMENSION> starts;  // where each thread begins; empty: decoded in one piece
  JDIMENSION chunkRows = 0;
  JDIMENSION height = 0;
};

// A thread that starts at row s costs the entropy decoding of the rows before s and the full decoding of
// its own, so the starts crowd towards the bottom of the picture for all threads to end at once. The
// share of entropy decoding in the whole grows with the bytes per pixel: about a third for a low-quality
// file, two thirds for a detailed photo at quality 95. The chunks even out what this estimate, or a
// thread the system holds back, gets wrong: a thread done with its band moves on into the next. Nobody
// can reach the first band to help it, so a second thread shares it from the start, the two taking its
// chunks in turn; being early, they go on to help the next bands.
BandPlan PlanBands(jpeg_decompress_struct& cinfo, std::size_t bytes, unsigned threads) {
  BandPlan plan;
  const JDIMENSION height = cinfo.output_height;
  const std::int64_t pixels = std::int64_t{cinfo.output_width} * height;
  // Whole rows of blocks, so a skip needs no partial decoding beyond the context rows.
  const JDIMENSION unit = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
  const JDIMENSION chunkRows = std::max<JDIMENSION>(1, kChunkRows / unit) * unit;
  const unsigned count = std::min({threads, kMaxThreads, height / chunkRows});
  // Dithering carries errors from row to row, and a file of several scans holds all its coefficients
  // in memory before the first row: neither can be split.
  if (count < 2 || pixels < kBandMinPixels || cinfo.quantize_colors || jpeg_has_multiple_scans(&cinfo))
    return plan;
  const double bytesPerPixel = static_cast<double>(bytes) / static_cast<double>(pixels);
  const double entropy = std::clamp(0.35 + 0.5 * bytesPerPixel, 0.35, 0.7);  // per row, a full row = 1
  const bool shared = count >= 3;
  const unsigned bands = shared ? count - 1 : count;
  // Band ends for a time of 1; then scaled so that the last band ends the picture.
  std::vector<double> ends{1.0};
  while (ends.size() < bands) ends.push_back(ends.back() + (1.0 - entropy * ends.back()));
  const double scale = static_cast<double>(height) / ends.back();
  plan.starts = shared ? std::vector<JDIMENSION>{0, 0} : std::vector<JDIMENSION>{0};
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    const JDIMENSION start = static_cast<JDIMENSION>(std::lround(ends[k] * scale / chunkRows)) * chunkRows;
    if (start > plan.starts.back() && start < height) plan.starts.push_back(start);
  }
  plan.chunkRows = chunkRows;
  plan.height = height;
  return plan;
}

// What the threads of one decoding share: who has taken which chunk, and the first exception a sink
// threw, which stops them all.
class SharedRun {
 public:
  explicit SharedRun(std::size_t chunks) : taken_(new std::atomic<bool>[chunks]), count_(chunks) {
    for (std::size_t c = 0; c < count_; ++c) taken_[c].store(false, std::memory_order_relaxed);
  }
  std::size_t Chunks() const { return count_; }
  // True once for each chunk: for the thread that takes it.
  bool Take(std::size_t chunk) {
    return !taken_[chunk].load(std::memory_order_relaxed) && !taken_[chunk].exchange(true);
  }
  // Whether a thread at `chunk` has anything left to do.
  bool WorkFrom(std::size_t chunk) const {
    if (abandoned_.load(std::memory_order_relaxed)) return false;
    for (std::size_t c = chunk; c < count_; ++c)
      if (!taken_[c].load(std::memory_order_relaxed)) return true;
    return false;
  }
  void Abandon(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
    abandoned_ = true;
  }
  void RethrowAny() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::unique_ptr<std::atomic<bool>[]> taken_;
  std::size_t count_;
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::exception_ptr error_;
};

// One thread's share, on a started decompressor still at row 0: from `start` on, decodes every chunk it
// takes and skips every other, until no chunk ahead is left; the one that decodes the last chunk also
// reads the file to its end, as a decoding in one piece does.
void DecodeChunks(jpeg_decompress_struct& cinfo, const RowTarget& target, std::uint8_t* scratch,
                  const BandPlan& plan, SharedRun& run, JDIMENSION start) {
  for (std::size_t c = start / plan.chunkRows; c < run.Chunks() && run.WorkFrom(c); ++c) {
    const JDIMENSION first = static_cast<JDIMENSION>(c) * plan.chunkRows;
    const JDIMENSION end = std::min(first + plan.chunkRows, plan.height);
    // Travel first and take the chunk on arrival: a chunk taken from afar would wait for its taker.
    if (cinfo.output_scanline < first) {
      const JDIMENSION skip = first - cinfo.output_scanline;
      if (jpeg_skip_scanlines(&cinfo, skip) != skip) ERREXIT(&cinfo, JERR_BAD_STATE);
    }
    if (!run.Take(c)) continue;
    ReadRows(cinfo, target, scratch, end);
    if (cinfo.output_scanline != end) ERREXIT(&cinfo, JERR_BAD_STATE);
    if (end == plan.height) jpeg_finish_decompress(&cinfo);
  }
}

// Runs one thread's chunks inside libjpeg's guard; false on a libjpeg error, and a sink's exception goes
// to `run`.
bool GuardedChunks(ErrorManager& err, jpeg_decompress_struct& cinfo, const RowTarget& target,
                   std::uint8_t* scratch, const BandPlan& plan, SharedRun& run, JDIMENSION start,
                   bool startFirst, std::span<const std::uint8_t> data, bool fewColours) {
  try {
    return Guarded(err, [&] {
      if (startFirst) {
        jpeg_create_decompress(&cinfo);
        StartSource(cinfo, data);
        jpeg_read_header(&cinfo, TRUE);
        ChooseOutput(cinfo, fewColours);
        jpeg_start_decompress(&cinfo);
      }
      DecodeChunks(cinfo, target, scratch, plan, run, start);
    });
  } catch (...) {
    run.Abandon(std::current_exception());
    return false;
  }
}

// The header read and checked, the output chosen: the common start of every decoding.
void StartDecoding(Decompressor& d, std::span<const std::uint8_t> data, bool fewColours) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  d.Run([&] {
    StartSource(cinfo, data);
    jpeg_read_header(&cinfo, TRUE);
  });
  // The header alone can claim 65500 x 65500: refuse before libjpeg or we allocate or decode anything.
  const std::int64_t width = cinfo.image_width, height = cinfo.image_height;
  if (width * height > Bitmap::kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    throw Error(PictureTooLargeText(width, height));
  }
  ChooseOutput(cinfo, fewColours);
}

// Decodes every row of a started decompression into `target`, in bands on several threads when the
// picture is large enough. A band that fails is decoded again in one piece, so the rows and any error
// are exactly those of a decoding in one piece.
void DecodeRows(Decompressor& d, std::span<const std::uint8_t> data, bool fewColours, unsigned threads,
                const RowTarget& target) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  std::vector<std::uint8_t> scratch = SinkScratch(target);
  const BandPlan plan = PlanBands(cinfo, data.size(), threads);
  if (plan.starts.empty()) {
    d.Run([&] {
      ReadRows(cinfo, target, scratch.data(), cinfo.output_height);
      jpeg_finish_decompress(&cinfo);
    });
    return;
  }

  // Each helper decodes the file from its start with a decompressor of its own; the caller's starts at
  // the top.
  const std::size_t count = plan.starts.size();
  SharedRun run((plan.height + plan.chunkRows - 1) / plan.chunkRows);
  std::vector<char> done(count, 0);
  std::vector<std::thread> helpers;
  bool started = true;
  try {
    helpers.reserve(count - 1);
    for (std::size_t k = 1; k < count; ++k)
      helpers.emplace_back([&, k] {
        jpeg_decompress_struct helper{};
        ErrorManager err{};
        helper.err = Install(err);
        std::vector<std::uint8_t> own;
        try {
          own = SinkScratch(target);
        } catch (...) {
          run.Abandon(std::current_exception());
          return;
        }
        done[k] =
            GuardedChunks(err, helper, target, own.data(), plan, run, plan.starts[k], true, data, fewColours);
        jpeg_destroy_decompress(&helper);
      });
  } catch (const std::exception&) {
    started = false;  // no thread to be had: decoded in one piece below
  }
  done[0] = GuardedChunks(d.err, cinfo, target, scratch.data(), plan, run, 0, false, data, fewColours);
  jpeg_destroy_decompress(&cinfo);
  for (std::thread& helper : helpers) helper.join();
  run.RethrowAny();
  if (started && std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; })) return;
  Decompressor again;
  StartDecoding(again, data, fewColours);
  again.Run([&] { jpeg_start_decompress(&again.cinfo); });
  DecodeRows(again, data, fewColours, 1, target);
}

}  // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> data, bool fewColours, unsigned threads) {
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  StartDecoding(d, data, fewColours);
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
    const JpegError error = LibraryError(reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_destroy_decompress(&cinfo);
    throw error;
  }
  DecodeRows(d, data, fewColours, threads, RowTarget{bitmap.MutableScanLine(0), bitmap.Stride(), nullptr});
  return bitmap;
}

bool StreamJpeg(std::span<const std::uint8_t> data, unsigned threads,
                const std::function<void(int width, int height)>& start, const JpegRowSink& row) {
  Decompressor d;
  jpeg_decompress_struct& cinfo = d.cinfo;
  StartDecoding(d, data, false);
  if (cinfo.quantize_colors) return false;
  d.Run([&] { jpeg_start_decompress(&cinfo); });
  start(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  DecodeRows(d, data, false, threads, RowTarget{nullptr, std::size_t{cinfo.output_width} * 3, &row});
  return true;
}

std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap) {
  Compressor c;
  jpeg_compress_struct& cinfo = c.cinfo;
  // Pixels of any format are taken row by row as 24-bit blue, green, red: the same data a 24-bit copy of
  // the picture would give, without making that copy.
  // libjpeg refuses wider pictures before it asks for a row; their scratch row is never needed.
  std::vector<std::uint8_t> scratch;
  try {
    scratch.resize(static_cast<std::size_t>(std::min(bitmap.Width(), static_cast<int>(JPEG_MAX_DIMENSION))) *
                   3);
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
  std::uint8_t* const scratchRow = scratch.data();
  c.Run([&] {
    jpeg_mem_dest(&cinfo, &c.buffer, &c.size);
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
  try {
    return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
  } catch (const std::bad_alloc&) {
    throw Error(texts::kOutOfMemory);
  }
}

}  // namespace velmaro
