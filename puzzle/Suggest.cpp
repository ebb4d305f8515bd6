/*
 * Rates a range of thresholds by the puzzle each one's matrix makes, picks one, and can then count
 * the cell changes that would repair the others. Suggest builds the matrices in parallel and keeps
 * just a hash key, the fill and the distance moved, then builds one matrix per distinct key again
 * for the check and copies its verdict to the rows sharing it. CountFixes works on those finished
 * rows: it relies on their verdict, fill and sameAs, so it has to come after Suggest. Both write
 * results into rows sized beforehand. The rest turns rows into text and estimates the running time
 * from the cell count.
 */
#include "puzzle/Suggest.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "core/Errors.h"
#include "core/Messages.h"
#include "puzzle/Parallel.h"
#include "puzzle/Quality.h"
#include "puzzle/Repair.h"

namespace velmaro::puzzle {

namespace {

// Grids are told apart by two independent 64-bit hashes and their size, so that no grid has to be kept
// while the others are made: a picture's 255 matrices may not fit in memory together.
struct GridKey {
  int width = 0;
  int height = 0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  // Gives std::map its order and its notion of equality: two matrices share a check when all four
  // fields agree, so a field added here becomes part of a grid's identity.
  auto operator<=>(const GridKey&) const = default;
};

// Each shift-xor and each multiplication by an odd constant can be undone, so different inputs
// give different outputs; collisions come only from how KeyOf folds the chunks together.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Reads the cells eight bytes at a time and feeds the offset into both hashes. With 20 cells the
// chunks start at 0, 8 and 16, and the last copies four bytes over a zeroed chunk; width and
// height in the key tell apart grids with the same bytes but another shape.
GridKey KeyOf(const Grid& grid) {
  GridKey key{grid.width, grid.height, 0x9e3779b97f4a7c15ULL, 0x6a09e667f3bcc909ULL};
  const std::size_t n = grid.cells.size();
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, grid.cells.data() + i, std::min<std::size_t>(8, n - i));
    key.a = Mix(key.a ^ chunk) + i;
    key.b = Mix(key.b + chunk * 0xff51afd7ed558ccdULL) ^ (i * 0xc4ceb9fe1a85ec53ULL);
  }
  return key;
}

// A grid mostly blank or mostly black makes no picture puzzle, whatever its verdict.
bool IsPicture(const SuggestRow& row) {
  return row.filledShare > 0.0 && row.filledShare < 1.0 && GoodFill(row.filledShare);
}

// Symmetric around the preferred threshold: 120 and 134 are both 7 away from 127, so callers
// settle such ties by the order of the rows.
int Distance(const SuggestRow& row) { return std::abs(row.threshold - kPreferredThreshold); }

// The processor time of a whole search grows with the square of the cells: measured on the benchmark
// photo scaled down, 0.44 s at 100 x 75, 14.4 s at 200 x 150 and 204 s at 400 x 300 (a photo's larger
// matrices go into search at more thresholds, and search longer). 1.5e-8 s per cell squared holds for
// the larger ones; past some size every check runs into its timeouts instead.
constexpr double kSecondsPerCellSquared = 1.5e-8;
// The time estimate assumes this full range, while Suggest takes its count from the options.
constexpr int kThresholds = 255;

}  // namespace

Suggestion Suggest(const GridMaker& makeGrid, const SuggestOptions& options) {
  if (options.from > options.to) {
    Throw(MessageId::kThresholdRangeEmpty, {options.from, options.to});
  }
  const std::size_t count = static_cast<std::size_t>(options.to - options.from) + 1;
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the lower bound
  // of 1 below.
  unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
  threads = std::max(threads, 1u);

  Suggestion suggestion;
  suggestion.rows.resize(count);
  std::vector<GridKey> keys(count);
  auto cancelled = [&] { return options.cancel && options.cancel->load(); };
  // For a cancel seen before any check has begun. The first pass may not have reached every row,
  // so the thresholds are written again here; sameAs stays 0, which CountFixes reads as a row with
  // a matrix of its own.
  auto endCancelled = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      SuggestRow& row = suggestion.rows[i];
      row.threshold = options.from + static_cast<int>(i);
      row.verdict = Verdict::kUndecided;
      row.undecidedReason = UndecidedReason::kCancelled;
      row.givens = -1;
    }
    suggestion.cancelled = true;
    return suggestion;
  };
  // How far each matrix moves from the default one: the fewer cells, the more it keeps of the picture.
  Grid preferred;
  try {
    preferred = makeGrid(kPreferredThreshold);
  } catch (...) {
    // Its failure, if it is one of the range, is met again in order below.
  }
  // No lock is needed: each index writes its own elements of vectors that are not resized
  // meanwhile. The grid is dropped at the end of each call, so about one per thread is alive
  // besides the preferred one.
  ParallelFor(count, threads, options.cancel, [&](std::size_t i) {
    const int threshold = options.from + static_cast<int>(i);
    const Grid grid = makeGrid(threshold);
    keys[i] = KeyOf(grid);
    // Guards the comparison below against reading past the end: if making the preferred grid
    // threw, it is still empty and moved keeps its 0.
    if (grid.cells.size() == preferred.cells.size()) {
      int moved = 0;
      for (std::size_t c = 0; c < grid.cells.size(); ++c) moved += grid.cells[c] != preferred.cells[c];
      suggestion.rows[i].moved = moved;
    }
    suggestion.rows[i].threshold = threshold;
    suggestion.rows[i].filledShare = grid.FilledShare();
  });

  std::map<GridKey, std::size_t> firstWithKey;
  std::vector<std::size_t> representative(count);
  std::vector<std::size_t> distinct;
  for (std::size_t i = 0; i < count; ++i) {
    // emplace leaves an existing entry alone, and the indices rise, so the representative is the
    // lowest threshold with that matrix.
    const auto [it, inserted] = firstWithKey.emplace(keys[i], i);
    if (inserted) distinct.push_back(i);
    representative[i] = it->second;
  }
  if (cancelled()) return endCancelled();

  std::vector<int> sharing(count, 0);
  for (std::size_t i = 0; i < count; ++i) ++sharing[representative[i]];
  std::mutex progressMutex;
  int done = 0;
  CheckOptions checkOptions{options.timeout, true, options.timeout};
  checkOptions.cancel = options.cancel;
  // Bytes rather than vector<bool>, whose packed bits would make threads writing neighbouring
  // elements race.
  std::vector<std::uint8_t> checked(count, 0);
  ParallelFor(distinct.size(), threads, options.cancel, [&](std::size_t d) {
    SuggestRow& row = suggestion.rows[distinct[d]];
    const CheckResult result = Check(makeGrid(row.threshold), checkOptions);
    row.verdict = result.verdict;
    row.undecidedReason = result.undecidedReason;
    row.givens = result.givensFound ? static_cast<int>(result.givens.size()) : -1;
    checked[distinct[d]] = 1;
    if (options.progress) {
      const std::lock_guard lock(progressMutex);
      // One check finishes all the rows that share its matrix: if three thresholds share it, done
      // rises by 3, so the total reaches count although fewer checks run.
      done += sharing[distinct[d]];
      options.progress(done, static_cast<int>(count));
    }
  });
  if (cancelled()) {
    // Only the checks that ended before the cancel keep their verdicts.
    suggestion.cancelled = true;
    for (std::size_t d = 0; d < distinct.size(); ++d) {
      SuggestRow& row = suggestion.rows[distinct[d]];
      if (!checked[distinct[d]] || row.undecidedReason == UndecidedReason::kCancelled) {
        row.verdict = Verdict::kUndecided;
        row.undecidedReason = UndecidedReason::kCancelled;
        row.givens = -1;
      }
    }
  }

  // A representative's index is never above i and its own pass copies it onto itself, so the order
  // of this loop does no harm. The fill and the distance moved were already measured per row.
  for (std::size_t i = 0; i < count; ++i) {
    SuggestRow& row = suggestion.rows[i];
    const SuggestRow& shared = suggestion.rows[representative[i]];
    row.sameAs = shared.threshold;
    row.verdict = shared.verdict;
    row.undecidedReason = shared.undecidedReason;
    row.givens = shared.givens;
  }

  if (suggestion.cancelled) return suggestion;
  const SuggestRow* best = nullptr;
  for (const SuggestRow& row : suggestion.rows) {
    if (!IsPicture(row) || row.verdict != Verdict::kUniqueLineSolvable) continue;
    // The strict comparison keeps the earlier row on a full tie: with equal moved, 120 stays ahead
    // of 134.
    if (!best || std::tuple(row.moved, Distance(row)) < std::tuple(best->moved, Distance(*best))) best = &row;
  }
  if (!best) {
    for (const SuggestRow& row : suggestion.rows) {
      if (!IsPicture(row) || row.givens < 0) continue;
      if (!best || std::tuple(row.givens, row.moved, Distance(row)) <
                       std::tuple(best->givens, best->moved, Distance(*best)))
        best = &row;
    }
  }
  if (best) suggestion.chosen = best->threshold;
  return suggestion;
}

void CountFixes(const GridMaker& makeGrid, std::span<const std::uint8_t> greys, Suggestion& suggestion,
                const FixCountOptions& options, const std::function<void(std::size_t row)>& counted) {
  std::vector<SuggestRow>& rows = suggestion.rows;
  // A row whose matrix an earlier one has shares that row's count.
  const auto own = [&](std::size_t i) { return rows[i].sameAs == rows[i].threshold || rows[i].sameAs == 0; };
  std::mutex mutex;
  // Copies one row's count to the rows sharing its matrix and reports each of them. Once the
  // threads run, it must be called with the mutex held, which also keeps the calls of counted one
  // at a time.
  const auto tell = [&](std::size_t from) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i != from && (own(i) || rows[i].sameAs != rows[from].threshold)) continue;
      rows[i].fixChanges = rows[from].fixChanges;
      rows[i].fixMore = rows[from].fixMore;
      if (counted) counted(i);
    }
  };
  std::vector<std::size_t> order;
  // A loop of its own, because tell writes to rows after i: resetting them inside the next loop
  // would wipe counts already shared.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].fixChanges = kFixUnknown;
    rows[i].fixMore = false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!own(i)) continue;
    if (rows[i].verdict == Verdict::kUniqueLineSolvable) {
      rows[i].fixChanges = 0;
      tell(i);
    } else if (IsPicture(rows[i]) && rows[i].undecidedReason != UndecidedReason::kCancelled) {
      order.push_back(i);
    }
  }
  // Stable, so that of two equally near thresholds the lower is repaired first, such as 126 before
  // 128; this matters when the total budget runs out.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return Distance(rows[a]) < Distance(rows[b]); });
  const unsigned threads =
      std::max(options.threads ? options.threads : std::thread::hardware_concurrency(), 1u);
  const auto end = std::chrono::steady_clock::now() + options.total;
  ParallelFor(order.size(), threads, options.cancel, [&](std::size_t k) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const std::size_t i = order[k];
    const int threshold = rows[i].threshold;
    const Grid grid = makeGrid(threshold);
    RepairOptions repair;
    // A repair started with 0.3 s left gets 0.3 s even if the timeout per matrix is 1 s, so late
    // starts keep to the total.
    repair.timeout = std::min(options.timeout, left);
    repair.maxChanges = options.maxChanges;
    repair.threads = 1;
    repair.cancel = options.cancel;
    const RepairCosts costs{greys.size() == grid.cells.size() ? greys : std::span<const std::uint8_t>(),
                            threshold};
    const RepairResult result = Repair(grid, costs, repair);
    if (result.stop == RepairStop::kCancelled) return;
    const int changes = static_cast<int>(result.changes.size());
    const bool outOfBudget = result.stop == RepairStop::kTimeout || result.stop == RepairStop::kMaxChanges;
    const std::lock_guard lock(mutex);
    // Running out of budget with changes made gives a lower bound, shown as ">7". Any other
    // failure leaves kFixUnknown, yet the row is still reported below as dealt with.
    if (result.Good() || (outOfBudget && changes > 0)) {
      rows[i].fixChanges = changes;
      rows[i].fixMore = !result.Good();
    }
    tell(i);
  });
}

std::string FixChangesText(const SuggestRow& row, std::string_view unknown) {
  if (row.fixChanges < 0) return std::string(unknown);
  std::string text = row.fixMore ? ">" : "";
  return text += std::to_string(row.fixChanges);
}

// For 200 x 150, n is 30000 and the square law gives 13.5 s of processor time; four threads make
// that 3.4 s, rounded up to 4. With a 10 s timeout the cap is 255 * 2 * 10 = 5100 s before
// dividing by the threads.
std::chrono::seconds SuggestTime(std::size_t cells, unsigned threads,
                                 std::chrono::steady_clock::duration timeout) {
  const double n = static_cast<double>(cells);
  // Each threshold's verdict, then its givens, each within the timeout.
  const double capped = kThresholds * 2.0 * std::chrono::duration<double>(timeout).count();
  const double seconds = std::min(kSecondsPerCellSquared * n * n, capped) / std::max(threads, 1u);
  return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(seconds)));
}

// Inverts the square law without the timeout cap: 60 s on four threads are 240 s of processor
// time, which gives 126491 cells. A negative budget counts as 0, since the square root of a
// negative number is NaN and cannot be converted to a size.
std::size_t SuggestCells(std::chrono::seconds budget, unsigned threads) {
  const double seconds = static_cast<double>(budget.count()) * std::max(threads, 1u);
  return static_cast<std::size_t>(std::sqrt(std::max(seconds, 0.0) / kSecondsPerCellSquared));
}

std::string FormatSuggestTable(const Suggestion& suggestion) {
  std::string text = "threshold  filled  verdict                         givens   moved     fix\n";
  char line[128];
  for (const SuggestRow& row : suggestion.rows) {
    const std::string verdict = VerdictLine(row.verdict, row.undecidedReason);
    const std::string givens = row.givens < 0 ? "?" : std::to_string(row.givens);
    // The field widths match the header's columns, so a change to one needs the other; snprintf
    // cuts a line that would outgrow the buffer.
    std::snprintf(line, sizeof line, "%9d  %5.1f%%  %-30s  %6s  %6d  %6s\n", row.threshold,
                  100.0 * row.filledShare, verdict.c_str(), givens.c_str(), row.moved,
                  FixChangesText(row, "-").c_str());
    text += line;
  }
  text += "suggested threshold: " +
          (suggestion.chosen ? std::to_string(suggestion.chosen) : std::string("none")) + "\n";
  return text;
}

}  // namespace velmaro::puzzle
