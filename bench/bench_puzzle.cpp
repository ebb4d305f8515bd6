// The puzzle check's speed goals: a 50 x 50 line-solvable puzzle in 2 ms, "forever" (webpbn #6574) and
// "9-Dom" (#8098) in 0.25 s each, a random 50 x 50 grid with several solutions in 0.5 s, suggest over
// all 255 thresholds of a 60 x 40 picture in about a second; and how the hardest puzzles end under a
// short timeout (undecided, and by how much the timeout was overrun).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

#include "puzzle/Check.h"
#include "puzzle/Suggest.h"
#include "tests/puzzle/PuzzleFiles.h"

namespace {

using namespace velmaro::puzzle;
using Clock = std::chrono::steady_clock;

const std::string kGlpk = "/usr/share/doc/glpk-utils/examples/pbn/";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(benchmark::State& state, const CheckResult& r, double worstMs) {
  state.counters["line_solves"] = static_cast<double>(r.difficulty.lineSolves);
  state.counters["probes"] = static_cast<double>(r.difficulty.probes);
  state.counters["search_nodes"] = static_cast<double>(r.difficulty.searchNodes);
  state.counters["worst_ms"] = worstMs;
  state.SetLabel(VerdictLine(r));
}

void CheckFile(benchmark::State& state, const std::string& file, Verdict expected) {
  const Clues clues = velmaro::test::ReadMathProgClues(kGlpk + file);
  CheckResult last;
  double worst = 0;
  for (auto _ : state) {
    last = Check(clues);
    worst = std::max(worst, Ms(last.elapsed));
  }
  if (last.verdict != expected) state.SkipWithError("wrong verdict");
  Report(state, last, worst);
}

// disney.dat is 50 x 50 and line-solvable.
void BM_LineSolvable50x50(benchmark::State& state) {
  CheckFile(state, "disney.dat", Verdict::kUniqueLineSolvable);
}
void BM_Forever25x25(benchmark::State& state) {
  CheckFile(state, "forever.dat", Verdict::kUniqueNeedsSearch);
}
void BM_NineDom19x19(benchmark::State& state) { CheckFile(state, "9dom.dat", Verdict::kUniqueNeedsSearch); }

Grid RandomGrid(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution filled(0.5);
  Grid grid(width, height);
  for (auto& cell : grid.cells) cell = filled(rng);
  return grid;
}

// Ten random grids in turn. With the grid (as the check command has it, the matrix is the first
// solution) or from the clues alone (the solver has to find both solutions).
void BM_Random50x50Several(benchmark::State& state) {
  const bool withGrid = state.range(0) != 0;
  std::vector<Grid> grids;
  for (unsigned seed = 1; seed <= 10; ++seed) grids.push_back(RandomGrid(50, 50, seed));
  std::size_t next = 0;
  CheckResult last;
  double worst = 0;
  for (auto _ : state) {
    const Grid& grid = grids[next++ % grids.size()];
    last = withGrid ? Check(grid) : Check(CluesOf(grid));
    worst = std::max(worst, Ms(last.elapsed));
    if (last.verdict != Verdict::kSeveral) state.SkipWithError("not several solutions");
  }
  Report(state, last, worst);
}

// A 60 x 40 grey picture like a small photo: a gradient, a dark disc, a light box, stripes and noise.
std::vector<int> Picture(int width, int height) {
  std::vector<int> grey(static_cast<std::size_t>(width) * height);
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 30.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 40.0 + 180.0 * x / (width - 1);
      const double dx = x - width * 0.35, dy = y - height * 0.5;
      if (dx * dx + dy * dy < height * height * 0.09) v -= 90;
      if (x > width * 0.6 && x < width * 0.85 && y > height * 0.2 && y < height * 0.7) v = 255 - v * 0.5;
      v += 30 * std::sin(y * 0.5) + noise(rng);
      grey[static_cast<std::size_t>(y) * width + x] = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    }
  }
  return grey;
}

void BM_Suggest60x40(benchmark::State& state) {
  const int width = 60, height = 40;
  const std::vector<int> grey = Picture(width, height);
  const GridMaker make = [&](int t) {
    Grid grid(width, height);
    for (std::size_t i = 0; i < grey.size(); ++i) grid.cells[i] = grey[i] <= t;
    return grid;
  };
  SuggestOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  Suggestion last;
  for (auto _ : state) last = Suggest(make, options);
  int distinct = 0, good = 0;
  for (const SuggestRow& row : last.rows) {
    distinct += row.sameAs == row.threshold;
    good += row.verdict == Verdict::kUniqueLineSolvable;
  }
  state.counters["distinct_matrices"] = distinct;
  state.counters["good_thresholds"] = good;
  state.counters["chosen"] = last.chosen;
  state.counters["threads"] = options.threads ? options.threads : std::thread::hardware_concurrency();
}

// The domino pattern of "9-Dom" on a larger square: 35 x 35 takes seconds to decide, growing fast.
Clues Domino(int n) {
  Clues clues{n, n, {}, {}};
  for (int i = 1; i <= n; ++i) {
    clues.rows.push_back(i == 1 ? Runs{3} : (i == n || i % 2 == 0) ? Runs{1} : Runs{3, 1});
    clues.columns.push_back(i == n ? Runs{3} : (i <= 2 || i % 2 == 0) ? Runs{1} : Runs{1, 3});
  }
  return clues;
}

// Under a timeout the check ends undecided; worst_overrun_ms is how far past the timeout it returned.
void TimeoutEnd(benchmark::State& state, const Clues& clues) {
  const auto timeout = std::chrono::milliseconds(state.range(0));
  CheckResult last;
  double overrun = 0;
  for (auto _ : state) {
    last = Check(clues, {timeout, false});
    overrun = std::max(overrun, Ms(last.elapsed - timeout));
    if (last.verdict != Verdict::kUndecided) state.SkipWithError("decided within the timeout");
  }
  Report(state, last, Ms(last.elapsed));
  state.counters["worst_overrun_ms"] = overrun;
}
void BM_TimeoutDomino35(benchmark::State& state) { TimeoutEnd(state, Domino(35)); }
void BM_TimeoutNineDom(benchmark::State& state) {
  TimeoutEnd(state, velmaro::test::ReadMathProgClues(kGlpk + "9dom.dat"));
}

// How the domino family grows when it is given the time (one run each).
void BM_DecideDomino(benchmark::State& state) {
  const Clues clues = Domino(static_cast<int>(state.range(0)));
  CheckResult last;
  for (auto _ : state) last = Check(clues, {std::chrono::seconds(60), false});
  Report(state, last, Ms(last.elapsed));
}

}  // namespace

BENCHMARK(BM_LineSolvable50x50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forever25x25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NineDom19x19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Random50x50Several)
    ->ArgName("grid")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_Suggest60x40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimeoutNineDom)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeoutDomino35)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecideDomino)->Arg(23)->Arg(27)->Arg(31)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
