#pragma once
// Oracles for the puzzle tests that share nothing with the library, for grids of a few cells.
#include <algorithm>
#include <random>
#include <vector>

#include "puzzle/Grid.h"

namespace velmaro::puzzle {

// An oracle that shares nothing with the library: each line's fillings enumerated one by one.
inline Runs LineRuns(unsigned mask, int length) {
  Runs runs;
  int run = 0;
  for (int i = 0; i < length; ++i) {
    if (mask >> i & 1u) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run) runs.push_back(run);
  return runs;
}

// Line solving by enumeration to a fixed point: the cells it leaves open.
inline int BruteOpenCells(const Grid& grid) {
  const int w = grid.width;
  const int h = grid.height;
  std::vector<int> known(static_cast<std::size_t>(w) * h, -1);
  auto runsOf = [&](bool row, int index) {
    unsigned mask = 0;
    const int n = row ? w : h;
    for (int i = 0; i < n; ++i) mask |= (row ? grid.Filled(index, i) : grid.Filled(i, index)) ? 1u << i : 0u;
    return LineRuns(mask, n);
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      const bool row = pass == 0;
      const int lines = row ? h : w;
      const int n = row ? w : h;
      for (int index = 0; index < lines; ++index) {
        const Runs clue = runsOf(row, index);
        auto at = [&](int i) -> int& { return row ? known[index * w + i] : known[i * w + index]; };
        unsigned canFill = 0, canEmpty = 0;
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
          bool fits = LineRuns(mask, n) == clue;
          for (int i = 0; fits && i < n; ++i) fits = at(i) < 0 || at(i) == static_cast<int>(mask >> i & 1u);
          if (!fits) continue;
          canFill |= mask;
          canEmpty |= ~mask;
        }
        for (int i = 0; i < n; ++i) {
          if (at(i) >= 0) continue;
          const bool fill = canFill >> i & 1u, empty = canEmpty >> i & 1u;
          if (fill != empty) {
            at(i) = fill ? 1 : 0;
            changed = true;
          }
        }
      }
    }
  }
  return static_cast<int>(std::count(known.begin(), known.end(), -1));
}

inline bool BruteLineSolvable(const Grid& grid) { return BruteOpenCells(grid) == 0; }

inline Grid Random(int width, int height, double filled, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution bit(filled);
  Grid grid(width, height);
  for (auto& cell : grid.cells) cell = bit(rng);
  return grid;
}

}  // namespace velmaro::puzzle
