#pragma once
// Repair: a few cell changes that turn a grid into a good puzzle (one solution, reached by line logic
// alone), chosen where the picture hides them. And the map behind it: how many cells line logic leaves
// open after changing each single cell.
//
//   RepairResult r = Repair(grid);                                  // every cell costs the same
//   RepairResult r = Repair(grid, {greys, threshold}, options, onProgress);
//   if (r.verdict == Verdict::kUniqueLineSolvable) use(r.grid);     // r.changes: what differs from grid
//
// Each step changes the cell after which line solving leaves the fewest cells open; among equal ones the
// cell of least visual cost |grey - threshold| wins, since a grey next to the threshold changes unnoticed.
// The candidates of a step are scored in parallel, those that gained most when last scored first, each
// from the current grid's own line solving rather than from nothing. A step that a later one makes
// unnecessary is taken back. Once few cells stay open, the exact one- and two-cell fixes (Fixes.h) finish the
// repair. On the good grid, two changes that one cell beside them does as well give way to it. The result
// is proven by the full check.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/Check.h"
#include "puzzle/Grid.h"

namespace velmaro::puzzle {

// What changing a cell costs the picture. Without greys every cell costs the same (1).
struct RepairCosts {
  std::span<const std::uint8_t> greys;  // one grey level (0..255) per cell, row by row; empty: none
  int threshold = 127;                  // the threshold the matrix was made at
  // The cost of one cell: |grey - threshold|, or 1 without greys.
  int Of(std::size_t cell) const;
};

struct RepairOptions {
  int maxChanges = 30;  // cells changed at most
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(60);
  const std::atomic<bool>* cancel = nullptr;  // set from another thread: ends the repair soon after
  unsigned threads = 0;                       // 0: one per core this process may use
};

// Told after every step, on the repair's own thread.
struct RepairProgress {
  std::int64_t open = 0;  // cells line solving leaves open now
  int changes = 0;        // cells changed so far
};
using RepairProgressFn = std::function<void(const RepairProgress&)>;

// One step as it stands in the result: its cells' new values. Applied in order from the input grid, the
// steps give the result grid; undone from the last, each leaves a grid the repair went through.
struct RepairStep {
  std::vector<Given> cells;
  std::int64_t openAfter = 0;  // open cells after this step and the ones before it
};

enum class RepairStop {
  kNone,        // the result is good, or no step could help any further
  kTimeout,     // the time ran out
  kCancelled,   // the cancel flag was set
  kMaxChanges,  // the next step would change more cells than allowed
  kTooLarge,    // the grid is too large to repair
};

struct RepairResult {
  Grid grid;                              // the best grid reached (the input when no step helped)
  std::vector<Given> changes;             // cells where `grid` differs from the input, new values, row order
  std::vector<RepairStep> steps;          // how `grid` was reached
  Verdict verdict = Verdict::kUndecided;  // the full check of `grid`
  UndecidedReason undecidedReason = UndecidedReason::kNone;
  std::vector<std::int64_t> openAlong;  // open cells before the first step and after every step taken
  std::int64_t cost = 0;                // the changed cells' visual costs together
  bool pictureCosts = false;            // the costs came from greys, not the same for every cell
  RepairStop stop = RepairStop::kNone;
  std::chrono::steady_clock::duration elapsed{};

  bool Good() const { return verdict == Verdict::kUniqueLineSolvable; }
  double MeanCost() const { return changes.empty() ? 0.0 : static_cast<double>(cost) / changes.size(); }
};

// Throws Error when greys are given but do not hold one per cell.
RepairResult Repair(const Grid& grid, const RepairCosts& costs = {}, const RepairOptions& options = {},
                    const RepairProgressFn& progress = {});

// The open cells that line solving leaves after each single cell is changed (0 for a change that makes
// a good puzzle); kNotScored where the map was stopped first.
inline constexpr std::int32_t kNotScored = -1;
struct MapOptions {
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(60);
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // 0: one per core
};
// onCell(cell, open) is called as each cell is scored, from the scoring threads, one call at a time;
// the cells next to those left open come first.
using MapCellFn = std::function<void(int cell, std::int32_t open)>;
struct OpenMap {
  std::vector<std::int32_t> open;  // per cell, row by row
  std::int64_t openNow = 0;        // the grid's own open cells
  bool complete = false;           // every cell scored
};
OpenMap OpenCellsMap(const Grid& grid, const MapOptions& options = {}, const MapCellFn& onCell = {});

// The cells line solving leaves open in a grid's own puzzle; -1 for a grid too large to repair.
std::int64_t OpenCells(const Grid& grid);

// One line per changed cell, "row column value" counted from 1, as the fixes are printed.
std::string FormatChanges(const std::vector<Given>& changes);
// "changed 4 cells, mean visual cost 12.5, open cells 310 -> 42 -> 7 -> 0, 1.25 s"; the cost is "-"
// without a picture.
std::string FormatRepairSummary(const RepairResult& result);
// Why a repair ended short: "no change of one or two cells helps any more", "the timeout ended it", ...
std::string_view RepairStopText(RepairStop stop);
// "givens instead: 7 cells; the changes need fewer", from a check of the input with its givens.
std::string GivensComparison(const RepairResult& result, const CheckResult& givens);

}  // namespace velmaro::puzzle
