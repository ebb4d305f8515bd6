#include "puzzle/Repair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "core/Errors.h"
#include "core/Messages.h"
#include "puzzle/Deduction.h"
#include "puzzle/Fixes.h"
#include "puzzle/Parallel.h"
#include "puzzle/Propagation.h"
#include "system/Cores.h"

namespace velmaro::puzzle {

namespace {

// Past this many open cells the exact fixes cost more than greedy steps: each of their candidates needs a
// full check of its own.
constexpr std::int64_t kExactOpen = 64;
constexpr std::chrono::steady_clock::duration kExactSlice = std::chrono::milliseconds(1500);
// The best single changes whose pairs a step scores as well.
constexpr std::size_t kPairPool = 24;
// Cells scored at a time while the order of their earlier gains holds.
constexpr std::size_t kLazyBatch = 48;
// Candidates times cells up to which every candidate of a step is scored: a few milliseconds a step.
constexpr double kScoreAllWork = 4.0 * (1 << 20);
// How far (rows and columns) from an undone change the cell that may replace it and another is looked
// for: such a cell takes over the lines of the two, and the ones found lie within three of one of them.
constexpr int kReplaceReach = 3;
// Pairs of changes tried at a time before the best replacement among them is taken: a fixed number, so
// that the result does not depend on the number of threads.
constexpr std::size_t kReplaceBatch = 16;
// Line solving keeps one state per cell and its tables per thread: beyond this a repair's steps would
// take minutes each.
constexpr std::int64_t kMaxRepairCells = std::int64_t{1} << 20;

// Line solving of the current grid from nothing, with the line that settled each cell, in order.
struct Base {
  States states;
  std::vector<int> trail;
  std::vector<int> lines;
  std::int64_t open = -1;  // -1: the deadline passed first
};

// Line solving of a grid with a few cells changed, for one thread: the grid and its clues are kept and
// only the two lines of each changed cell are counted again. It starts from the current grid's own
// solving: every cell settled without reading a changed line, or a cell that such a reading settled,
// still follows from the new clues, so only the rest is solved again. Line solving reaches the same
// fixed point from any start that follows from the clues, so the counts are those from nothing.
class Scorer {
 public:
  Scorer(const Grid& grid, const Deadline& deadline)
      : grid_(grid), clues_(CluesOf(grid)), propagator_(clues_, deadline, counters_) {}

  // The current grid's own solving, for Reset.
  std::shared_ptr<const Base> Solve() {
    auto base = std::make_shared<Base>();
    base->states.assign(grid_.cells.size(), kUnknown);
    if (propagator_.Propagate(base->states, &base->trail, &base->lines) == Outcome::kOk)
      base->open = CountUnknown(base->states);
    return base;
  }
  void Reset(const Grid& grid, std::shared_ptr<const Base> base) {
    grid_ = grid;
    clues_ = CluesOf(grid);
    base_ = std::move(base);
  }
  // Reset to `grid` with a solving of this scorer's own, for work spread over grids rather than cells.
  std::int64_t Rebase(const Grid& grid) {
    Reset(grid, std::make_shared<Base>());
    std::shared_ptr<const Base> base = Solve();
    base_ = std::move(base);
    states_ = base_->states;
    return base_->open;
  }

  // The open cells after flipping `cells` (none: the grid as it is); -1 when the deadline passed first.
  std::int64_t OpenAfter(std::span<const int> cells) {
    if (base_->open < 0) return -1;
    if (cells.empty()) {
      states_ = base_->states;
      return base_->open;
    }
    for (const int cell : cells) Flip(cell);
    Restart(cells);
    const Outcome outcome = propagator_.Propagate(states_);
    for (const int cell : cells) Flip(cell);
    // The changed grid solves its own clues, so line solving never meets a contradiction.
    return outcome == Outcome::kOk ? CountUnknown(states_) : -1;
  }
  // The states of the last OpenAfter or Rebase.
  const States& LastStates() const { return states_; }

 private:
  void Flip(int cell) {
    const int w = grid_.width;
    const int y = cell / w;
    const int x = cell % w;
    grid_.cells[cell] ^= 1;
    clues_.rows[y] = RunsOf(grid_.cells.data() + static_cast<std::size_t>(y) * w, w, 1);
    clues_.columns[x] = RunsOf(grid_.cells.data() + x, grid_.height, w);
  }

  // The base states less every cell that a changed line settled or that a line settled after one of its
  // cells was such a cell; the changed lines and those holding a cell made open again are queued. Any
  // other line holds what it held at the base's fixed point, so solving it again would add nothing.
  void Restart(std::span<const int> cells) {
    const int w = grid_.width;
    const int h = grid_.height;
    changedLine_.assign(static_cast<std::size_t>(h + w), 0);
    reopened_.assign(static_cast<std::size_t>(h + w), 0);
    for (const int cell : cells) {
      changedLine_[cell / w] = 1;
      changedLine_[h + cell % w] = 1;
    }
    states_ = base_->states;
    const std::vector<int>& trail = base_->trail;
    const std::vector<int>& lines = base_->lines;
    bool reopen = false;
    for (std::size_t i = 0; i < trail.size(); ++i) {
      const int line = lines[i];
      // One solving of a line settles a run of entries; whether it read a doubtful cell is decided at
      // its first, before its own cells count.
      if (i == 0 || line != lines[i - 1]) reopen = changedLine_[line] || reopened_[line] > 0;
      if (!reopen) continue;
      const int cell = trail[i];
      states_[cell] = kUnknown;
      ++reopened_[cell / w];
      ++reopened_[h + cell % w];
    }
    for (int line = 0; line < h + w; ++line)
      if (changedLine_[line] || reopened_[line]) propagator_.Queue(line);
  }

  Grid grid_;
  Clues clues_;
  Counters counters_;
  Propagator propagator_;
  std::shared_ptr<const Base> base_;
  States states_;
  std::vector<std::uint8_t> changedLine_;
  std::vector<int> reopened_;  // per line, its cells made open again
};

// One scorer per thread, all on the same grid.
class Scorers {
 public:
  Scorers(const Grid& grid, const Deadline& deadline, unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) scorers_.push_back(std::make_unique<Scorer>(grid, deadline));
    Reset(grid);
  }
  void Reset(const Grid& grid) {
    scorers_[0]->Reset(grid, std::make_shared<Base>());
    const std::shared_ptr<const Base> base = scorers_[0]->Solve();
    for (auto& scorer : scorers_) scorer->Reset(grid, base);
  }
  Scorer& operator[](unsigned worker) { return *scorers_[worker]; }
  unsigned Threads() const { return static_cast<unsigned>(scorers_.size()); }

 private:
  std::vector<std::unique_ptr<Scorer>> scorers_;
};

// Cells on a row or a column that holds an open cell, nearest to the open cells first: a change
// elsewhere alters only lines that line solving settles already.
std::vector<int> Candidates(const States& states, int width, int height) {
  std::vector<std::uint8_t> openRow(static_cast<std::size_t>(height), 0);
  std::vector<std::uint8_t> openColumn(static_cast<std::size_t>(width), 0);
  for (std::size_t cell = 0; cell < states.size(); ++cell) {
    if (states[cell] != kUnknown) continue;
    openRow[cell / width] = 1;
    openColumn[cell % width] = 1;
  }
  std::vector<int> cells;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (openRow[y] || openColumn[x]) cells.push_back(y * width + x);
  return cells;
}

// Every cell, those on the lines of open cells first, then by place.
std::vector<int> MapOrder(const States& states, int width, int height) {
  std::vector<int> order = Candidates(states, width, height);
  std::vector<std::uint8_t> taken(states.size(), 0);
  for (const int cell : order) taken[cell] = 1;
  for (std::size_t cell = 0; cell < states.size(); ++cell)
    if (!taken[cell]) order.push_back(static_cast<int>(cell));
  return order;
}

unsigned ThreadsFor(unsigned asked) { return std::max(asked ? asked : UsableCores(), 1u); }

// Threads for scoring `count` candidates of a grid of `cells`: a thread started costs about as much as
// scoring a few thousand cells, so a small batch runs on fewer.
unsigned ThreadsWorth(std::size_t count, std::size_t cells, unsigned threads) {
  constexpr std::size_t kWorkPerThread = std::size_t{1} << 16;
  const std::size_t worth = count * cells / kWorkPerThread + 1;
  return static_cast<unsigned>(std::min<std::size_t>(threads, worth));
}

Given GivenOf(const Grid& grid, int cell) {
  return Given{cell / grid.width, cell % grid.width, grid.cells[cell] != 0};
}

struct Step {
  std::vector<int> cells;
  std::int64_t openAfter = 0;
};

// A good grid reached greedily often holds two changes that one cell beside them does as well: the
// greedy order chose each for the open cells it took away then, not for the whole. Such pairs are
// replaced, the pairs whose undoing leaves the fewest cells open tried first, until none is left. The
// new cell becomes the last step.
void Tighten(const Grid& input, Grid& current, const RepairCosts& costs, Scorers& scorers,
             const Deadline& deadline, unsigned threads, std::vector<Step>& steps) {
  const int w = input.width;
  const int h = input.height;
  // Pairs that no cell replaced are not tried again: a replacement elsewhere seldom opens a way for
  // them, and trying every pair again after each one would cost most of the repair's time.
  std::set<std::pair<int, int>> failed;
  while (!deadline.Passed()) {
    std::vector<int> changed;
    for (const Step& step : steps) changed.insert(changed.end(), step.cells.begin(), step.cells.end());
    std::sort(changed.begin(), changed.end());
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t a = 0; a < changed.size(); ++a)
      for (std::size_t b = a + 1; b < changed.size(); ++b)
        if (!failed.contains({changed[a], changed[b]})) pairs.emplace_back(changed[a], changed[b]);
    if (pairs.empty()) break;
    std::vector<std::int64_t> undone(pairs.size(), -1);
    ForEachIndex(
        pairs.size(), threads, [&] { return deadline.Passed(); },
        [&](std::size_t i, unsigned worker) {
          const int cells[2] = {pairs[i].first, pairs[i].second};
          undone[i] = scorers[worker].OpenAfter(cells);
        });
    if (deadline.Passed()) break;
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return undone[a] < undone[b]; });

    // Per pair: the cost of the cheapest cell that replaces it (-1: the pair can simply go), or none.
    constexpr std::int64_t kNone = -2;
    std::size_t chosen = pairs.size();
    int chosenCell = -1;
    std::int64_t chosenCost = 0;
    for (std::size_t from = 0; from < order.size() && chosen == pairs.size() && !deadline.Passed();
         from += kReplaceBatch) {
      const std::size_t count = std::min(kReplaceBatch, order.size() - from);
      std::vector<int> cell(count, -1);
      std::vector<std::int64_t> cost(count, kNone);
      ForEachIndex(
          count, threads, [&] { return deadline.Passed(); },
          [&](std::size_t i, unsigned worker) {
            const auto [a, b] = pairs[order[from + i]];
            Grid without = current;
            without.cells[a] ^= 1;
            without.cells[b] ^= 1;
            Scorer& scorer = scorers[worker];
            const std::int64_t open = scorer.Rebase(without);
            if (open == 0) {
              cost[i] = -1;
              return;
            }
            if (open < 0) return;
            // The cells near either on a line that holds an open cell, in place order, each changed at
            // most once.
            const States& states = scorer.LastStates();
            std::vector<std::uint8_t> openLine(static_cast<std::size_t>(w + h), 0);
            for (std::size_t c = 0; c < states.size(); ++c)
              if (states[c] == kUnknown) openLine[c / w] = openLine[h + c % w] = 1;
            std::vector<int> near;
            for (const int m : {a, b})
              for (int y = std::max(0, m / w - kReplaceReach); y <= std::min(h - 1, m / w + kReplaceReach);
                   ++y)
                for (int x = std::max(0, m % w - kReplaceReach); x <= std::min(w - 1, m % w + kReplaceReach);
                     ++x)
                  if (openLine[y] || openLine[h + x]) near.push_back(y * w + x);
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            for (const int c : near) {
              if (c == a || c == b || current.cells[c] != input.cells[c] || deadline.Passed()) continue;
              if (cost[i] != kNone && costs.Of(c) >= cost[i]) continue;
              if (scorer.OpenAfter(std::span(&c, 1)) == 0) {
                cell[i] = c;
                cost[i] = costs.Of(c);
              }
            }
          });
      if (deadline.Passed()) break;
      for (std::size_t i = 0; i < count; ++i) {
        if (cost[i] == kNone) {
          failed.insert(pairs[order[from + i]]);
          continue;
        }
        if (chosen == pairs.size() || cost[i] < chosenCost) {
          chosen = order[from + i];
          chosenCell = cell[i];
          chosenCost = cost[i];
        }
      }
    }
    if (chosen == pairs.size()) break;
    const auto [a, b] = pairs[chosen];
    for (Step& step : steps) std::erase_if(step.cells, [&](int c) { return c == a || c == b; });
    std::erase_if(steps, [](const Step& step) { return step.cells.empty(); });
    current.cells[a] ^= 1;
    current.cells[b] ^= 1;
    if (chosenCell >= 0) {
      current.cells[chosenCell] ^= 1;
      steps.push_back({{chosenCell}, 0});
    }
    if (!steps.empty()) steps.back().openAfter = 0;
    scorers.Reset(current);
  }
  // The scorers may hold other grids now; the caller's next use starts from the current one.
  scorers.Reset(current);
}

}  // namespace

int RepairCosts::Of(std::size_t cell) const {
  return greys.empty() ? 1 : std::abs(static_cast<int>(greys[cell]) - threshold);
}

std::int64_t OpenCells(const Grid& grid) {
  if (static_cast<std::int64_t>(grid.cells.size()) > kMaxRepairCells) return -1;
  const Deadline deadline(std::chrono::hours(24));
  Scorers scorer(grid, deadline, 1);
  return scorer[0].OpenAfter({});
}

RepairResult Repair(const Grid& grid, const RepairCosts& costs, const RepairOptions& options,
                    const RepairProgressFn& progress) {
  const auto started = std::chrono::steady_clock::now();
  if (!costs.greys.empty() && costs.greys.size() != grid.cells.size()) {
    Throw(MessageId::kRepairPictureSize, {costs.greys.size(), grid.cells.size()});
  }
  const Deadline deadline(options.timeout, options.cancel);
  RepairResult result;
  result.grid = grid;
  result.pictureCosts = !costs.greys.empty();
  auto finish = [&] {
    result.changes.clear();
    result.cost = 0;
    for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
      if (result.grid.cells[cell] == grid.cells[cell]) continue;
      result.changes.push_back(GivenOf(result.grid, static_cast<int>(cell)));
      result.cost += costs.Of(cell);
    }
    result.elapsed = std::chrono::steady_clock::now() - started;
    return result;
  };
  if (static_cast<std::int64_t>(grid.cells.size()) > kMaxRepairCells || grid.cells.empty()) {
    result.stop = RepairStop::kTooLarge;
    result.undecidedReason = UndecidedReason::kTooLarge;
    return finish();
  }

  const unsigned threads = ThreadsFor(options.threads);
  Scorers scorers(grid, deadline, threads);
  Grid& current = result.grid;
  std::vector<Step> steps;
  std::vector<std::uint8_t> changed(grid.cells.size(), 0);
  // Per cell, the open cells its change took away when last scored.
  std::vector<std::int64_t> gain(grid.cells.size(), 0);
  std::vector<std::uint8_t> scored(grid.cells.size(), 0);
  auto changes = [&] { return static_cast<int>(std::count(changed.begin(), changed.end(), 1)); };
  auto stopForTime = [&] {
    result.stop = deadline.Cancelled() ? RepairStop::kCancelled : RepairStop::kTimeout;
  };
  auto apply = [&](const std::vector<int>& cells) {
    for (const int cell : cells) {
      current.cells[cell] ^= 1;
      changed[cell] ^= 1;
    }
    scorers.Reset(current);
  };
  auto tell = [&](std::int64_t open) {
    result.openAlong.push_back(open);
    if (progress) progress({open, changes()});
  };

  std::int64_t open = scorers[0].OpenAfter({});
  States states = scorers[0].LastStates();
  if (open < 0) stopForTime();
  if (open >= 0) tell(open);
  bool exactTried = false;  // on the current grid
  while (open > 0) {
    if (deadline.Passed()) {
      stopForTime();
      break;
    }
    if (changes() >= options.maxChanges) {
      result.stop = RepairStop::kMaxChanges;
      break;
    }

    // The candidates' scores, in parallel; the best by open cells, then cost, then place (the same
    // choice on any number of threads). A change helps less once others are made, seldom more: so the
    // cells are scored again in the order of what they gained when last scored, and the scoring stops
    // once the best gain counted now is at least what any cell not yet counted gained before. Where no
    // cell helps, every cell is counted again before the steps end.
    std::vector<int> candidates = Candidates(states, grid.width, grid.height);
    std::erase_if(candidates, [&](int cell) { return changed[cell] != 0; });
    const auto before = [&](int a, int b) {
      return std::tuple(!scored[a], gain[a], -costs.Of(a), -a) >
             std::tuple(!scored[b], gain[b], -costs.Of(b), -b);
    };
    std::sort(candidates.begin(), candidates.end(), before);
    // Where scoring them all costs little, the order is not trusted.
    const bool scoreAll = static_cast<double>(candidates.size()) * grid.cells.size() <= kScoreAllWork;
    std::vector<std::int64_t> score(candidates.size(), -1);
    std::size_t best = candidates.size();
    const auto better = [&](std::size_t i, std::size_t j) {
      return std::tuple(score[i], costs.Of(candidates[i]), candidates[i]) <
             std::tuple(score[j], costs.Of(candidates[j]), candidates[j]);
    };
    for (std::size_t next = 0; next < candidates.size();) {
      std::size_t end = std::min(candidates.size(), next + kLazyBatch);
      while (end < candidates.size() && !scored[candidates[end]]) ++end;
      ForEachIndex(
          end - next, ThreadsWorth(end - next, grid.cells.size(), threads), [&] { return deadline.Passed(); },
          [&](std::size_t i, unsigned worker) {
            const int cell = candidates[next + i];
            score[next + i] = scorers[worker].OpenAfter(std::span(&cell, 1));
          });
      if (deadline.Passed()) break;
      for (; next < end; ++next) {
        if (score[next] < 0) continue;
        gain[candidates[next]] = open - score[next];
        scored[candidates[next]] = 1;
        if (best == candidates.size() || better(next, best)) best = next;
      }
      if (next < candidates.size() && best < candidates.size() && score[best] < open &&
          open - score[best] >= gain[candidates[next]] && !scoreAll)
        break;
    }
    if (deadline.Passed()) {
      stopForTime();
      break;
    }
    const std::int64_t bestOpen = best < candidates.size() ? score[best] : open;

    std::vector<int> step;
    std::int64_t after = bestOpen;
    if (bestOpen != 0 && changes() + 2 <= options.maxChanges) {
      // Pairs of the best single changes: two cells that finish the puzzle beat greedy steps that may
      // need more, and where no single change helps (thin strokes) a pair often still does.
      std::vector<std::size_t> top;
      for (std::size_t i = 0; i < candidates.size(); ++i)
        if (score[i] >= 0) top.push_back(i);
      const auto rank = [&](std::size_t i) {
        return std::tuple(score[i], costs.Of(candidates[i]), candidates[i]);
      };
      const std::size_t keep = std::min<std::size_t>(top.size(), kPairPool);
      std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(keep), top.end(),
                        [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
      top.resize(keep);
      std::vector<std::pair<std::size_t, std::size_t>> pairs;
      for (std::size_t a = 0; a < top.size(); ++a)
        for (std::size_t b = a + 1; b < top.size(); ++b) pairs.emplace_back(top[a], top[b]);
      std::vector<std::int64_t> pairScore(pairs.size(), -1);
      ForEachIndex(
          pairs.size(), threads, [&] { return deadline.Passed(); },
          [&](std::size_t i, unsigned worker) {
            const int cells[2] = {candidates[pairs[i].first], candidates[pairs[i].second]};
            pairScore[i] = scorers[worker].OpenAfter(cells);
          });
      std::size_t bestPair = pairs.size();
      auto pairCost = [&](std::size_t i) {
        return costs.Of(candidates[pairs[i].first]) + costs.Of(candidates[pairs[i].second]);
      };
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairScore[i] < 0) continue;
        if (bestPair == pairs.size() ||
            std::tuple(pairScore[i], pairCost(i)) < std::tuple(pairScore[bestPair], pairCost(bestPair)))
          bestPair = i;
      }
      // A pair is taken where it finishes the puzzle, or where no single change helps.
      if (bestPair < pairs.size() &&
          (pairScore[bestPair] == 0 || (bestOpen >= open && pairScore[bestPair] < open))) {
        step = {candidates[pairs[bestPair].first], candidates[pairs[bestPair].second]};
        after = pairScore[bestPair];
      }
    }
    if (step.empty() && bestOpen >= open && !exactTried && changes() + 2 <= options.maxChanges &&
        open <= kExactOpen) {
      // Where no single change nor a pair of the best ones helps, the exact search of one- and two-cell
      // fixes, on a slice of the time left: it checks every candidate fully, which pays only with few
      // cells open.
      exactTried = true;
      FixOptions exact;
      exact.max = -1;
      exact.cancel = options.cancel;
      exact.threads = threads;
      exact.timeout = std::clamp<std::chrono::steady_clock::duration>(
          (deadline.End() - std::chrono::steady_clock::now()) / 8,
          std::chrono::steady_clock::duration::zero(), kExactSlice);
      const FixSearch search = FindFixes(current, exact);
      const Fix* chosen = nullptr;
      std::int64_t chosenCost = 0;
      for (const Fix& fix : search.fixes) {
        std::int64_t fixCost = 0;
        bool fresh = true;
        for (const Given& cell : fix.cells) {
          const std::size_t index = static_cast<std::size_t>(cell.row) * grid.width + cell.column;
          fixCost += costs.Of(index);
          fresh = fresh && !changed[index];
        }
        if (!fresh) continue;
        if (!chosen || std::pair(fix.cells.size(), fixCost) < std::pair(chosen->cells.size(), chosenCost)) {
          chosen = &fix;
          chosenCost = fixCost;
        }
      }
      if (chosen) {
        for (const Given& cell : chosen->cells) step.push_back(cell.row * grid.width + cell.column);
        after = 0;
      }
    }
    if (step.empty()) {
      // No change of one or two cells helps any more: the steps end here.
      if (best == candidates.size() || bestOpen >= open) break;
      step = {candidates[best]};
    }
    if (changes() + static_cast<int>(step.size()) > options.maxChanges) {
      result.stop = RepairStop::kMaxChanges;
      break;
    }
    apply(step);
    steps.push_back({step, after});
    open = after;
    exactTried = false;

    // Earlier steps the new one makes unnecessary are taken back, the one whose undoing leaves the
    // fewest open cells first.
    for (bool undone = true; undone && steps.size() > 1 && !deadline.Passed();) {
      undone = false;
      std::vector<std::int64_t> without(steps.size() - 1, -1);
      ForEachIndex(
          without.size(), threads, [&] { return deadline.Passed(); },
          [&](std::size_t i, unsigned worker) { without[i] = scorers[worker].OpenAfter(steps[i].cells); });
      std::size_t drop = without.size();
      for (std::size_t i = 0; i < without.size(); ++i) {
        if (without[i] < 0 || without[i] > open) continue;
        if (drop == without.size() || without[i] < without[drop]) drop = i;
      }
      if (drop < without.size()) {
        apply(steps[drop].cells);
        open = without[drop];
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(drop));
        undone = true;
      }
    }
    if (open > 0 && !deadline.Passed()) {
      open = scorers[0].OpenAfter({});
      states = scorers[0].LastStates();
    }
    if (open < 0) {
      stopForTime();
      break;
    }
    tell(open);
  }

  if (open == 0) {
    Tighten(grid, current, costs, scorers, deadline, threads, steps);
    // The grid stays good; but a cancel also ends the check below, which must then say why.
    if (deadline.Passed()) stopForTime();
  }

  // Each step's open cells as the steps now stand; the full check proves the end.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Grid partial = grid;
    for (std::size_t j = 0; j <= i; ++j)
      for (const int cell : steps[j].cells) partial.cells[cell] ^= 1;
    if (i + 1 < steps.size() && !deadline.Passed()) {
      scorers.Reset(partial);
      steps[i].openAfter = scorers[0].OpenAfter({});
    }
    RepairStep out;
    for (const int cell : steps[i].cells) out.cells.push_back(GivenOf(partial, cell));
    std::sort(out.cells.begin(), out.cells.end(), [](const Given& a, const Given& b) {
      return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    out.openAfter = steps[i].openAfter;
    result.steps.push_back(std::move(out));
  }
  CheckOptions check;
  check.cancel = options.cancel;
  // The verdict of the best grid is wanted even when the repair's own time ran out.
  check.timeout = std::max<std::chrono::steady_clock::duration>(
      deadline.End() - std::chrono::steady_clock::now(), std::chrono::seconds(2));
  const CheckResult proof = Check(current, check);
  result.verdict = proof.verdict;
  result.undecidedReason = proof.undecidedReason;
  return finish();
}

OpenMap OpenCellsMap(const Grid& grid, const MapOptions& options, const MapCellFn& onCell) {
  const Deadline deadline(options.timeout, options.cancel);
  OpenMap map;
  map.open.assign(grid.cells.size(), kNotScored);
  if (grid.cells.empty() || static_cast<std::int64_t>(grid.cells.size()) > kMaxRepairCells) return map;
  const unsigned threads = ThreadsFor(options.threads);
  Scorers scorers(grid, deadline, threads);
  map.openNow = scorers[0].OpenAfter({});
  if (map.openNow < 0) return map;
  const std::vector<int> order = MapOrder(scorers[0].LastStates(), grid.width, grid.height);
  std::mutex mutex;
  ForEachIndex(
      order.size(), threads, [&] { return deadline.Passed(); },
      [&](std::size_t i, unsigned worker) {
        const int cell = order[i];
        const std::int64_t open = scorers[worker].OpenAfter(std::span(&cell, 1));
        if (open < 0) return;
        map.open[cell] = static_cast<std::int32_t>(open);
        if (onCell) {
          const std::lock_guard lock(mutex);
          onCell(cell, map.open[cell]);
        }
      });
  map.complete =
      std::none_of(map.open.begin(), map.open.end(), [](std::int32_t v) { return v == kNotScored; });
  return map;
}

std::string FormatChanges(const std::vector<Given>& changes) { return FormatGivens(changes); }

std::string FormatRepairSummary(const RepairResult& result) {
  std::string along;
  for (const std::int64_t open : result.openAlong) {
    if (!along.empty()) along += " -> ";
    along += std::to_string(open);
  }
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%.1f", result.MeanCost());
  if (!result.pictureCosts) std::snprintf(numbers, sizeof numbers, "-");
  std::string line = "changed " + std::to_string(result.changes.size()) +
                     (result.changes.size() == 1 ? " cell" : " cells") + ", mean visual cost " + numbers +
                     ", open cells " + (along.empty() ? "?" : along);
  std::snprintf(numbers, sizeof numbers, ", %.2f s\n", std::chrono::duration<double>(result.elapsed).count());
  return line + numbers;
}

std::string_view RepairStopText(RepairStop stop) {
  switch (stop) {
    case RepairStop::kNone:
      return "no change of one or two cells helps any more";
    case RepairStop::kTimeout:
      return "the timeout ended it";
    case RepairStop::kCancelled:
      return "cancelled";
    case RepairStop::kMaxChanges:
      return "the most changes allowed are made";
    case RepairStop::kTooLarge:
      return "too large to repair";
  }
  return "";
}

std::string GivensComparison(const RepairResult& result, const CheckResult& givens) {
  if (!givens.givensFound) return "givens instead: none found within their timeout\n";
  const std::size_t count = givens.givens.size();
  std::string text = "givens instead: " + std::to_string(count) + (count == 1 ? " cell" : " cells");
  if (!result.Good()) return text + "\n";
  const std::size_t changes = result.changes.size();
  return text + (changes < count    ? "; the changes need fewer\n"
                 : changes == count ? "; as many as the changes\n"
                                    : "; fewer than the changes\n");
}

}  // namespace velmaro::puzzle
