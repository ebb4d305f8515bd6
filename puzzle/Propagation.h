#pragma once
// Line solving of a whole grid to a fixed point, with an undo trail for trials and a line cache.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "puzzle/Grid.h"
#include "puzzle/LineSolver.h"

namespace velmaro::puzzle {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  // A set `cancel` flag counts as the deadline passed, so everything that watches the clock stops for it.
  explicit Deadline(Clock::duration budget, const std::atomic<bool>* cancel = nullptr)
      : end_(Clock::now() + budget), cancel_(cancel) {}
  bool Passed() const { return Cancelled() || Clock::now() >= end_; }
  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
  Clock::time_point End() const { return end_; }

 private:
  Clock::time_point end_;
  const std::atomic<bool>* cancel_ = nullptr;
};

struct Counters {
  std::int64_t lineSolves = 0;
  std::int64_t probes = 0;
  std::int64_t searchNodes = 0;
};

enum class Outcome { kOk, kContradiction, kTimeout };

// The grid's cells as states (kEmpty, kFilled, kUnknown), row by row.
using States = std::vector<std::uint8_t>;

class Propagator {
 public:
  Propagator(const Clues& clues, const Deadline& deadline, Counters& counters);

  // Line-solves the queued lines (all lines when none are queued) until nothing changes. Every cell that
  // changes is appended to `trail` when one is given, and the line that settled it to `lines`. On a
  // contradiction the cells already changed stay changed (undo them through the trail).
  Outcome Propagate(States& cells, std::vector<int>* trail = nullptr, std::vector<int>* lines = nullptr);
  // Sets one cell and queues its two lines; the cell is appended to the trail.
  void Assign(States& cells, int cell, std::uint8_t value, std::vector<int>* trail = nullptr);
  void Queue(int line);
  void QueueAll();
  void ClearQueue();
  // Results for a line and its states are remembered while this is on (trials revisit the same lines).
  void UseCache(bool on) { useCache_ = on; }

  LineSolver& Solver() { return solver_; }
  int LineCount() const { return clues_.height + clues_.width; }
  void ReadLine(const States& cells, int line, std::vector<std::uint8_t>& out) const;
  std::span<const int> RunsOf(int line) const;

 private:
  bool SolveLine(int line);  // on line_, false on a contradiction

  const Clues& clues_;
  const Deadline& deadline_;
  Counters& counters_;
  LineSolver solver_;
  std::vector<int> queue_;  // ring buffer: a line is queued at most once
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> queued_;
  std::vector<std::uint8_t> line_;
  std::vector<std::uint8_t> before_;
  bool useCache_ = false;
  std::unordered_map<std::string, std::string> cache_;
  std::size_t cacheBytes_ = 0;
  std::string key_;
};

// Line results are cached for as long as this lives.
class CacheScope {
 public:
  explicit CacheScope(Propagator& propagator) : propagator_(propagator) { propagator_.UseCache(true); }
  ~CacheScope() { propagator_.UseCache(false); }
  CacheScope(const CacheScope&) = delete;
  CacheScope& operator=(const CacheScope&) = delete;

 private:
  Propagator& propagator_;
};

}  // namespace velmaro::puzzle
