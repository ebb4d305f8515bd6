// The row functions of every command on a 4000 x 3000 24-bit picture, without windows or pumps, and the
// matrix file's save and open beside a plain file copy of the same size.
//
//   bench_imaging [--benchmark_filter=...]
// VELMARO_BENCH_PHOTO=path.bmp uses that picture (e.g. from make-photo.sh) instead of a generated one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "codecs/BmpFile.h"
#include "files/MatrixText.h"
#include "imaging/MatrixRows.h"
#include "imaging/Resample.h"

namespace {

using namespace velmaro;

// Smooth colour fields with light noise, like a photo: grey levels spread over the whole range.
Bitmap MakePhoto(int width, int height) {
  // A picture named by the variable is used only if it is at least as large as asked both ways:
  // 4000 x 2999 falls through to the generated one. A larger one is brought to the exact size, on
  // which the fixed target sizes of the benchmarks rest.
  if (const char* path = std::getenv("VELMARO_BENCH_PHOTO")) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    Bitmap photo = ReadBmp(bytes);
    if (photo.Width() >= width && photo.Height() >= height) {
      photo.SetSize(width, height);
      return photo;
    }
  }
  Bitmap picture(width, height);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.MutableScanLine(y);
    for (int x = 0; x < width; ++x) {
      const double u = x / 400.0, v = y / 300.0;
      const int noise = static_cast<int>(random() % 25) - 12;
      // The wave swings at most 110 around 127.5 and the noise adds at most 12, so values stay
      // within 5.5 to 249.5 and the clamp matters only if these constants change.
      auto channel = [&](double phase) {
        const double s = 127.5 + 110 * std::sin(u + phase) * std::cos(v * 1.3 - phase) + noise;
        return static_cast<std::uint8_t>(std::clamp(s, 0.0, 255.0));
      };
      // Different phases keep the channels apart, so that the picture is not grey.
      row[3 * x] = channel(0.0);
      row[3 * x + 1] = channel(1.7);
      row[3 * x + 2] = channel(3.1);
    }
  }
  return picture;
}

// Made on the first call; the benchmarks call it before their loops, so that making it is not
// timed.
const Bitmap& Photo() {
  static const Bitmap photo = MakePhoto(4000, 3000);
  return photo;
}

MatrixText MakeMatrix(const Bitmap& picture, int threshold) {
  MatrixText matrix;
  std::string line;
  for (int y = 0; y < picture.Height(); ++y) {
    imaging::MatrixRow(picture, y, threshold, line);
    matrix.AppendLine(line);
  }
  return matrix;
}

// Shared by decoding, saving, opening and copying; whatever consumes the text must work on a copy,
// as BM_Decoding does.
const MatrixText& PhotoMatrix() {
  static const MatrixText matrix = MakeMatrix(Photo(), 127);
  return matrix;
}

// `pixels` is the count for one iteration; the flag multiplies it by the iterations and divides by
// the time. 12,000,000 pixels at 60 ms an iteration show as 200 MP/s.
void Rate(benchmark::State& state, std::int64_t pixels) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MatrixCreation(benchmark::State& state) {
  const Bitmap& photo = Photo();
  for (auto _ : state) {
    MatrixText matrix = MakeMatrix(photo, 127);
    benchmark::DoNotOptimize(matrix.Text().data());
  }
  Rate(state, std::int64_t{photo.Width()} * photo.Height());
}

void BM_BlackWhite(benchmark::State& state) {
  const Bitmap& photo = Photo();
  Bitmap picture = photo;
  for (auto _ : state) {
    state.PauseTiming();
    // BlackWhiteRow changes the picture in place, so each iteration needs the photo back;
    // otherwise all but the first would convert a picture already black and white. The clock
    // stands still meanwhile.
    picture = photo;
    picture.MutableScanLine(0);  // its own pixels before the clock runs
    state.ResumeTiming();
    for (int y = 0; y < picture.Height(); ++y) imaging::BlackWhiteRow(picture, y, 127);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  Rate(state, std::int64_t{photo.Width()} * photo.Height());
}

void BM_Decoding(benchmark::State& state) {
  const MatrixText& matrix = PhotoMatrix();
  Bitmap picture(4000, 3000);
  for (auto _ : state) {
    MatrixText text = matrix;  // the kept copy
    // Taken while the text still has all its lines, since the loop below removes one after each
    // row.
    const imaging::DecodeSize size = imaging::ComputeDecodeSize(text);
    picture.SetSize(size.width, size.height);
    for (int y = 0; y < picture.Height(); ++y) {
      imaging::DecodeRow(text, picture, y);
      text.DeleteFirstLine();
    }
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  Rate(state, std::int64_t{picture.Width()} * picture.Height());
}

// The argument is the blur passed to ReduceRow. The picture is halved each way, and the rate
// counts the 3,000,000 pixels of the target, not those of the source photo.
void BM_Reduction(benchmark::State& state) {
  const Bitmap& photo = Photo();
  const int blur = static_cast<int>(state.range(0));
  Bitmap dest(2000, 1500);
  const int step = imaging::ReductionStep(2000, photo.Width());
  for (auto _ : state) {
    for (int y = 0; y < dest.Height(); ++y) imaging::ReduceRow(photo, dest, y, step, blur);
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  Rate(state, std::int64_t{dest.Width()} * dest.Height());
}

void BM_Enlargement(benchmark::State& state) {
  // A copy, so that the smaller size does not reach the shared photo.
  Bitmap source = Photo();
  source.SetSize(1000, 750);
  Bitmap dest(4000, 3000);
  const double h = imaging::EnlargementScale(4000, 1000);
  for (auto _ : state) {
    // Goes over source rows, where BM_Reduction goes over target rows: 750 calls for a target of
    // 3000 rows. One scale does for both directions, as 4000 / 1000 and 3000 / 750 are both 4.
    for (int y = 0; y < source.Height(); ++y) imaging::EnlargeRow(source, dest, y, h);
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  Rate(state, std::int64_t{dest.Width()} * dest.Height());
}

// The process id in the name keeps runs at the same time apart.
std::string BenchFolder() {
  static const std::string folder = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("velmaro-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
    return path.string();
  }();
  return folder;
}

void BM_MatrixSave(benchmark::State& state) {
  const MatrixText& matrix = PhotoMatrix();
  const std::string path = BenchFolder() + "/matrix.txt";
  for (auto _ : state) WriteMatrixFile(path, matrix);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * matrix.Text().size()));
}

void BM_MatrixOpen(benchmark::State& state) {
  const std::string path = BenchFolder() + "/matrix-open.txt";
  // Writes its own file, so that it also works when a filter leaves BM_MatrixSave out.
  WriteMatrixFile(path, PhotoMatrix());
  for (auto _ : state) {
    MatrixText text = ReadMatrixFile(path);
    benchmark::DoNotOptimize(text.Text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PhotoMatrix().Text().size()));
}

// The yardstick for both: a plain copy of a file of the same size.
void BM_FileCopy(benchmark::State& state) {
  const std::string from = BenchFolder() + "/copy-from.txt", to = BenchFolder() + "/copy-to.txt";
  WriteMatrixFile(from, PhotoMatrix());
  // Without the overwrite option the second iteration would fail, as the target is there by then.
  for (auto _ : state)
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PhotoMatrix().Text().size()));
}

BENCHMARK(BM_MatrixCreation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlackWhite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduction)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enlargement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
