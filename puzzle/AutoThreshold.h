#pragma once
// The threshold "авто" of a picture made into a grid: a good puzzle as near as can be to the grid at
// Otsu's threshold.
#include <atomic>
#include <chrono>

#include "imaging/GridImport.h"
#include "puzzle/Grid.h"

namespace velmaro::puzzle {

// A grid filling less or more than this is no picture worth solving.
inline constexpr double kMinAutoFill = 0.10;
inline constexpr double kMaxAutoFill = 0.80;

struct AutoThresholdOptions {
  unsigned threads = 0;  // 0: one per core
  // For the line solving of each threshold's grid.
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10);
  const std::atomic<bool>* cancel = nullptr;  // set from another thread: ends soon after, cancelled
};

struct AutoThreshold {
  int threshold = 127;
  bool good = false;  // the grid is unique and line-solvable
  int moved = 0;      // cells that differ from the grid at Otsu's threshold
  int open = 0;       // cells line solving leaves open (0 when good)
  bool cancelled = false;
};

// Among the thresholds 1..255 whose grids fill 10 % to 80 % of the cells: the one whose grid is unique
// and line-solvable (line solving settles every cell, the check's first and cheapest verdict) with the
// fewest cells moved from the grid at cells.otsu, then the nearest to it, then the lower. When none is
// good, the one line solving leaves the fewest cells open, then the fewest moved; when no grid fills an
// acceptable share, Otsu's threshold itself.
AutoThreshold ChooseThreshold(const imaging::CellGreys& cells, const AutoThresholdOptions& options = {});

// The grid of the cells at a threshold.
Grid GridAt(const imaging::CellGreys& cells, int threshold);

}  // namespace velmaro::puzzle
