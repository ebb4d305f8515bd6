// Opening and saving a 4000 x 3000 24-bit bitmap beside reading its bytes to memory and copying the file.
// Goals: open and save each at most 3 times the plain read / copy; peak memory while opening at most
// about twice the decoded picture (BM_OpenPeakMemory, measured in a fresh child process).
//
//   bench_bmp                      all measurements (picture: bench/out/photo-4000x3000.bmp, made if missing)
//   bench_bmp --peak-open FILE     prints the resident-memory growth of one open of FILE
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "codecs/BmpFile.h"
#include "core/Errors.h"
#include "files/Files.h"
#include "files/PictureFiles.h"

namespace {

namespace fs = std::filesystem;
using velmaro::Bitmap;

fs::path OutFolder() { return fs::path(__FILE__).parent_path() / "out"; }

// A photo-like picture: smooth gradients with noise, so that no pass can shortcut on flat areas.
void MakePhoto(const fs::path& path) {
  Bitmap photo(4000, 3000);
  // The fixed seed gives the same noise on every run, so timings on a freshly made picture compare
  // with earlier ones.
  std::mt19937 random(7);
  std::vector<std::uint8_t> row(3 * 4000);
  for (int y = 0; y < 3000; ++y) {
    for (int x = 0; x < 4000; ++x) {
      // One noise value of 0 to 31 is shared by the three channels of a pixel. The sums may pass
      // 255 and wrap: at x = 3999 with noise 31 the first is 249 + 31 = 280, stored as 24.
      const int noise = static_cast<int>(random() % 32);
      row[3 * x] = static_cast<std::uint8_t>((x / 16 + noise) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>((y / 12 + noise) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 28 + noise) & 0xFF);
    }
    photo.WriteRowBGR(y, row.data());
  }
  fs::create_directories(path.parent_path());
  velmaro::WriteWholeFile(path.string(), velmaro::WriteBmp(photo));
}

// The picture is made on the first call only, and a file already there is taken as it is: after a
// change to MakePhoto the old one must be deleted for the change to show.
const std::string& PhotoPath() {
  static const std::string path = [] {
    const fs::path p = OutFolder() / "photo-4000x3000.bmp";
    if (!fs::exists(p)) MakePhoto(p);
    return p.string();
  }();
  return path;
}

// The process id keeps two runs at the same time from writing to one file. Each benchmark that
// uses it removes it after its loop.
std::string ScratchPath() {
  return (OutFolder() / ("bench-bmp-" + std::to_string(::getpid()) + ".bmp")).string();
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ReadBytes(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const velmaro::InputBytes bytes = velmaro::ReadPictureFile(PhotoPath());
    size = bytes.Size();
    benchmark::DoNotOptimize(bytes.View().data());
  }
  SetBytes(state, size);
}

// Reading is timed here as well as writing, whereas BM_Save has its picture decoded before the
// loop and times only encoding and writing.
void BM_CopyFile(benchmark::State& state) {
  const std::string target = ScratchPath();
  std::size_t size = 0;
  for (auto _ : state) {
    const velmaro::InputBytes bytes = velmaro::ReadPictureFile(PhotoPath());
    velmaro::WriteWholeFile(
        target, std::string_view(reinterpret_cast<const char*>(bytes.View().data()), bytes.Size()));
    size = bytes.Size();
  }
  fs::remove(target);
  SetBytes(state, size);
}

void BM_Open(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const velmaro::InputBytes bytes = velmaro::ReadPictureFile(PhotoPath());
    Bitmap picture = velmaro::ReadBmp(bytes.View());
    size = bytes.Size();
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  SetBytes(state, size);
}

void BM_Save(benchmark::State& state) {
  // The temporary that holds the file's bytes lives to the end of this statement, so the view
  // stays valid while ReadBmp runs.
  const Bitmap picture = velmaro::ReadBmp(velmaro::ReadPictureFile(PhotoPath()).View());
  const std::string target = ScratchPath();
  std::size_t size = 0;
  for (auto _ : state) {
    const auto bytes = velmaro::WriteBmp(picture);
    velmaro::WriteWholeFile(target, bytes);
    size = bytes.size();
  }
  fs::remove(target);
  SetBytes(state, size);
}

void BM_OpenAndSave(benchmark::State& state) {
  const std::string target = ScratchPath();
  std::size_t size = 0;
  for (auto _ : state) {
    const velmaro::InputBytes bytes = velmaro::ReadPictureFile(PhotoPath());
    const Bitmap picture = velmaro::ReadBmp(bytes.View());
    velmaro::WriteWholeFile(target, velmaro::WriteBmp(picture));
    size = bytes.Size();
  }
  fs::remove(target);
  SetBytes(state, size);
}

// Finds the line that starts with `field` and reads the number after it, in KiB: atol skips the
// blanks and stops at the unit. Gives -1 when there is no such line.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Child side of BM_OpenPeakMemory: one open, then the growth of the peak resident set and the
// decoded picture's size, in KiB.
int PeakOpen(const char* path) {
  // VmRSS is what is resident now, VmHWM the highest value since the process began, which is why
  // this needs a process with no earlier peaks.
  const long before = StatusKb("VmRSS:");
  const Bitmap picture = velmaro::ReadBmp(velmaro::ReadPictureFile(path).View());
  const long peak = StatusKb("VmHWM:");
  // The divisor turns bytes into KiB to match the first number: 3000 rows of 12000 bytes give
  // 35156.
  std::printf("%ld %zu\n", peak - before, picture.Stride() * picture.Height() / 1024);
  return 0;
}

void BM_OpenPeakMemory(benchmark::State& state) {
  double growthKb = 0, pictureKb = 0;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) state.SkipWithError("pipe");
    // The child starts this program again by exec, because after fork alone it would begin with
    // the parent's memory counted in.
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl("/proc/self/exe", "bench_bmp", "--peak-open", PhotoPath().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char text[64] = {};
    // The child's stdout is a pipe and so buffered until it exits, which brings the short line in
    // one read; one byte stays free for the closing zero.
    const ssize_t n = ::read(out[0], text, sizeof text - 1);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that could not start writes nothing; with the parent's write end closed, read then
    // returns 0 instead of waiting.
    if (n <= 0 || std::sscanf(text, "%lf %lf", &growthKb, &pictureKb) != 2)
      state.SkipWithError("child failed");
  }
  state.counters["peak_MB"] = growthKb / 1024;
  state.counters["picture_MB"] = pictureKb / 1024;
  state.counters["ratio"] = pictureKb > 0 ? growthKb / pictureKb : 0;
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenAndSave)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that the child prints nothing but its two numbers and no benchmark set-up adds
  // to its memory.
  if (argc == 3 && std::strcmp(argv[1], "--peak-open") == 0) return PeakOpen(argv[2]);
  PhotoPath();  // made before any timing starts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
