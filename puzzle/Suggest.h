#pragma once
// Which thresholds turn a picture into a good puzzle: every threshold's matrix checked, in parallel.
#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/Check.h"

namespace velmaro::puzzle {

// The settings window's default threshold: the suggestion stays as near to it as it can.
inline constexpr int kPreferredThreshold = 127;

struct SuggestOptions {
  int from = 1;
  int to = 255;
  // For each threshold's verdict; its givens get as long again.
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10);
  unsigned threads = 0;  // 0: one per core
  // Set from another thread, it ends the run soon after: the thresholds not checked by then stay
  // undecided (kCancelled) and nothing is chosen.
  const std::atomic<bool>* cancel = nullptr;
  // Told, from the checking threads (one call at a time), how many thresholds are done of how many.
  std::function<void(int done, int total)> progress;
};

inline constexpr int kFixUnknown = -1;

struct SuggestRow {
  int threshold = 0;
  double filledShare = 0.0;  // 0..1
  Verdict verdict = Verdict::kUndecided;
  UndecidedReason undecidedReason = UndecidedReason::kNone;
  int givens = -1;  // givens needed: 0 for a good puzzle, -1 when not found in time
  int sameAs = 0;   // the lowest threshold with the same matrix, whose check this row shares
  int moved = 0;    // cells that differ from the matrix at kPreferredThreshold
  // Cells the repair changes to make the matrix good (CountFixes): 0 for a good one; kFixUnknown where
  // it was not counted or the repair found no way. With fixMore the budget ran out after that many.
  int fixChanges = kFixUnknown;
  bool fixMore = false;
};

struct Suggestion {
  std::vector<SuggestRow> rows;  // one per threshold, in order
  // The unique and line-solvable threshold whose matrix moves the fewest cells from the one at
  // kPreferredThreshold, then the nearest to it (the lower one of two as near); if there is none, the one
  // needing the fewest givens (then the fewest moved, the nearest, the lower). Only matrices filled 10 %
  // to 80 % are chosen: the others make no picture puzzle. 0 when nothing qualifies.
  int chosen = 0;
  bool cancelled = false;
};

// The matrix of the picture at a threshold. Called from several threads at once, and more than once
// for a threshold: it must be safe for that and give the same grid every time.
using GridMaker = std::function<Grid(int threshold)>;

// Every threshold from options.from to options.to is line-solved and, when that leaves cells open, fully
// checked and its givens found (Check with wantGivens). Thresholds whose matrices are identical share
// one check. The rows are the same whatever the number of threads, except where a check runs out of
// time. An exception from makeGrid or a check ends the whole run and is passed on.
Suggestion Suggest(const GridMaker& makeGrid, const SuggestOptions& options = {});

// What counting the repairs may take.
struct FixCountOptions {
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(1);  // per matrix, on one thread
  // For all of them: a matrix not started by then is not counted, one started stops then.
  std::chrono::steady_clock::duration total = std::chrono::seconds(4);
  int maxChanges = 30;
  unsigned threads = 0;  // matrices repaired at once; 0: one per core
  const std::atomic<bool>* cancel = nullptr;
};

// Counts the changes `fix` needs for each row's matrix: 0 at once for a good puzzle, a repair on one
// thread within the budget for the others that a picture puzzle may be (filled 10 % to 80 %), the
// thresholds nearest kPreferredThreshold first. Rows that share a matrix share its count. `greys` (one
// per cell, or empty) give the repairs' costs. Each row counted is told by index, one call at a time,
// from the repairing threads. A set cancel leaves the rows not counted yet at kFixUnknown.
void CountFixes(const GridMaker& makeGrid, std::span<const std::uint8_t> greys, Suggestion& suggestion,
                const FixCountOptions& options = {},
                const std::function<void(std::size_t row)>& counted = {});

// "3", ">7" where the budget ran out after 7, or `unknown`.
std::string FixChangesText(const SuggestRow& row, std::string_view unknown);

// A table with a header line, one line per threshold (threshold, filled share in percent, verdict,
// givens or "?", cells moved, the changes fix needs or "-"), then "suggested threshold: T" (or
// "suggested threshold: none").
std::string FormatSuggestTable(const Suggestion& suggestion);

// How long Suggest over all 255 thresholds takes on a grid of `cells` cells with `threads` threads,
// judged from the size alone; and the most cells it goes through within `budget`.
std::chrono::seconds SuggestTime(std::size_t cells, unsigned threads,
                                 std::chrono::steady_clock::duration timeout = std::chrono::seconds(10));
std::size_t SuggestCells(std::chrono::seconds budget, unsigned threads);

}  // namespace velmaro::puzzle
