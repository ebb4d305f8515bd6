// Opening and saving the 4000 x 3000 benchmark photo as JPEG, beside plain libjpeg doing the same decode.
//
//   bench_jpeg [benchmark flags] [--photo=PATH]   Google Benchmark run
//   bench_jpeg --open PATH [--few-colours]        opens one file and exits (for hyperfine, /usr/bin/time)
//
// The photo is bench/out/photo-4000x3000.jpg, made by make-photo.sh from the shared bench folder;
// bench/jpeg_vs_djpeg.sh makes it and compares whole runs with djpeg.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/JpegFile.h"
#include "core/Bitmap.h"
#include "core/Errors.h"
#include "files/Files.h"
#include "files/InputFiles.h"
#include "files/PictureFiles.h"

namespace {

std::string photoPath = velmaro::bench::DefaultPhoto("photo-4000x3000.jpg");

const std::vector<std::uint8_t>& PhotoBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    const velmaro::InputBytes file = velmaro::ReadPictureFile(photoPath);
    return std::vector<std::uint8_t>(file.View().begin(), file.View().end());
  }();
  return bytes;
}

void SetPixelCounters(benchmark::State& state, const velmaro::Bitmap& b) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(b.Width()) * b.Height() / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// What djpeg does minus writing its output: the floor any libjpeg-based open can reach.
void BM_LibjpegAlone(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = PhotoBytes();
  std::vector<std::uint8_t> rows;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    rows.resize(stride * 4);
    JSAMPROW pointers[4] = {rows.data(), rows.data() + stride, rows.data() + 2 * stride,
                            rows.data() + 3 * stride};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, pointers, 4);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = PhotoBytes();
  velmaro::Bitmap b;
  for (auto _ : state) {
    b = velmaro::DecodeJpeg(bytes, state.range(0) != 0, static_cast<unsigned>(state.range(1)));
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
  SetPixelCounters(state, b);
}
BENCHMARK(BM_DecodeJpeg)
    ->ArgNames({"fewColours", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({0, 6})
    ->Unit(benchmark::kMillisecond);

// The whole "Open": reading the file and decoding it.
void BM_OpenPictureFile(benchmark::State& state) {
  velmaro::Bitmap b;
  for (auto _ : state) {
    b = velmaro::OpenPictureFile(photoPath, false);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
  SetPixelCounters(state, b);
}
BENCHMARK(BM_OpenPictureFile)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg(benchmark::State& state) {
  const velmaro::Bitmap b = velmaro::DecodeJpeg(PhotoBytes());
  for (auto _ : state) benchmark::DoNotOptimize(velmaro::EncodeJpeg(b).data());
  SetPixelCounters(state, b);
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);

// The whole "Save" with the JPEG filter, into a temporary folder.
void BM_SavePictureFile(benchmark::State& state) {
  const velmaro::Bitmap b = velmaro::DecodeJpeg(PhotoBytes());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmaro-bench-jpeg";
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "saved.jpg").string();
  for (auto _ : state) velmaro::SavePictureFile(target, b, velmaro::PictureFileFormat::Jpeg);
  std::filesystem::remove_all(dir);
  SetPixelCounters(state, b);
}
BENCHMARK(BM_SavePictureFile)->Unit(benchmark::kMillisecond);

int OpenOnce(const char* path, bool fewColours) {
  try {
    const velmaro::Bitmap b = velmaro::OpenPictureFile(path, fewColours);
    std::printf("%d x %d, %d bits\n", b.Width(), b.Height(), velmaro::BitsPerPixel(b.Format()));
    return 0;
  } catch (const velmaro::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--open") == 0)
    return OpenOnce(argv[2], argc >= 4 && std::strcmp(argv[3], "--few-colours") == 0);
  return velmaro::bench::RunWithPhoto(argc, argv, photoPath);
}
