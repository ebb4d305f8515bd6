#include "puzzle/Fixes.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "puzzle/Deduction.h"
#include "puzzle/Parallel.h"
#include "puzzle/Propagation.h"
#include "system/Cores.h"

namespace velmaro::puzzle {

namespace {

// Chebyshev distance of every cell from the nearest marked one; all 0 when none is marked.
std::vector<int> DistanceFrom(const std::vector<int>& marked, int width, int height) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::vector<int> distance(n, marked.empty() ? 0 : -1);
  std::vector<int> frontier = marked;
  for (const int cell : marked) distance[cell] = 0;
  for (int d = 1; !frontier.empty(); ++d) {
    std::vector<int> next;
    for (const int cell : frontier) {
      const int y = cell / width;
      const int x = cell % width;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int ny = y + dy;
          const int nx = x + dx;
          if (ny < 0 || ny >= height || nx < 0 || nx >= width) continue;
          const int other = ny * width + nx;
          if (distance[other] >= 0) continue;
          distance[other] = d;
          next.push_back(other);
        }
      }
    }
    frontier = std::move(next);
  }
  return distance;
}

// Lines holding a cell of `cells`: rows first, then columns.
struct Lines {
  std::vector<std::uint8_t> rows, columns;
  bool all = false;  // no restriction known
  bool Touches(int cell, int width) const { return all || rows[cell / width] || columns[cell % width]; }
};

Lines LinesOf(const std::vector<std::pair<int, int>>& cells, int width, int height) {
  Lines lines;
  lines.rows.assign(static_cast<std::size_t>(height), 0);
  lines.columns.assign(static_cast<std::size_t>(width), 0);
  for (const auto& [row, column] : cells) {
    lines.rows[row] = 1;
    lines.columns[column] = 1;
  }
  return lines;
}

Lines AllLines() {
  Lines lines;
  lines.all = true;
  return lines;
}

template <typename Work, typename Stop>
void ForEach(std::size_t count, unsigned threads, const Stop& stop, const Work& work) {
  ForEachIndex(count, threads, stop, [&](std::size_t i, unsigned) { work(i); });
}

}  // namespace

FixSearch FindFixes(const Grid& grid, const FixOptions& options) {
  const Deadline deadline(options.timeout, options.cancel);
  const int width = grid.width;
  const int height = grid.height;
  const auto cells = static_cast<int>(grid.cells.size());
  unsigned threads = options.threads ? options.threads : UsableCores();
  threads = std::max(threads, 1u);
  FixSearch search;
  auto remaining = [&] {
    return std::max<std::chrono::steady_clock::duration>(deadline.End() - std::chrono::steady_clock::now(),
                                                         std::chrono::steady_clock::duration::zero());
  };
  auto stopWith = [&](UndecidedReason reason) {
    search.complete = false;
    search.stopped = reason;
  };
  auto passed = [&] { return deadline.Passed(); };
  // Only between the parallel steps: it records why the search ends.
  auto stopped = [&] {
    if (!deadline.Passed()) return false;
    if (search.complete)
      stopWith(deadline.Cancelled() ? UndecidedReason::kCancelled : UndecidedReason::kTimeout);
    return true;
  };

  CheckOptions checkOptions;
  checkOptions.timeout = remaining();
  checkOptions.cancel = options.cancel;
  const CheckResult own = Check(grid, checkOptions);
  search.verdict = own.verdict;
  search.undecidedReason = own.undecidedReason;
  if (own.verdict == Verdict::kUniqueLineSolvable) return search;
  if (own.verdict == Verdict::kUndecided) {
    stopWith(own.undecidedReason);
    return search;
  }

  // Where the puzzle goes wrong: the cells a second solution differs in, or those line logic leaves open.
  std::vector<int> marked;
  if (own.verdict == Verdict::kSeveral) {
    for (const auto& [row, column] : own.differences) marked.push_back(row * width + column);
  } else {
    const LineSolveResult lines = SolveByLines(CluesOf(grid), {}, remaining());
    if (lines.timedOut) {
      stopped();
      return search;
    }
    for (int cell = 0; cell < cells; ++cell) {
      if (lines.states[cell] == kUnknown) marked.push_back(cell);
    }
  }
  const std::vector<int> distance = DistanceFrom(marked, width, height);
  // A second solution S rules out every change whose lines all miss the cells where S differs: S with the
  // same change still solves the changed clues. So a fix touches a row or column of those cells.
  const Lines mustTouch =
      own.verdict == Verdict::kSeveral ? LinesOf(own.differences, width, height) : AllLines();

  std::vector<int> order;
  for (int cell = 0; cell < cells; ++cell) {
    if (mustTouch.Touches(cell, width)) order.push_back(cell);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance[a] < distance[b]; });

  std::mutex mutex;
  std::vector<Fix> found;
  // Line solving to the end settles every cell only for a puzzle with one solution: that is the proof.
  auto tryChange = [&](std::initializer_list<int> change) {
    Grid changed = grid;
    for (const int cell : change) changed.cells[cell] ^= 1;
    const Clues clues = CluesOf(changed);
    Counters counters;
    Propagator propagator(clues, deadline, counters);
    States states(grid.cells.size(), kUnknown);
    if (propagator.Propagate(states) != Outcome::kOk || CountUnknown(states) != 0) return false;
    Fix fix;
    for (const int cell : change) {
      fix.cells.push_back(Given{cell / width, cell % width, changed.cells[cell] != 0});
      fix.distance = std::max(fix.distance, distance[cell]);
    }
    std::sort(fix.cells.begin(), fix.cells.end(), [](const Given& a, const Given& b) {
      return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    fix.lineSolves = counters.lineSolves;
    const std::lock_guard lock(mutex);
    found.push_back(std::move(fix));
    return true;
  };

  std::vector<std::uint8_t> isFix(grid.cells.size(), 0);
  ForEach(order.size(), threads, passed, [&](std::size_t i) {
    if (tryChange({order[i]})) isFix[order[i]] = 1;
  });

  if (options.maxCells >= 2 && !stopped()) {
    // For each single change that is no fix, the full check of the changed grid gives a second solution
    // (when there is one), which narrows its partner in the same way.
    std::vector<Lines> partner(grid.cells.size());
    ForEach(order.size(), threads, passed, [&](std::size_t i) {
      const int cell = order[i];
      if (isFix[cell]) return;
      Grid changed = grid;
      changed.cells[cell] ^= 1;
      CheckOptions partial;
      partial.timeout = remaining();
      partial.cancel = options.cancel;
      const CheckResult result = Check(changed, partial);
      partner[cell] =
          result.verdict == Verdict::kSeveral ? LinesOf(result.differences, width, height) : AllLines();
    });
    if (!stopped()) {
      std::vector<std::pair<int, int>> pairs;
      for (const int a : order) {
        if (isFix[a]) continue;
        for (int b = 0; b < cells; ++b) {
          if (b == a || isFix[b] || !partner[a].Touches(b, width)) continue;
          if (mustTouch.Touches(b, width)) {
            // Both lie on the lines of the grid's own second solution: each narrows the other; once each.
            if (b < a || !partner[b].Touches(a, width)) continue;
          }
          pairs.emplace_back(a, b);
        }
      }
      std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& p, const auto& q) {
        return std::max(distance[p.first], distance[p.second]) <
               std::max(distance[q.first], distance[q.second]);
      });
      ForEach(pairs.size(), threads, passed, [&](std::size_t i) {
        tryChange({pairs[i].first, pairs[i].second});
      });
    }
  }

  stopped();
  std::sort(found.begin(), found.end(), [](const Fix& a, const Fix& b) {
    auto places = [](const Fix& f) {
      std::vector<std::pair<int, int>> p;
      for (const Given& g : f.cells) p.emplace_back(g.row, g.column);
      return p;
    };
    return std::tuple(a.cells.size(), a.distance, a.lineSolves, places(a)) <
           std::tuple(b.cells.size(), b.distance, b.lineSolves, places(b));
  });
  if (options.max >= 0 && found.size() > static_cast<std::size_t>(options.max)) found.resize(options.max);
  search.fixes = std::move(found);
  return search;
}

std::string FormatFixes(const FixSearch& search) {
  if (search.verdict == Verdict::kUniqueLineSolvable) return "fixes: none needed\n";
  std::string text;
  if (!search.fixes.empty() || search.complete) {
    text = "fixes: " + std::to_string(search.fixes.size()) + " (row, column, value; counted from 1)\n";
  }
  for (const Fix& fix : search.fixes) {
    std::string line;
    for (const Given& cell : fix.cells) {
      if (!line.empty()) line += ' ';
      line += std::to_string(cell.row + 1) + " " + std::to_string(cell.column + 1) + " " +
              (cell.filled ? "1" : "0");
    }
    text += line + "\n";
  }
  if (!search.complete) {
    text += search.stopped == UndecidedReason::kTooLarge
                ? "fixes: the puzzle is too large to search\n"
                : "fixes: the search did not end within the timeout\n";
  }
  return text;
}

}  // namespace velmaro::puzzle
