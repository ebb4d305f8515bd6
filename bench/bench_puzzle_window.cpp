// The puzzle window's speed and size goals: an edit's new verdict on a 50 x 50 line-solvable puzzle within
// 30 ms, on "forever" and "9-Dom" within 150 ms; a repaint of a 100 x 100 grid within 8 ms at any zoom; the
// matrix of the 4000 x 3000 benchmark photo open within 1 s, scrolled and zoomed smoothly, in at most 3
// bytes a cell; --fixes on a 30 x 30 picture puzzle with two solutions: one-cell fixes within 1 s, two-cell
// fixes within 10 s; in solving mode a click's clues and repaint on 50 x 50 and 100 x 100 within 16 ms;
// "Стоп" and closing during "Подобрать порог" on the photo within 100 ms.
//   bench_puzzle_window [benchmark flags] [--photo=PATH]   (PATH: the 24-bit bitmap of the benchmark photo)
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include "bench/BenchSupport.h"
#include "files/PictureFiles.h"
#include "imaging/Resample.h"
#include "puzzle/Fixes.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/PuzzleWindow.h"
#include "widgets/Application.h"

namespace {

using namespace velmaro;
using Clock = std::chrono::steady_clock;

std::string photoPath = bench::DefaultPhoto("photo-4000x3000.bmp");
const std::string kGlpk = "/usr/share/doc/glpk-utils/examples/pbn/";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory once the allocator has given back what is free (a worker's arena keeps it otherwise).
long ResidentKb() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

bool Pump(const std::function<bool()>& done, double seconds = 60) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

std::unique_ptr<ui::PuzzleWindow> OpenWindow(puzzle::Grid grid) {
  auto window = std::make_unique<ui::PuzzleWindow>(std::move(grid), ui::PuzzleHost{});
  window->show();
  QCoreApplication::processEvents();
  return window;
}

puzzle::Grid SolutionOf(const std::string& file) {
  return puzzle::Check(test::ReadMathProgClues(kGlpk + file), {std::chrono::seconds(60)}).solution;
}

// From an edit to its verdict on screen: each iteration undoes or redoes one cell in the middle.
void EditToVerdict(benchmark::State& state, const std::string& file) {
  const puzzle::Grid grid = SolutionOf(file);
  auto window = OpenWindow(grid);
  Pump([&] { return !window->Working(); });
  window->Model().SetCells(
      {{grid.height / 2, grid.width / 2, !grid.Filled(grid.height / 2, grid.width / 2)}});
  window->Undo();
  bool undo = false;
  double worst = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    undo ? window->Undo() : window->Redo();
    undo = !undo;
    if (!Pump([&] { return !window->Working(); })) state.SkipWithError("no verdict");
    const double s = Seconds(Clock::now() - start);
    worst = std::max(worst, s);
    state.SetIterationTime(s);
  }
  state.counters["worst_ms"] = worst * 1000;
  state.SetLabel(window->verdictLabel->text().toStdString());
}
void BM_EditVerdictDisney50x50(benchmark::State& state) { EditToVerdict(state, "disney.dat"); }
void BM_EditVerdictForever(benchmark::State& state) { EditToVerdict(state, "forever.dat"); }
void BM_EditVerdictNineDom(benchmark::State& state) { EditToVerdict(state, "9dom.dat"); }

// "disney" four times over: a 100 x 100 picture with several solutions, whose cells are marked.
puzzle::Grid Tiled(const puzzle::Grid& tile) {
  puzzle::Grid grid(tile.width * 2, tile.height * 2);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) grid.Set(y, x, tile.Filled(y % tile.height, x % tile.width));
  return grid;
}

// One repaint of a 1000 x 800 view of a 100 x 100 grid, at a cell size of range(0) / 4 pixels, scrolled
// to the middle.
void BM_Repaint100x100(benchmark::State& state) {
  auto window = OpenWindow(Tiled(SolutionOf("disney.dat")));
  Pump([&] { return !window->Working(); });
  ui::GridView* view = window->View();
  view->resize(1000, 800);
  view->SetCellSize(state.range(0) / 4.0);
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  QImage image(view->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    view->PaintArea(painter, image.rect());
  }
  state.counters["marked"] = window->Model().HasMarks();
  state.counters["cell_px"] = view->CellSize();
}

const Bitmap& Photo() {
  static const Bitmap photo = OpenPictureFile(photoPath, false);
  return photo;
}

// The photo's matrix from the main window's text to the window on screen, drawn once; the bytes the window
// holds a cell once its first check has ended.
void BM_OpenPhotoMatrix(benchmark::State& state) {
  MatrixText text;
  text.SetText(puzzle::MatrixTextOf(puzzle::PictureGrids(Photo())(127)));
  const double cells = static_cast<double>(Photo().Width()) * Photo().Height();
  double bytesPerCell = 0, peakPerCell = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    const auto start = Clock::now();
    auto window = OpenWindow(puzzle::MatrixGrid(text));
    window->View()->viewport()->grab();
    state.SetIterationTime(Seconds(Clock::now() - start));
    state.PauseTiming();
    peakPerCell = std::max(peakPerCell, (ResidentKb() - before) * 1024.0 / cells);
    Pump([&] { return !window->Working(); }, 30);
    bytesPerCell = (ResidentKb() - before) * 1024.0 / cells;
    state.SetLabel(window->verdictLabel->text().toStdString());
    window.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
  state.counters["while_checking"] = peakPerCell;
}

// Closing the window on the photo's matrix while its check runs: the check must end for the window to go.
void BM_ClosePhotoWhileChecking(benchmark::State& state) {
  const puzzle::Grid grid = puzzle::PictureGrids(Photo())(127);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = OpenWindow(grid);
    Pump([] { return false; }, 0.3);
    state.ResumeTiming();
    window.reset();
  }
}

// The process's threads but Qt's pooled ones, which linger idle for half a minute.
int ProcessThreads() {
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    threads += name != "Thread (pooled)";
  }
  return threads;
}

// "Подобрать порог" on the photo itself ("Продолжить"), range(1) seconds in (making the thresholds'
// matrices, or checking them): "Стоп" (range(0) 0) or closing the window (1), timed until the window has
// answered, and then until the search's threads are gone (what a window that waited for them would take to
// answer).
void BM_StopPhotoThresholds(benchmark::State& state) {
  const bool close = state.range(0) == 1;
  double windDown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui::PuzzleHost host;
    host.picture = [] { return std::optional<Bitmap>(Photo()); };
    auto window = std::make_unique<ui::PuzzleWindow>(puzzle::Grid::FromRows({"10", "01"}), host);
    window->show();
    Pump([&] { return !window->Working(); });
    const int idle = ProcessThreads();
    window->SetSuggestCellLimit(std::numeric_limits<std::size_t>::max());
    window->SuggestThreshold();
    Pump([] { return false; }, static_cast<double>(state.range(1)));
    state.ResumeTiming();
    const auto start = Clock::now();
    if (close)
      window.reset();
    else
      window->thresholdStop->click();
    state.SetIterationTime(Seconds(Clock::now() - start));
    state.PauseTiming();
    if (!close && window->Suggesting()) state.SkipWithError("Стоп did not answer");
    while (ProcessThreads() > idle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    windDown = std::max(windDown, Seconds(Clock::now() - start));
    window.reset();
    state.ResumeTiming();
  }
  state.counters["wind_down_ms"] = windDown * 1000;
}

// Repaints of the photo's matrix in the window: fitted, and at 2 / 16 pixels a cell scrolled to the middle.
void BM_ScrollPhotoMatrix(benchmark::State& state) {
  auto window = OpenWindow(puzzle::PictureGrids(Photo())(127));
  ui::GridView* view = window->View();
  view->resize(1000, 800);
  if (state.range(0) == 0)
    view->FitToWindow();
  else
    view->SetCellSize(static_cast<double>(state.range(0)));
  QScrollBar* bars[] = {view->horizontalScrollBar(), view->verticalScrollBar()};
  QImage image(view->viewport()->size(), QImage::Format_RGB32);
  int step = 0;
  for (auto _ : state) {
    // Every repaint at another place, as a drag of the scroll bar gives.
    for (QScrollBar* bar : bars) bar->setValue(bar->maximum() / 2 + (step % 20) * bar->singleStep());
    ++step;
    QPainter painter(&image);
    view->PaintArea(painter, image.rect());
  }
  state.counters["cell_px"] = view->CellSize();
}

// The public sample files beside the project.
std::string SampleFile(const std::string& relative) {
  const std::filesystem::path beside =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "testdata" / relative;
  return std::filesystem::exists(beside) ? beside.string() : "/work/shared/testdata/" + relative;
}

// A 30 x 30 puzzle from the kart picture at the threshold nearest 127 where it has two solutions.
puzzle::Grid KartPuzzle() {
  const Bitmap kart = OpenPictureFile(SampleFile("jpeg/vgl_6434_0018a.bmp"), false);
  Bitmap small(38, 32);
  for (int y = 0; y < small.Height(); ++y)
    imaging::ReduceRow(kart, small, y, imaging::ReductionStep(38, kart.Width()), 3);
  const puzzle::GridMaker make = puzzle::PictureGrids(small);
  for (int d = 0; d < 128; ++d) {
    for (const int t : {127 - d, 127 + d}) {
      const puzzle::Grid whole = make(t);
      puzzle::Grid grid(30, 30);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) grid.Set(y, x, whole.Filled(y, x + 4));
      if (puzzle::Check(grid).verdict == puzzle::Verdict::kSeveral) return grid;
    }
  }
  throw std::runtime_error("no threshold gives two solutions");
}

void BM_Fixes30x30(benchmark::State& state) {
  static const puzzle::Grid grid = KartPuzzle();
  puzzle::FixOptions options;
  options.maxCells = static_cast<int>(state.range(0));
  options.threads = static_cast<unsigned>(state.range(1));
  options.timeout = std::chrono::seconds(60);
  options.max = 1000;
  puzzle::FixSearch last;
  for (auto _ : state) last = puzzle::FindFixes(grid, options);
  int ones = 0, twos = 0;
  for (const puzzle::Fix& fix : last.fixes) (fix.cells.size() == 1 ? ones : twos)++;
  state.counters["one_cell_fixes"] = ones;
  state.counters["two_cell_fixes"] = twos;
  state.counters["threads"] = options.threads ? options.threads : std::thread::hardware_concurrency();
  if (!last.complete) state.SkipWithError("search did not end");
}

// The same answer without the search's pruning: every cell and every pair of cells changed and line
// solved, on range(0) threads (0: all cores). The baseline of BM_Fixes30x30.
void BM_Fixes30x30Exhaustive(benchmark::State& state) {
  static const puzzle::Grid grid = KartPuzzle();
  const int n = static_cast<int>(grid.cells.size());
  unsigned threads = static_cast<unsigned>(state.range(0));
  if (threads == 0) threads = std::thread::hardware_concurrency();
  std::atomic<int> found{0};
  auto good = [&](int a, int b) {
    puzzle::Grid changed = grid;
    changed.cells[a] ^= 1;
    if (b >= 0) changed.cells[b] ^= 1;
    return puzzle::SolveByLines(puzzle::CluesOf(changed)).complete;
  };
  for (auto _ : state) {
    std::vector<std::uint8_t> single(static_cast<std::size_t>(n), 0);
    found = 0;
    std::atomic<int> next{0};
    auto run = [&](bool pairs) {
      for (int a; (a = next.fetch_add(1)) < n;) {
        if (!pairs) {
          single[a] = good(a, -1);
          found += single[a];
          continue;
        }
        for (int b = a + 1; b < n; ++b)
          if (!single[a] && !single[b] && good(a, b)) ++found;
      }
    };
    for (const bool pairs : {false, true}) {
      next = 0;
      std::vector<std::thread> pool;
      for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run, pairs);
      run(pairs);
      for (std::thread& thread : pool) thread.join();
    }
  }
  state.counters["fixes"] = found.load();
  state.counters["threads"] = threads;
}

// Counts the viewport's paint events and the pixels they cover.
class PaintWatch : public QObject {
 public:
  int paints = 0;
  double pixels = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
        pixels += static_cast<double>(r.width()) * r.height();
    }
    return false;
  }
};

// Solving mode on a side x side photo-like grid (range(0)) in a window of 1400 x 1000 (a view of about
// 770 x 920 pixels): from a click on a cell to the player's clues worked out again (the click's handling),
// and to the window painted again through Qt as a user sees it (what the click asked to repaint); and, beside
// them, a repaint of the whole view, as scrolling gives. The goal: a click within one frame, 16 ms.
void BM_SolveClick(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  puzzle::Grid grid(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) grid.Set(y, x, random() % 100 < 55);
  auto window = OpenWindow(grid);
  window->resize(1400, 1000);
  QCoreApplication::processEvents();
  ui::GridView* view = window->View();
  window->SetSolving(true);
  view->FitToWindow();
  QCoreApplication::processEvents();
  PaintWatch watch;
  view->viewport()->installEventFilter(&watch);
  QImage image(view->viewport()->size(), QImage::Format_RGB32);
  double clues = 0, repaint = 0, full = 0, worst = 0;
  int step = 0, unpainted = 0;
  for (auto _ : state) {
    const int row = (step * 7) % side, column = (step * 13) % side;
    ++step;
    const QPointF at = view->CellCentre(row, column);
    const int paints = watch.paints;
    const auto start = Clock::now();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QCoreApplication::sendEvent(view->viewport(), &release);
    const auto handled = Clock::now();
    for (int i = 0; i < 100 && watch.paints == paints; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const auto drawn = Clock::now();
    unpainted += watch.paints == paints;
    {
      QPainter painter(&image);
      view->PaintArea(painter, image.rect());
    }
    full += Seconds(Clock::now() - drawn);
    clues += Seconds(handled - start);
    repaint += Seconds(drawn - start);
    worst = std::max(worst, Seconds(drawn - start));
    state.SetIterationTime(Seconds(drawn - start));
  }
  if (unpainted) state.SkipWithError("a click painted nothing");
  state.counters["clues_ms"] = benchmark::Counter(clues * 1000, benchmark::Counter::kAvgIterations);
  state.counters["repaint_ms"] = benchmark::Counter(repaint * 1000, benchmark::Counter::kAvgIterations);
  state.counters["full_view_ms"] = benchmark::Counter(full * 1000, benchmark::Counter::kAvgIterations);
  state.counters["worst_ms"] = worst * 1000;
  state.counters["painted_px"] = benchmark::Counter(watch.pixels, benchmark::Counter::kAvgIterations);
  state.counters["cell_px"] = view->CellSize();
  state.SetLabel(std::to_string(view->viewport()->width()) + "x" +
                 std::to_string(view->viewport()->height()));
}

BENCHMARK(BM_EditVerdictDisney50x50)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_EditVerdictForever)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_EditVerdictNineDom)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_Repaint100x100)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPhotoMatrix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClosePhotoWhileChecking)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StopPhotoThresholds)
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({0, 30})
    ->Args({1, 30})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ScrollPhotoMatrix)->Arg(0)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixes30x30)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixes30x30Exhaustive)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SolveClick)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velmaro::ui::Application app(argc, argv);
  velmaro::ui::InstallApplicationFont();
  return velmaro::bench::RunWithPhoto(argc, argv, photoPath);
}
