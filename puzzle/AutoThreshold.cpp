/*
 * Finds the threshold whose grid line logic can settle while staying closest to the grid at Otsu's
 * threshold. Thresholds that give the same grid are merged into one candidate, and the candidates
 * are sorted by preference before any solving. Worker threads then line-solve them, sharing an
 * atomic index of the most preferred solved one so that later candidates can be skipped. The open
 * counts they leave behind are read only after the parallel loop has ended, to choose a fallback
 * when no candidate was solved.
 */
#include "puzzle/AutoThreshold.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <vector>

#include "core/Errors.h"
#include "puzzle/Check.h"
#include "puzzle/Parallel.h"

namespace velmaro::puzzle {

namespace {

// The thresholds lo..hi give one and the same grid (thresholds nest, so equal fills are equal grids);
// `threshold` is the one of them nearest Otsu's.
struct Candidate {
  int threshold = 0;
  int moved = 0;
  int open = -1;  // -1 until solved
};

}  // namespace

Grid GridAt(const imaging::CellGreys& cells, int threshold) {
  Grid grid;
  grid.width = cells.width;
  grid.height = cells.height;
  grid.cells = cells.CellsAt(threshold);
  return grid;
}

AutoThreshold ChooseThreshold(const imaging::CellGreys& cells, const AutoThresholdOptions& options) {
  const auto total = static_cast<double>(cells.fillAt.size());
  std::vector<std::size_t> filled(256, 0);
  for (const std::uint16_t at : cells.fillAt)
    if (at <= 255) ++filled[at];
  // After this running sum filled[t] is the number of cells whose fillAt is at most t: with 3
  // cells at 1 and 2 at 2, filled[2] is 5. Values above 255 were left out, so they count at no
  // threshold.
  for (int t = 1; t < 256; ++t) filled[t] += filled[t - 1];
  const int otsu = std::clamp(cells.otsu, 1, 255);
  const auto otsuFilled = static_cast<long>(filled[otsu]);

  std::vector<Candidate> candidates;
  for (int lo = 1; lo <= 255;) {
    int hi = lo;
    while (hi < 255 && filled[hi + 1] == filled[lo]) ++hi;
    // If thresholds 100 to 104 fill equally many cells they become one candidate; with Otsu at 120
    // the clamp picks 104, with Otsu at 102 it picks 102 itself.
    const double share = total > 0 ? static_cast<double>(filled[lo]) / total : 0.0;
    if (share >= kMinAutoFill && share <= kMaxAutoFill)
      candidates.push_back({std::clamp(otsu, lo, hi),
                            static_cast<int>(std::labs(static_cast<long>(filled[lo]) - otsuFilled)), -1});
    lo = hi + 1;
  }
  auto order = [&](const Candidate& c) {
    return std::tuple(c.moved, std::abs(c.threshold - otsu), c.threshold);
  };
  std::sort(candidates.begin(), candidates.end(),
            [&](const Candidate& a, const Candidate& b) { return order(a) < order(b); });

  AutoThreshold result;
  result.threshold = otsu;
  if (candidates.empty()) return result;
  // The candidates are taken in order of preference; once one is good, the ones after it are skipped.
  std::atomic<std::size_t> firstGood{candidates.size()};
  const unsigned threads =
      options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  ParallelFor(candidates.size(), threads, options.cancel, [&](std::size_t i) {
    // Only candidates after the best one so far are skipped. Earlier ones must still run, or the
    // result would depend on which thread finished first.
    if (i > firstGood.load()) return;
    Candidate& candidate = candidates[i];
    const Clues clues = CluesOf(GridAt(cells, candidate.threshold));
    try {
      const LineSolveResult solved = SolveByLines(clues, {}, options.timeout);
      candidate.open = static_cast<int>(std::count(solved.states.begin(), solved.states.end(), kUnknown));
      if (solved.complete) {
        std::size_t seen = firstGood.load();
        // Lowers firstGood to the smallest solved index. A failed exchange reloads `seen`, so with
        // 5 stored, index 2 replaces it and index 7 ends the loop at once.
        while (i < seen && !firstGood.compare_exchange_weak(seen, i)) {
        }
      }
    } catch (const Error&) {
      candidate.open = static_cast<int>(clues.width) * clues.height;  // too large to line-solve
    }
  });
  if (options.cancel && options.cancel->load()) {
    result.cancelled = true;
    return result;
  }
  const Candidate* best = nullptr;
  if (firstGood.load() < candidates.size()) {
    best = &candidates[firstGood.load()];
    result.good = true;
  } else {
    for (const Candidate& c : candidates)
      if (c.open >= 0 && (!best || std::tuple(c.open, order(c)) < std::tuple(best->open, order(*best))))
        best = &c;
  }
  if (!best) return result;
  result.threshold = best->threshold;
  result.moved = best->moved;
  result.open = result.good ? 0 : best->open;
  return result;
}

}  // namespace velmaro::puzzle
