#include "cli/Conversions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "imaging/MatrixRows.h"
#include "imaging/Resample.h"
#include "platform/JpegFile.h"

namespace velmaro::cli {

namespace {
// Below this many rows the helpers cost more than they save.
constexpr int kParallelMinRows = 256;
// Appending the lines in order is the limit beyond a few helpers.
constexpr unsigned kMaxHelpers = 4;
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;  // rows a helper takes at a time
constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;

int Clamp(std::int64_t value, int max) {
  return static_cast<int>(std::clamp<std::int64_t>(value, kMinSide, max));
}

// Calls append(line) for every row's MatrixRow line in row order. With helpers, they take chunks of rows
// in turn and compute their lines into a ring while the caller appends the lines in order; a helper runs
// at most one ring ahead of the caller, so the memory stays small whatever the picture's size, and a
// helper that the system holds back delays only its own rows.
template <typename Append>
void ForEachMatrixLine(const Bitmap& picture, int threshold, RowObserver& rows, unsigned threads,
                       Append append) {
  const int width = picture.Width(), height = picture.Height();
  rows.Expect(height);
  const int helpers = static_cast<int>(std::min<unsigned>(threads, kMaxHelpers));
  if (helpers <= 1 || height < kParallelMinRows) {
    std::string line;
    for (int y = 0; y < height; ++y) {
      imaging::MatrixRow(picture, y, threshold, line);
      append(line);
      rows.RowDone();
    }
    return;
  }

  struct Slot {
    std::string line;
    std::atomic<int> row{-1};  // the row whose line the slot holds
  };
  const int chunk = std::clamp(
      static_cast<int>(kChunkBytes / std::max<std::size_t>(static_cast<std::size_t>(width), 1)), 1, 16);
  const int ringRows = 2 * chunk * helpers;
  const std::unique_ptr<Slot[]> ring(new Slot[static_cast<std::size_t>(ringRows)]);
  std::atomic<int> nextRow{0};
  std::atomic<int> consumed{0};  // rows appended so far
  std::atomic<bool> quit{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto fail = [&](std::exception_ptr e) {
    {
      const std::lock_guard lock(errorMutex);
      if (!error) error = e;
    }
    quit = true;
    // Wake everyone who waits: helpers for room in the ring, the caller for a line.
    consumed = std::numeric_limits<int>::max();
    consumed.notify_all();
    for (int i = 0; i < ringRows; ++i) {
      ring[static_cast<std::size_t>(i)].row = -2;
      ring[static_cast<std::size_t>(i)].row.notify_all();
    }
  };

  auto helper = [&] {
    for (;;) {
      const int first = nextRow.fetch_add(chunk);
      if (first >= height) return;
      const int last = std::min(first + chunk, height);
      for (int done = consumed.load(); done < last - ringRows && !quit; done = consumed.load())
        consumed.wait(done);
      if (quit) return;
      try {
        for (int y = first; y < last; ++y) {
          Slot& slot = ring[static_cast<std::size_t>(y % ringRows)];
          imaging::MatrixRow(picture, y, threshold, slot.line);
          slot.row.store(y);
          slot.row.notify_one();
        }
      } catch (...) {
        fail(std::current_exception());
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(helpers));
  for (int h = 0; h < helpers; ++h) pool.emplace_back(helper);

  for (int y = 0; y < height && !quit; ++y) {
    Slot& slot = ring[static_cast<std::size_t>(y % ringRows)];
    for (int row = slot.row.load(); row != y && !quit; row = slot.row.load()) slot.row.wait(row);
    if (quit) break;
    try {
      append(slot.line);
      rows.RowDone();
    } catch (...) {
      fail(std::current_exception());
      break;
    }
    consumed.store(y + 1);
    // Helpers wait for room up to a chunk boundary (or the end); waking them on every row costs far more
    // than the rows.
    if ((y + 1) % chunk == 0 || y + 1 == height) consumed.notify_all();
  }
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

// Decoding's row loop: text row y is decoded from the first line of the text into row rowOf(y) of
// `picture`, and that line is then deleted.
template <typename RowOf>
void DecodeRows(MatrixText& text, int height, Bitmap& picture, RowObserver& rows, RowOf rowOf) {
  rows.Expect(height);
  for (int y = 0; y < height; ++y) {
    imaging::DecodeRow(text, picture, rowOf(y));
    text.DeleteFirstLine();
    rows.RowDone();
  }
}

}  // namespace

MatrixText MakeMatrix(const Bitmap& picture, int threshold, RowObserver& rows, unsigned threads) {
  MatrixText text;
  {
    // The text keeps the capacity of the string it is given, so appending never moves it.
    std::string storage;
    storage.reserve(std::min<std::size_t>(
        (static_cast<std::size_t>(picture.Width()) + 2) * static_cast<std::size_t>(picture.Height()),
        MatrixText::kCapacity));
    text.SetText(std::move(storage));
  }
  ForEachMatrixLine(picture, threshold, rows, threads,
                    [&](const std::string& line) { text.AppendLine(line); });
  return text;
}

void StreamMatrix(const Bitmap& picture, int threshold, RowObserver& rows, unsigned threads,
                  const std::function<void(std::string_view)>& write) {
  MatrixText band;
  ForEachMatrixLine(picture, threshold, rows, threads, [&](const std::string& line) {
    band.AppendLine(line);
    if (band.Text().size() >= kStreamBandBytes) {
      write(band.Text());
      band.Clear();
    }
  });
  if (!band.Empty()) write(band.Text());
}

std::optional<MatrixText> MatrixFromJpeg(std::span<const std::uint8_t> bytes, int threshold,
                                         RowObserver& rows, unsigned threads) {
  // Every line has the picture's width, so each row's line has its place before it is made.
  std::string storage;
  int width = 0;
  std::size_t lineBytes = 0;
  const bool streamed = StreamJpeg(
      bytes, threads,
      [&](int w, int h) {
        width = w;
        lineBytes = static_cast<std::size_t>(w) + MatrixText::kBreak.size();
        storage.resize(lineBytes * static_cast<std::size_t>(h));
        rows.Expect(h);
      },
      [&](int y, const std::uint8_t* bgr) {
        char* line = storage.data() + lineBytes * static_cast<std::size_t>(y);
        imaging::MatrixLineBGR(bgr, width, threshold, line);
        std::memcpy(line + width, MatrixText::kBreak.data(), MatrixText::kBreak.size());
        rows.RowDone();
      });
  if (!streamed) return std::nullopt;
  MatrixText text;
  text.SetText(std::move(storage));
  return text;
}

Bitmap DecodeMatrix(MatrixText text, RowObserver& rows) {
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(text);
  Bitmap picture(size.width, size.height);
  DecodeRows(text, picture.Height(), picture, rows, [](int y) { return y; });
  return picture;
}

void MakeBlackWhite(Bitmap& picture, int threshold, RowObserver& rows) {
  rows.Expect(picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    imaging::BlackWhiteRow(picture, y, threshold);
    rows.RowDone();
  }
}

ResizePlan PlanResize(const Bitmap& picture, std::optional<std::int64_t> width,
                      std::optional<std::int64_t> height) {
  ResizePlan plan;
  plan.origWidth = Clamp(picture.Width(), kMaxWidth);
  plan.origHeight = Clamp(picture.Height(), kMaxHeight);
  plan.width = width ? Clamp(*width, kMaxWidth) : plan.origWidth;
  plan.height = height ? Clamp(*height, kMaxHeight) : plan.origHeight;
  // The window clamps silently; a command line says what it did instead of what was asked.
  const auto range = [](const char* side, int max) {
    return std::string(side) + "s are " + std::to_string(kMinSide) + " to " + std::to_string(max);
  };
  if (plan.origWidth != picture.Width())
    plan.notes.push_back("the picture's width " + std::to_string(picture.Width()) + " counts as " +
                         std::to_string(plan.origWidth) + " (" + range("width", kMaxWidth) + ")");
  if (plan.origHeight != picture.Height())
    plan.notes.push_back("the picture's height " + std::to_string(picture.Height()) + " counts as " +
                         std::to_string(plan.origHeight) + " (" + range("height", kMaxHeight) + ")");
  if (width && *width != plan.width)
    plan.notes.push_back("--width " + std::to_string(*width) + " is taken as " + std::to_string(plan.width) +
                         " (" + range("width", kMaxWidth) + ")");
  if (height && *height != plan.height)
    plan.notes.push_back("--height " + std::to_string(*height) + " is taken as " +
                         std::to_string(plan.height) + " (" + range("height", kMaxHeight) + ")");
  // A field left with an out-of-range value is set to its bound, and the link runs once more with it, so
  // the other side always follows the clamped value.
  std::int64_t followed = 0;
  const char* bound = nullptr;
  if (width && !height) {
    followed = imaging::ProportionalSide(plan.width, plan.origWidth, plan.origHeight);
    plan.height = Clamp(followed, kMaxHeight);
    if (followed != plan.height) bound = "height";
  } else if (height && !width) {
    followed = imaging::ProportionalSide(plan.height, plan.origHeight, plan.origWidth);
    plan.width = Clamp(followed, kMaxWidth);
    if (followed != plan.width) bound = "width";
  }
  if (bound)
    plan.notes.push_back(std::to_string(plan.width) + " x " + std::to_string(plan.height) +
                         " does not keep the proportions of " + std::to_string(plan.origWidth) + " x " +
                         std::to_string(plan.origHeight) + ": the " + bound + " would be " +
                         std::to_string(followed) + " (" +
                         range(bound, bound[0] == 'w' ? kMaxWidth : kMaxHeight) + ")");
  return plan;
}

Bitmap Resize(const Bitmap& picture, const ResizePlan& plan, int blur, RowObserver& rows) {
  const Bitmap source = picture;  // the scratch copy; shares pixels until the destination changes
  Bitmap dest = picture;
  dest.SetSize(plan.width, plan.height);
  dest.FillWhite();
  if (imaging::IsReduction(plan.width, plan.height, plan.origWidth, plan.origHeight)) {
    const int step = imaging::ReductionStep(plan.width, plan.origWidth);
    rows.Expect(dest.Height());
    for (int y = 0; y < dest.Height(); ++y) {
      imaging::ReduceRow(source, dest, y, step, blur);
      rows.RowDone();
    }
  } else {
    const double scale = imaging::EnlargementScale(plan.width, plan.origWidth);
    rows.Expect(source.Height());
    for (int y = 0; y < source.Height(); ++y) {
      imaging::EnlargeRow(source, dest, y, scale);
      rows.RowDone();
    }
  }
  return dest;
}

}  // namespace velmaro::cli
