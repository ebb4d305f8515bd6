// The shell's costs: a picture box redraw against the picture's size, the pump of a row loop, redraws
// during an operation, and single-pixel access. Offscreen by default; under a display server (e.g.
// xvfb-run with QT_QPA_PLATFORM=xcb) a redraw also pays for sending the box to the server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "bench/BenchSupport.h"
#include "core/Bitmap.h"
#include "imaging/MatrixRows.h"
#include "system/Priority.h"
#include "ui/main_window/MainWindow.h"
#include "widgets/Application.h"
#include "widgets/PictureBox.h"

namespace {

using velmaro::Bitmap;

velmaro::bench::UnchangedPriority unchangedPriority;

// A photo-like picture: every pixel different, so nothing is cheaper than it would be for a real one.
Bitmap Photo(int width, int height) {
  Bitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.MutableScanLine(y);
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x >> 5));
  }
  return bitmap;
}

void BM_RedrawBox(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  QWidget window;
  auto* box = new velmaro::ui::PictureBox(&window);
  box->setGeometry(8, 18, 256, 192);
  window.resize(300, 250);
  window.show();
  box->picture().Assign(Photo(width, height));
  QCoreApplication::processEvents();
  for (auto _ : state) box->RedrawNow();
}
BENCHMARK(BM_RedrawBox)->Args({640, 480})->Args({16000, 9000})->Unit(benchmark::kMillisecond);

// The sampling alone, without Qt's painting.
void BM_SampleBox(benchmark::State& state) {
  const Bitmap photo = Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QImage frame(256, 192, QImage::Format_RGB32);
  for (auto _ : state) {
    velmaro::ui::PictureBox::Sample(photo, frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_SampleBox)->Args({640, 480})->Args({16000, 9000})->Unit(benchmark::kMicrosecond);

struct ShownMainWindow {
  ShownMainWindow() {
    velmaro::SetPriorityBackend(&unchangedPriority);
    form = std::make_unique<MainWindow>();
    form->show();
    QCoreApplication::processEvents();
  }
  ~ShownMainWindow() { velmaro::SetPriorityBackend(nullptr); }
  // Runs one operation over the working picture as the real ones do; returns its seconds.
  double Run(bool changesPicture, const std::function<void(int, int)>& row) {
    form->posY = 0;
    form->progressBar->SetPosition(0);
    form->progressBar->SetMax(form->workingPicture->picture().Get().Height());
    MainWindow::LongOperation op;
    op.row = row;
    op.changesPicture = changesPicture;
    QElapsedTimer clock;
    clock.start();
    form->RunLongOperation(op);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
  }
  std::unique_ptr<MainWindow> form;
};

void BM_PumpOnlyRowLoop(benchmark::State& state) {
  ShownMainWindow main;
  main.form->workingPicture->picture().Assign(Bitmap(4000, 3000));
  double seconds = 0;
  for (auto _ : state) seconds += main.Run(false, nullptr);
  state.counters["us_per_row"] = seconds * 1e6 / (3000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PumpOnlyRowLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// Black-and-white conversion of a 4000 x 3000 photo, row by row with its pump, the box redrawing as the rows
// change, coalesced. The redraws' share is their count times the cost of one redraw of that box, measured
// on the same picture; a redraw after every row would cost `uncoalesced_share_pct`.
void BM_ConversionWithRedraws(benchmark::State& state) {
  ShownMainWindow main;
  const Bitmap photo = Photo(4000, 3000);
  auto convert = [&](int y, int) {
    velmaro::imaging::BlackWhiteRow(main.form->workingPicture->picture().Get(), y, 127);
  };
  double seconds = 0;
  int paints = 0;
  for (auto _ : state) {
    main.form->workingPicture->picture().Assign(photo);
    const int before = main.form->workingPicture->PaintCount();
    seconds += main.Run(true, convert);
    paints += main.form->workingPicture->PaintCount() - before;
    QCoreApplication::processEvents();  // the redraw after the end, outside the operation's time
  }
  QElapsedTimer clock;
  clock.start();
  constexpr int kRedraws = 200;
  for (int i = 0; i < kRedraws; ++i) main.form->workingPicture->RedrawNow();
  const double redraw = static_cast<double>(clock.nsecsElapsed()) / 1e9 / kRedraws;
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_per_run"] = seconds * 1e3 / n;
  state.counters["redraws_per_run"] = paints / n;
  state.counters["redraws_per_s"] = paints / seconds;
  state.counters["ms_per_redraw"] = redraw * 1e3;
  state.counters["redraw_share_pct"] = paints * redraw / seconds * 100;
  state.counters["uncoalesced_share_pct"] = 3000 * redraw / (seconds / n + 3000 * redraw) * 100;
}
BENCHMARK(BM_ConversionWithRedraws)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PixelRead(benchmark::State& state) {
  const Bitmap bitmap(2000, 1000, static_cast<velmaro::PixelFormat>(state.range(0)));
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 2000; ++x) sum += bitmap.Pixel(x, y);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["Mpixel_per_s"] =
      benchmark::Counter(2e6 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixelRead)
    ->Arg(static_cast<int>(velmaro::PixelFormat::pf24bit))
    ->Arg(static_cast<int>(velmaro::PixelFormat::pf32bit))
    ->Unit(benchmark::kMillisecond);

void BM_PixelWrite(benchmark::State& state) {
  Bitmap bitmap(2000, 1000, static_cast<velmaro::PixelFormat>(state.range(0)));
  for (auto _ : state) {
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 2000; ++x) bitmap.SetPixel(x, y, velmaro::MakeColor(x & 0xFF, y & 0xFF, 7));
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel_per_s"] =
      benchmark::Counter(2e6 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixelWrite)
    ->Arg(static_cast<int>(velmaro::PixelFormat::pf24bit))
    ->Arg(static_cast<int>(velmaro::PixelFormat::pf32bit))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velmaro::ui::Application app(argc, argv);  // the program's own, with its guard around every event
  velmaro::ui::InstallApplicationFont();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
