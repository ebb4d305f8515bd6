/*
 * Narrows a grid's cell states until no line's own clue settles anything more. Lines are numbered
 * rows first, then columns, and wait in a ring queue. Propagate takes one, has SolveLine narrow a
 * copy, writes the changes back and queues the crossing lines. Assign queues lines ahead of a
 * later Propagate, which leaves the queue empty whatever its outcome.
 */
#include "puzzle/Propagation.h"

#include <algorithm>
#include <cstring>

namespace velmaro::puzzle {

namespace {
// The cache is dropped whole when it grows past this; trials mostly revisit recent states.
constexpr std::size_t kCacheLimitBytes = std::size_t{8} << 20;
// None of the three cell states is 0, so this byte cannot be mistaken for a solved cell.
constexpr std::uint8_t kContradictionMark = 0;
// Work (cells x runs of the lines solved) between two looks at the clock: well under a millisecond,
// whether the lines are short or very long.
constexpr std::size_t kClockWork = std::size_t{1} << 16;
}  // namespace

// Clues, deadline and counters are kept by reference and must outlive this object. The queue is
// sized once, so the clues' width and height must stay as they are.
Propagator::Propagator(const Clues& clues, const Deadline& deadline, Counters& counters)
    : clues_(clues), deadline_(deadline), counters_(counters) {
  queued_.assign(static_cast<std::size_t>(LineCount()), 0);
  queue_.assign(static_cast<std::size_t>(LineCount()), 0);
}

std::span<const int> Propagator::RunsOf(int line) const {
  return line < clues_.height ? std::span<const int>(clues_.rows[line])
                              : std::span<const int>(clues_.columns[line - clues_.height]);
}

void Propagator::ReadLine(const States& cells, int line, std::vector<std::uint8_t>& out) const {
  const int w = clues_.width;
  if (line < clues_.height) {
    out.assign(cells.begin() + static_cast<std::ptrdiff_t>(line) * w,
               cells.begin() + static_cast<std::ptrdiff_t>(line + 1) * w);
  } else {
    const int x = line - clues_.height;
    out.resize(static_cast<std::size_t>(clues_.height));
    for (int y = 0; y < clues_.height; ++y) out[y] = cells[static_cast<std::size_t>(y) * w + x];
  }
}

void Propagator::Queue(int line) {
  if (queued_[line]) return;
  queued_[line] = 1;
  // The queued_ flag keeps a line from entering twice, so the ring cannot overflow. With 5 lines,
  // head 4 and 2 waiting, the next goes to (4 + 2) % 5 = 1.
  queue_[(head_ + count_++) % queue_.size()] = line;
}

void Propagator::QueueAll() {
  for (int line = 0; line < LineCount(); ++line) Queue(line);
}

void Propagator::ClearQueue() {
  // Each waiting line's flag must be cleared too, or Queue would ignore that line from then on.
  for (; count_ > 0; --count_, head_ = (head_ + 1) % queue_.size()) queued_[queue_[head_]] = 0;
  head_ = 0;
}

void Propagator::Assign(States& cells, int cell, std::uint8_t value, std::vector<int>* trail) {
  cells[cell] = value;
  if (trail) trail->push_back(cell);
  Queue(cell / clues_.width);
  Queue(clues_.height + cell % clues_.width);
}

bool Propagator::SolveLine(int line) {
  ++counters_.lineSolves;
  const std::span<const int> runs = RunsOf(line);
  // A settled line only needs its runs compared with the clue.
  if (std::find(line_.begin(), line_.end(), kUnknown) == line_.end()) {
    std::size_t run = 0;
    int length = 0;
    // Goes one step past the end so that a run touching the border is closed and compared as well.
    for (std::size_t p = 0; p <= line_.size(); ++p) {
      if (p < line_.size() && line_[p] == kFilled) {
        ++length;
      } else if (length > 0) {
        if (run >= runs.size() || runs[run] != length) return false;
        ++run;
        length = 0;
      }
    }
    return run == runs.size();
  }
  // A short line is solved faster than it is looked up.
  if (!useCache_ || line_.size() <= static_cast<std::size_t>(kBitParallelLength))
    return solver_.Solve(runs, line_);

  // The line number stands in for the clue, so remembered results hold only while the clues stay
  // the same.
  key_.assign(reinterpret_cast<const char*>(&line), sizeof line);
  key_.append(reinterpret_cast<const char*>(line_.data()), line_.size());
  if (const auto found = cache_.find(key_); found != cache_.end()) {
    if (found->second.size() == 1 && found->second[0] == static_cast<char>(kContradictionMark)) return false;
    std::memcpy(line_.data(), found->second.data(), line_.size());
    return true;
  }
  const bool ok = solver_.Solve(runs, line_);
  if (cacheBytes_ > kCacheLimitBytes) {
    cache_.clear();
    cacheBytes_ = 0;
  }
  std::string value = ok ? std::string(reinterpret_cast<const char*>(line_.data()), line_.size())
                         : std::string(1, static_cast<char>(kContradictionMark));
  cacheBytes_ += key_.size() + value.size() + 64;
  cache_.emplace(key_, std::move(value));
  return ok;
}

Outcome Propagator::Propagate(States& cells, std::vector<int>* trail, std::vector<int>* lines) {
  if (count_ == 0) QueueAll();
  const int w = clues_.width;
  const int h = clues_.height;
  Outcome outcome = Outcome::kOk;
  // Starts at the limit so that the clock is read before the first line.
  std::size_t work = kClockWork;
  while (count_ > 0) {
    if (work >= kClockWork) {
      work = 0;
      if (deadline_.Passed()) {
        outcome = Outcome::kTimeout;
        break;
      }
    }
    const int line = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --count_;
    queued_[line] = 0;
    ReadLine(cells, line, line_);
    // The added 1 makes lines without runs count as work too.
    work += line_.size() * (RunsOf(line).size() + 1);
    before_ = line_;
    if (!SolveLine(line)) {
      outcome = Outcome::kContradiction;
      break;
    }
    const int n = static_cast<int>(line_.size());
    for (int p = 0; p < n; ++p) {
      if (line_[p] == before_[p]) continue;
      const int cell = line < h ? line * w + p : p * w + (line - h);
      cells[cell] = line_[p];
      if (trail) trail->push_back(cell);
      if (lines) lines->push_back(line);
      // Only the crossing line is queued: the solver is exact, so solving this line again would
      // add nothing.
      Queue(line < h ? h + p : p);
    }
  }
  // After a contradiction or timeout, lines left here would make the next call skip its QueueAll.
  ClearQueue();
  return outcome;
}

}  // namespace velmaro::puzzle
