#pragma once
// The progress bar on standard error: rows done across all inputs, shown only on a terminal and only once
// the work has lasted about half a second.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmaro::cli {

// How the bar is drawn: not at all (not asked for, standard error no terminal, TERM=dumb), with plain
// characters only (NO_COLOR set and not empty: no escape sequences), or redrawn with an erase-line escape.
enum class BarStyle { kNone, kPlain, kEscapes };
BarStyle ChooseBarStyle(bool wanted, bool terminal, const char* term, const char* noColor);

class Progress {
 public:
  Progress(std::size_t inputs, bool enabled);

  // From the workers, at any time.
  void Expect(std::int64_t rows);  // an input's row count became known
  void RowsDone(std::int64_t rows) { rowsDone_.fetch_add(rows, std::memory_order_relaxed); }
  void InputDone() { inputsDone_.fetch_add(1, std::memory_order_relaxed); }

  std::int64_t RowsCounted() const { return rowsDone_.load(std::memory_order_relaxed); }

  // From the reporting thread only.
  void Update();  // draws the bar when it is due
  void Clear();   // takes the bar off the screen before other text goes to standard error

 private:
  using Clock = std::chrono::steady_clock;

  // The characters that draw `line` over the bar drawn last, and that erase it.
  std::string Drawing(const std::string& line);
  std::string Erasing() const;

  std::size_t inputs_;
  BarStyle style_;
  std::size_t drawnWidth_ = 0;  // plain bars are erased by overwriting them
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
  // Written by every worker, so kept apart from what only the reporting thread writes.
  alignas(64) std::atomic<std::int64_t> rowsDone_{0};
  std::atomic<std::int64_t> rowsExpected_{0};
  std::atomic<std::size_t> inputsSized_{0};
  std::atomic<std::size_t> inputsDone_{0};
};

// The rows of one input, counted where they are made and handed to the shared count a few dozen at a time
// and at the end of the input: one shared counter written for every row by every worker of a batch
// costs them more than the bar is worth. Safe for the threads of one input to share.
class RowTally {
 public:
  static constexpr std::int64_t kBlock = 32;

  explicit RowTally(Progress& progress) : progress_(progress) {}
  ~RowTally() {
    if (const std::int64_t rest = counted_.load(std::memory_order_relaxed) % kBlock) progress_.RowsDone(rest);
  }
  RowTally(const RowTally&) = delete;
  RowTally& operator=(const RowTally&) = delete;

  void RowDone() {
    // The row that fills a block hands the whole block over.
    if ((counted_.fetch_add(1, std::memory_order_relaxed) + 1) % kBlock == 0) progress_.RowsDone(kBlock);
  }

 private:
  Progress& progress_;
  alignas(64) std::atomic<std::int64_t> counted_{0};
};

}  // namespace velmaro::cli
