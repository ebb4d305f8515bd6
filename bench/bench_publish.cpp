// Publishing a puzzle: a 50 x 50 sheet as PDF, SVG and PNG at 300 dpi, and every puzzle file format read
// and written at 250, 500 and 1000 cells a side (the time per cell shows that each is linear).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <random>

#include "puzzle/formats/PuzzleFile.h"
#include "sheet/SheetRenderer.h"

namespace velmaro::bench {
namespace {

puzzle::Grid Random(int side, unsigned seed) {
  puzzle::Grid grid(side, side);
  std::mt19937 rng(seed);
  for (auto& cell : grid.cells) cell = rng() % 2;
  return grid;
}

// A random 50 x 50 puzzle has up to 14 runs a line: at 5 mm it needs A3, as such puzzles are printed.
void BM_Sheet(benchmark::State& state) {
  const auto format = static_cast<sheet::SheetFormat>(state.range(0));
  const puzzle::Grid grid = Random(50, 5);
  const sheet::SheetContent content{puzzle::CluesOf(grid), {"Fifty", "Bench", "", ""}, {}, std::nullopt};
  const sheet::SheetSettings settings{sheet::FindPage("a3"), 5.0};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const sheet::SheetFiles files = sheet::RenderSheet(content, settings, format, 300);
    bytes = files.files.at(0).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(format == sheet::SheetFormat::kPdf   ? "pdf"
                 : format == sheet::SheetFormat::kSvg ? "svg"
                                                      : "png 300 dpi");
}
BENCHMARK(BM_Sheet)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

constexpr puzzle::PuzzleFormat kFormats[] = {puzzle::PuzzleFormat::kNon, puzzle::PuzzleFormat::kXml,
                                             puzzle::PuzzleFormat::kG, puzzle::PuzzleFormat::kSgt,
                                             puzzle::PuzzleFormat::kPbm};

void Label(benchmark::State& state, puzzle::PuzzleFormat format, int side) {
  state.SetLabel(std::string(puzzle::FormatName(format)) + " " + std::to_string(side) + "x" +
                 std::to_string(side));
  state.counters["ns/cell"] =
      benchmark::Counter(static_cast<double>(side) * side,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Write(benchmark::State& state) {
  const puzzle::PuzzleFormat format = kFormats[state.range(0)];
  const int side = static_cast<int>(state.range(1));
  const puzzle::Grid grid = Random(side, 7);
  const puzzle::Puzzle puzzle{puzzle::CluesOf(grid), grid, {"Bench", "", "", ""}};
  for (auto _ : state) benchmark::DoNotOptimize(puzzle::WritePuzzle(format, puzzle));
  Label(state, format, side);
}

void BM_Read(benchmark::State& state) {
  const puzzle::PuzzleFormat format = kFormats[state.range(0)];
  const int side = static_cast<int>(state.range(1));
  const puzzle::Grid grid = Random(side, 7);
  const std::string text = puzzle::WritePuzzle(format, {puzzle::CluesOf(grid), grid, {"Bench", "", "", ""}});
  for (auto _ : state) benchmark::DoNotOptimize(puzzle::ParsePuzzle(format, text));
  Label(state, format, side);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < 5; ++f)
    for (const int side : {250, 500, 1000}) b->Args({f, side});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Write)->Apply(Sizes);
BENCHMARK(BM_Read)->Apply(Sizes);

}  // namespace
}  // namespace velmaro::bench

int main(int argc, char** argv) {
  // Fonts need a GUI application; no display is needed.
  int qtArgc = 3;
  char name[] = "bench_publish", option[] = "-platform", platform[] = "offscreen";
  char* qtArgv[] = {name, option, platform, nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
