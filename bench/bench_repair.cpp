// The repair against the plain greedy loop, on the same grids in one run: each picture (one pixel per
// cell) is made a matrix at the threshold, and every grid that is no good puzzle is repaired both ways.
// The baseline changes, step after step, the one cell after which line solving leaves the fewest cells
// open (the first such cell), until none are open or no cell helps; its steps run on as many threads.
//
//   bench_repair [--threads N] [--threshold T] [--map] [--givens] PICTURE...
//
// Prints one line per grid and a summary: grids repaired, changed cells (median, largest), the changed
// cells' mean distance of grey from the threshold, the slowest repair. --map times the map of each grid.
// --givens adds the other way out: how many givens each grid needs (check --givens), and their time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/PictureFiles.h"
#include "puzzle/Deduction.h"
#include "puzzle/Parallel.h"
#include "puzzle/Propagation.h"
#include "puzzle/Repair.h"
#include "puzzle/formats/MatrixGrid.h"
#include "system/Cores.h"

namespace {

using namespace velmaro;
using namespace velmaro::puzzle;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One repair's outcome in a form both methods fill, so that Summary and the printing lambda treat
// them alike. cells counts the cells that differ from the input at the end, and meanCost is per
// changed cell.
struct Result {
  bool good = false;
  int cells = 0;
  double meanCost = 0;
  double seconds = 0;
};

// Solves by lines alone from the grid's own clues and counts the cells that stay unknown. Anything
// but kOk from the propagator gives -1, which Baseline must keep apart from 0, the mark of a
// finished puzzle.
std::int64_t OpenOf(const Grid& grid, const Deadline& deadline) {
  const Clues clues = CluesOf(grid);
  Counters counters;
  Propagator propagator(clues, deadline, counters);
  States states(grid.cells.size(), kUnknown);
  if (propagator.Propagate(states) != velmaro::puzzle::Outcome::kOk) return -1;
  return CountUnknown(states);
}

// Greedy descent: each step tries a flip of each cell, scores the resulting grid with OpenOf and
// keeps the best flip. One deadline covers the whole run, scoring included.
Result Baseline(const Grid& input, const RepairCosts& costs, unsigned threads, int maxChanges,
                Clock::duration timeout) {
  const auto started = Clock::now();
  const Deadline deadline(timeout);
  Grid grid = input;
  // A result of -1 skips the loop, and the grid is then reported as not repaired.
  std::int64_t open = OpenOf(grid, deadline);
  int changes = 0;
  while (open > 0 && changes < maxChanges && !deadline.Passed()) {
    // -1 stands both for a cell that was not reached before the deadline and for one whose solving
    // did not end in kOk; the choice below passes over either.
    std::vector<std::int64_t> score(grid.cells.size(), -1);
    // Each call works on its own copy of the grid and writes only score[i], so the threads need no
    // lock. grid itself must not change until the loop has ended.
    ForEachIndex(
        grid.cells.size(), threads, [&] { return deadline.Passed(); },
        [&](std::size_t i, unsigned) {
          Grid changed = grid;
          changed.cells[i] ^= 1;
          score[i] = OpenOf(changed, deadline);
        });
    std::size_t best = grid.cells.size();
    // best equal to score.size() means none chosen yet. The strict comparison keeps the first cell
    // among equals: scores -1, 6, 4, 4 choose index 2, whatever order the threads finished in.
    for (std::size_t i = 0; i < score.size(); ++i)
      if (score[i] >= 0 && (best == score.size() || score[i] < score[best])) best = i;
    // A step must lower the count strictly. Without this the loop could flip the same cell back
    // and forth until the limit or the deadline.
    if (best == score.size() || score[best] >= open) break;
    grid.cells[best] ^= 1;
    open = score[best];
    ++changes;
  }
  Result out;
  out.good = open == 0;
  std::int64_t cost = 0;
  // Compares with the input instead of counting steps, so a cell flipped twice counts as unchanged
  // and adds no cost.
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    if (grid.cells[i] != input.cells[i]) {
      ++out.cells;
      cost += costs.Of(i);
    }
  }
  out.meanCost = out.cells ? static_cast<double>(cost) / out.cells : 0;
  out.seconds = Seconds(Clock::now() - started);
  return out;
}

// Totals of one method over the grids. The cost is summed per cell, not per grid: 2 cells at mean
// 10 and 1 cell at mean 40 give (20 + 40) / 3 = 20, not 25.
struct Summary {
  int grids = 0, repaired = 0;
  std::vector<int> cells;
  double costSum = 0;
  int costCells = 0;
  double slowest = 0;
  void Add(const Result& o) {
    ++grids;
    // Taken before the test for success, so a failed repair also counts towards the slowest time.
    slowest = std::max(slowest, o.seconds);
    if (!o.good) return;
    ++repaired;
    cells.push_back(o.cells);
    costSum += o.meanCost * o.cells;
    costCells += o.cells;
  }
  void Print(const char* name) const {
    std::vector<int> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the mean of the two middle values: 1, 2, 4, 7 gives (2 + 4) / 2 = 3.0.
    const double median = sorted.empty() ? 0
                          : sorted.size() % 2
                              ? sorted[sorted.size() / 2]
                              : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0;
    std::printf("%-9s repaired %d of %d, cells median %.1f max %d, mean grey distance %.1f, slowest %.2f s\n",
                name, repaired, grids, median, sorted.empty() ? 0 : sorted.back(),
                costCells ? costSum / costCells : 0.0, slowest);
  }
};

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = UsableCores();
  int threshold = 127;
  bool map = false;
  bool baseline = true;
  bool givens = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--threshold") && i + 1 < argc)
      threshold = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--map"))
      map = true;
    else if (!std::strcmp(argv[i], "--no-baseline"))
      baseline = false;
    else if (!std::strcmp(argv[i], "--givens"))
      givens = true;
    else
      files.emplace_back(argv[i]);
  }
  std::printf("threads %u, threshold %d\n", threads, threshold);
  std::printf("%-28s %7s %6s | %-22s | %-22s%s\n", "grid", "size", "open", "repair: cells cost s",
              "baseline: cells cost s", givens ? " | givens: cells s" : "");
  Summary ours, plain;
  std::vector<int> givensNeeded;
  int givensMissing = 0;
  int good = 0;
  double slowestMap = 0;
  for (const std::string& file : files) {
    const Bitmap picture = OpenPictureByContent(file, 1);
    const Grid grid = PictureGrids(picture)(threshold);
    const std::vector<std::uint8_t> greys = PictureGreys(picture);
    const RepairCosts costs{greys, threshold};
    const std::int64_t open = OpenCells(grid);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string size = std::to_string(grid.width) + "x" + std::to_string(grid.height);
    // With --map a grid is only mapped and timed; the continue skips the repairs, and the program
    // ends after the slowest map is printed.
    if (map) {
      MapOptions options;
      options.threads = threads;
      const auto started = Clock::now();
      const OpenMap result = OpenCellsMap(grid, options);
      const double seconds = Seconds(Clock::now() - started);
      slowestMap = std::max(slowestMap, seconds);
      std::printf("%-28s %7s map %.3f s%s\n", name.c_str(), size.c_str(), seconds,
                  result.complete ? "" : " (incomplete)");
      continue;
    }
    // Grids that line solving already finishes are counted but get no line and enter neither
    // summary.
    if (open == 0) {
      ++good;
      continue;
    }
    RepairOptions options;
    options.threads = threads;
    const RepairResult result = Repair(grid, costs, options);
    const Result mine{result.Good(), static_cast<int>(result.changes.size()), result.MeanCost(),
                      Seconds(result.elapsed)};
    ours.Add(mine);
    Result theirs;
    if (baseline) {
      // The baseline gets the same limit of changes and the same timeout as the repair, which
      // keeps the two comparable.
      theirs = Baseline(grid, costs, threads, options.maxChanges, options.timeout);
      plain.Add(theirs);
    }
    auto show = [](const Result& o) {
      char text[64];
      if (o.good)
        std::snprintf(text, sizeof text, "%5d %5.1f %7.2f", o.cells, o.meanCost, o.seconds);
      else
        std::snprintf(text, sizeof text, "  -- (%d) %7.2f", o.cells, o.seconds);
      return std::string(text);
    };
    std::string other;
    if (givens) {
      // As `fix` reports them: the input grid's givens, within the check's own time.
      CheckOptions check;
      check.wantGivens = true;
      const CheckResult found = Check(grid, check);
      char text[64];
      if (found.givensFound) {
        givensNeeded.push_back(static_cast<int>(found.givens.size()));
        std::snprintf(text, sizeof text, " | %5zu %7.2f", found.givens.size(), Seconds(found.elapsed));
      } else {
        // Kept so that the summary can print found out of tried; the median covers only the grids
        // whose givens were found.
        ++givensMissing;
        std::snprintf(text, sizeof text, " |    -- %7.2f", Seconds(found.elapsed));
      }
      other = text;
    }
    std::printf("%-28s %7s %6lld | %-22s | %-22s%s\n", name.c_str(), size.c_str(),
                static_cast<long long>(open), show(mine).c_str(), baseline ? show(theirs).c_str() : "",
                other.c_str());
    // Shows each grid's line as soon as it is done, even when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  if (map) {
    std::printf("slowest map %.3f s\n", slowestMap);
    return 0;
  }
  std::printf("good already: %d\n", good);
  ours.Print("repair");
  if (baseline) plain.Print("baseline");
  if (givens) {
    std::sort(givensNeeded.begin(), givensNeeded.end());
    const std::size_t n = givensNeeded.size();
    const double median = n == 0  ? 0
                          : n % 2 ? givensNeeded[n / 2]
                                  : (givensNeeded[n / 2 - 1] + givensNeeded[n / 2]) / 2.0;
    std::printf("givens    found for %zu of %zu, cells fewest %d median %.1f most %d\n", n, n + givensMissing,
                n ? givensNeeded.front() : 0, median, n ? givensNeeded.back() : 0);
  }
  return 0;
}
