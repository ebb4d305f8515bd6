// Resampling of a 4000 x 3000 24-bit picture: the pixel work alone (the new picture and its rows) beside the
// whole "Применить" handler with its pump after every row and the main window repainting, in destination
// megapixels per second.
//
//   bench_resample [--benchmark_filter=...]
// VELMARO_BENCH_PHOTO=path.bmp uses that picture (e.g. from make-photo.sh) instead of a generated one.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>
#include <cstdlib>
#include <optional>
#include <random>

#include "files/PictureFiles.h"
#include "imaging/Resample.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/Application.h"
#include "widgets/Pump.h"
#include "widgets/SpinEdit.h"

namespace {

using namespace velmaro;

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

Bitmap MakePhoto() {
  if (const char* path = std::getenv("VELMARO_BENCH_PHOTO")) {
    Bitmap photo = OpenPictureFile(path, false);
    photo.SetSize(kPhotoWidth, kPhotoHeight);
    return photo;
  }
  // Gradients with noise: the box average costs the same whatever the colours.
  Bitmap photo(kPhotoWidth, kPhotoHeight);
  std::mt19937 random(7);
  for (int y = 0; y < kPhotoHeight; ++y) {
    std::uint8_t* row = photo.MutableScanLine(y);
    for (int x = 0; x < 3 * kPhotoWidth; ++x)
      row[x] = static_cast<std::uint8_t>((x / 47 + y / 31 + random() % 16) & 255);
  }
  return photo;
}

const Bitmap& Photo() {
  static const Bitmap photo = MakePhoto();
  return photo;
}

// The enlargement's source: the photo's top-left 1000 x 750.
const Bitmap& Small() {
  static const Bitmap small = [] {
    Bitmap b = Photo();
    b.SetSize(1000, 750);
    return b;
  }();
  return small;
}

struct Job {
  const Bitmap& source;
  int width, height;
};

Job JobOf(const benchmark::State& state) {
  return state.range(0) == 0 ? Job{Photo(), 2000, 1500} : Job{Small(), 4000, 3000};
}

void SetCounters(benchmark::State& state, const Job& job) {
  state.counters["dest_Mpx/s"] = benchmark::Counter(job.width * static_cast<double>(job.height) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// range(0): 0 reduction to 2000 x 1500, 1 enlargement of 1000 x 750 to 4000 x 3000; range(1): blur level.
void BM_PixelWork(benchmark::State& state) {
  const Job job = JobOf(state);
  const int blur = static_cast<int>(state.range(1));
  std::optional<Bitmap> kept;
  for (auto _ : state) {
    // The last result is freed outside the timing, as in the handler's benchmark.
    state.PauseTiming();
    kept.reset();
    state.ResumeTiming();
    Bitmap& target = kept.emplace(job.width, job.height);
    if (imaging::IsReduction(job.width, job.height, job.source.Width(), job.source.Height())) {
      const int step = imaging::ReductionStep(job.width, job.source.Width());
      for (int y = 0; y < job.height; ++y) imaging::ReduceRow(job.source, target, y, step, blur);
    } else {
      const double scale = imaging::EnlargementScale(job.width, job.source.Width());
      for (int y = 0; y < job.source.Height(); ++y) imaging::EnlargeRow(job.source, target, y, scale);
    }
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetCounters(state, job);
}

void BM_ApplyHandler(benchmark::State& state) {
  const Job job = JobOf(state);
  settingsWindow->blurSlider->setValue(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    // As the window would be opened on the picture (hidden, so the fields are not linked).
    mainWindow->workingPicture->picture().Assign(job.source);
    mainWindow->workingPicture->Changed();
    mainWindow->scratchPicture->picture().Clear();
    settingsWindow->widthField->SetValue(job.source.Width());
    settingsWindow->heightField->SetValue(job.source.Height());
    settingsWindow->takeShownSize();
    settingsWindow->widthField->SetValue(job.width);
    settingsWindow->heightField->SetValue(job.height);
    ui::Pump();
    state.ResumeTiming();
    settingsWindow->applySize();
  }
  SetCounters(state, job);
}

void Jobs(benchmark::internal::Benchmark* b) {
  for (int blur : {2, 3, 4}) b->Args({0, blur});
  b->Args({1, 3});
  b->ArgNames({"enlarge", "blur"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PixelWork)->Apply(Jobs);
BENCHMARK(BM_ApplyHandler)->Apply(Jobs);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::InstallApplicationFont();
  ui::CreateForms();
  mainWindow->show();
  ui::Pump();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete mainWindow;
  return 0;
}
