#include "codecs/JpegBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "system/Cores.h"

namespace velmaro::jpeg {

namespace {

// Below this many pixels a decoding is over before helpers would have started.
constexpr std::int64_t kBandMinPixels = std::int64_t{1} << 20;
// Past a handful the bands hardly shrink: every helper still travels over all rows before its own.
constexpr unsigned kMaxThreads = 6;
// Where other programs keep the cores busy, each thread gets its share of them, and the travel of more
// than this many costs more than their shares bring.
constexpr unsigned kBusyThreads = 3;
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

// A thread that starts at row s costs the travel over the rows before s and the full decoding of its own,
// so the starts crowd towards the bottom of the picture for all threads to end at once. Travelling as
// libjpeg does costs the rows' entropy decoding, whose share in the whole grows with the bytes per pixel:
// about a third for a low-quality file, two thirds for a detailed photo at quality 95. The chunks even
// out what this estimate, or a thread the system holds back, gets wrong: a thread done with its band moves on
// into the next. Nobody can reach the first band to help it, so a second thread shares it from the start, the
// two taking its chunks in turn; being early, they go on to help the next bands.
BandPlan PlanBands(jpeg_decompress_struct& cinfo, std::size_t bytes, unsigned threads) {
  BandPlan plan;
  const JDIMENSION height = cinfo.output_height;
  const std::int64_t pixels = std::int64_t{cinfo.output_width} * height;
  // Whole rows of blocks (at full size, the only size we decode), so a skip needs no partial decoding
  // beyond the context rows.
  const JDIMENSION unit = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE);
  const JDIMENSION chunkRows = std::max<JDIMENSION>(1, kChunkRows / unit) * unit;
  unsigned count = std::min({threads, kMaxThreads, height / chunkRows});
  // More bands than cores only add travel: each band's thread would wait for a core anyway. Asked only
  // where a split is possible: a batch decodes every picture on one thread.
  if (count >= 2) count = std::min(count, UsableCores());
  // Dithering carries errors from row to row, and a file of several scans holds all its coefficients
  // in memory before the first row: neither can be split.
  if (count < 2 || pixels < kBandMinPixels || cinfo.quantize_colors || jpeg_has_multiple_scans(&cinfo))
    return plan;
  count = std::min(count, std::max(kBusyThreads, IdleCores() + 1));
  const double bytesPerPixel = static_cast<double>(bytes) / static_cast<double>(pixels);
  // The travel over one row, a full row's decoding being 1.
  const double travel = std::clamp(0.35 + 0.5 * bytesPerPixel, 0.35, 0.7);
  const bool shared = count >= 3;
  const unsigned bands = shared ? count - 1 : count;
  // Band ends for a time of 1; then scaled so that the last band ends the picture.
  std::vector<double> ends{1.0};
  while (ends.size() < bands) ends.push_back(ends.back() + (1.0 - travel * ends.back()));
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

// One thread's share, on a started decompressor: from `start` on, decodes every chunk it takes and skips
// every other, until no chunk ahead is left; the one that decodes the last chunk also reads the file to its
// end, as a decoding in one piece does.
void DecodeChunks(jpeg_decompress_struct& cinfo, const RowTarget& target, const SinkScratch& scratch,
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
                   const SinkScratch& scratch, const BandPlan& plan, SharedRun& run, JDIMENSION start,
                   bool startFirst, const Input& input, std::optional<Source>& source) {
  try {
    return Guarded(err, [&] {
      if (startFirst) {
        jpeg_create_decompress(&cinfo);
        StartSource(cinfo, input, source);
        jpeg_read_header(&cinfo, TRUE);
        ChooseOutput(cinfo, false, target.padded);  // a split picture is never dithered
        jpeg_start_decompress(&cinfo);
      }
      DecodeChunks(cinfo, target, scratch, plan, run, start);
    });
  } catch (...) {
    run.Abandon(std::current_exception());
    return false;
  }
}

}  // namespace

Bands DecodeInBands(Decompressor& d, const Input& input, unsigned threads, const RowTarget& target) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  const BandPlan plan = PlanBands(cinfo, input.size, threads);
  if (plan.starts.empty()) return Bands::kNotSplit;

  // Each helper decodes the file from its start with a decompressor of its own; the caller's starts at
  // the top.
  const std::size_t count = plan.starts.size();
  SharedRun run((plan.height + plan.chunkRows - 1) / plan.chunkRows);
  std::vector<char> done(count, 0);
  std::vector<std::thread> helpers;
  bool started = true;
  const SinkScratch scratch(target);
  try {
    helpers.reserve(count - 1);
    for (std::size_t k = 1; k < count; ++k)
      helpers.emplace_back([&, k] {
        jpeg_decompress_struct helper{};
        ErrorManager err{};
        helper.err = Install(err);
        std::optional<SinkScratch> own;
        std::optional<Source> source;
        try {
          own.emplace(target);
        } catch (...) {
          run.Abandon(std::current_exception());
          return;
        }
        done[k] = GuardedChunks(err, helper, target, *own, plan, run, plan.starts[k], true, input, source);
        jpeg_destroy_decompress(&helper);
      });
  } catch (const std::exception&) {
    started = false;  // no thread to be had: decoded in one piece
  }
  std::optional<Source> unused;  // the caller's decompressor has its source
  done[0] = GuardedChunks(d.err, cinfo, target, scratch, plan, run, 0, false, input, unused);
  d.Destroy();
  for (std::thread& helper : helpers) helper.join();
  run.RethrowAny();
  if (started && std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; })) return Bands::kDone;
  return Bands::kFailed;
}

}  // namespace velmaro::jpeg
