#pragma once
// Fixes: the smallest sets of cell changes that turn a grid into a good puzzle (one solution, reached by
// line logic alone). One cell is tried first, then two, starting next to the cells a second solution
// differs in (or that line logic leaves open); each fix is proven by line solving the changed grid to the
// end.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "puzzle/Check.h"
#include "puzzle/Grid.h"

namespace velmaro::puzzle {

struct FixOptions {
  int max = 10;      // fixes kept, best first
  int maxCells = 2;  // cells one fix changes at most (1 or 2)
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10);  // the whole search
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // 0: one per core this process may use
};

struct Fix {
  std::vector<Given> cells;     // each cell's new value, in row and column order
  int distance = 0;             // from the nearest cell marked ambiguous or open (0 on it)
  std::int64_t lineSolves = 0;  // line-solver runs the fixed puzzle takes: fewer is easier
  bool operator==(const Fix&) const = default;
};

struct FixSearch {
  Verdict verdict = Verdict::kUndecided;  // the grid's own
  UndecidedReason undecidedReason = UndecidedReason::kNone;
  std::vector<Fix> fixes;  // fewest cells first, then nearest, then easiest, then by place
  // Every candidate up to maxCells was tried; else the search ended by the timeout or a cancel.
  bool complete = true;
  UndecidedReason stopped = UndecidedReason::kNone;
};

// Throws Error for a grid too large to search.
FixSearch FindFixes(const Grid& grid, const FixOptions& options = {});

// "fixes: N (row, column, value; counted from 1)" and one line per fix: "row column value" for each of its
// cells, separated by a space; or "fixes: none needed" for a good puzzle, and a last line when the search
// did not end.
std::string FormatFixes(const FixSearch& search);

}  // namespace velmaro::puzzle
