#pragma once
// The exact line solver: what every placement of a line's runs that fits its known cells agrees on.
#include <cstdint>
#include <span>
#include <vector>

namespace velmaro::puzzle {

// A cell's state is the set of values it may still take.
inline constexpr std::uint8_t kEmpty = 1;
inline constexpr std::uint8_t kFilled = 2;
inline constexpr std::uint8_t kUnknown = kEmpty | kFilled;

// Lines up to this length are solved on single-word bit masks: faster than looking a result up.
inline constexpr int kBitParallelLength = 63;
// Lines up to this length run on masks of two words, as one 128-bit integer.
inline constexpr int kPairLength = 127;
// Lines up to this length run on bit masks of several words, longer ones on byte tables.
inline constexpr int kWideLength = 4095;

// Dynamic programming over positions and runs, O(length x runs) time and memory; the tables are kept
// between calls so a solver is cheap to reuse. Lines up to kWideLength cells run the same recurrences on
// bit masks, a run's positions at a time. Not thread-safe: one per thread.
class LineSolver {
 public:
  __extension__ typedef unsigned __int128 Pair;

  // Narrows every cell to the values some fitting placement gives it. Returns false, leaving cells
  // unchanged, when no placement fits.
  bool Solve(std::span<const int> runs, std::span<std::uint8_t> cells);
  // The first and last start of each run over all fitting placements. False when none fits.
  bool StartRanges(std::span<const int> runs, std::span<const std::uint8_t> cells, std::vector<int>& first,
                   std::vector<int>& last);
  // Solve on byte tables, for any length (what Solve uses above kWideLength).
  bool SolveWithTables(std::span<const int> runs, std::span<std::uint8_t> cells);

 private:
  bool SolveShort(std::span<const int> runs, std::span<std::uint8_t> cells);
  bool SolvePair(std::span<const int> runs, std::span<std::uint8_t> cells);
  bool SolveWide(std::span<const int> runs, std::span<std::uint8_t> cells);
  bool Tables(std::span<const int> runs, std::span<const std::uint8_t> cells);
  bool Fits(int run, int start) const;  // run `run` placed at `start`, tables filled

  std::span<const int> runs_;
  std::span<const std::uint8_t> cells_;
  int length_ = 0;
  std::vector<std::uint8_t> forward_;   // [j][i]: cells [0, i) hold exactly runs [0, j)
  std::vector<std::uint8_t> backward_;  // [j][i]: cells [i, n) hold exactly runs [j, k)
  std::vector<int> blocked_;            // prefix count of cells that cannot be filled
  std::vector<int> cover_;
  std::vector<std::uint8_t> canEmpty_;
  // Run j starts in [minStart_[j], maxStart_[j]] by the clue alone; entry k is the end of the line.
  std::vector<int> minStart_;
  std::vector<int> maxStart_;
  std::vector<std::uint64_t> masks_;
  std::vector<Pair> pairMasks_;
};

}  // namespace velmaro::puzzle
