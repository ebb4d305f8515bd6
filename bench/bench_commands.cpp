// The main window's commands on the 4000 x 3000 benchmark photo, through their real handlers offscreen
// (pump, progress bar and picture box redraws included): matrix creation, decoding that matrix,
// black-and-white conversion, saving and opening the matrix file, and the preview of a 1000 x 1000 matrix.
//
//   bench_commands [benchmark flags] [--photo=PATH]    Google Benchmark run (PATH: the 24-bit bitmap)
//   bench_commands --measure BMP JPEG [ROUNDS]          rounds of every command beside `djpeg -dct float` on
//                                                       JPEG and `cp` of the matrix file, each timed in turn
//                                                       within a round; one JSON object per round
//   bench_commands --peak-create BMP                    resident memory that one creation adds
//
// bench/commands_vs_djpeg.sh makes the photo, runs --measure and --peak-create and prints the ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/Errors.h"
#include "files/PictureFiles.h"
#include "system/Priority.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"
#include "ui/preview_window/PreviewWindow.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"

extern char** environ;

namespace {

using velmaro::Bitmap;

std::string photoPath = velmaro::bench::DefaultPhoto("photo-4000x3000.bmp");

velmaro::bench::UnchangedPriority unchangedPriority;

// Answers file dialogs with a fixed name; a modal window is shown, drawn once and closed, as a user would
// see it; any message box means the run went wrong.
class BenchDialogs final : public velmaro::ui::DialogSeam {
 public:
  std::string path;
  void Message(velmaro::ui::MessageKind, const QString& text) override { Fail(text); }
  void AppError(const QString& text) override { Fail(text); }
  std::optional<velmaro::ui::FileChoice> RunFileDialog(QFileDialog&) override {
    return velmaro::ui::FileChoice{QString::fromStdString(path), 0};
  }
  int ExecModal(QDialog& window) override {
    window.show();
    QCoreApplication::processEvents();
    window.grab();  // every child painted once
    window.hide();
    return 0;
  }
  void About(QWidget*) override {}

 private:
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected message: %s\n", text.toStdString().c_str());
    std::exit(1);
  }
} dialogs;

struct Windows {
  Windows() {
    velmaro::SetPriorityBackend(&unchangedPriority);
    velmaro::ui::SetDialogs(&dialogs);
    velmaro::ui::CreateForms();
    mainWindow->show();
    QCoreApplication::processEvents();
  }
  ~Windows() {
    velmaro::ui::DestroyForms();
    velmaro::ui::SetDialogs(nullptr);
    velmaro::SetPriorityBackend(nullptr);
  }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;
};

const Bitmap& Photo() {
  static const Bitmap photo = velmaro::OpenPictureFile(photoPath, false);
  return photo;
}

std::string TempFolder() {
  static const std::string folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "bench_commands.XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::exit(1);
    return templ;
  }();
  return folder;
}

// The whole loop a user waits for, processing what the command left queued (its last redraw).
template <class Command>
double Seconds(Command command) {
  QElapsedTimer clock;
  clock.start();
  command();
  QCoreApplication::processEvents();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

std::string MatrixOfPhoto() {
  mainWindow->workingPicture->picture().Assign(Photo());
  mainWindow->createMatrix();
  return std::string(mainWindow->matrixText.Text());
}

// One command per kind, as the Google Benchmark cases and --measure run them.
double RunCreate() {
  mainWindow->workingPicture->picture().Assign(Photo());
  return Seconds([] { mainWindow->createMatrix(); });
}
double RunDecode(const std::string& matrix) {
  mainWindow->matrixText.SetText(matrix);
  mainWindow->workingPicture->picture().Clear();
  return Seconds([] { mainWindow->decodeMatrix(); });
}
double RunBlackWhite() {
  mainWindow->workingPicture->picture().Assign(Photo());
  mainWindow->copyPicture->picture().Assign(Photo());  // as after opening: the first change copies the pixels
  return Seconds([] { mainWindow->makeBlackWhite(); });
}
double RunSaveMatrix(const std::string& matrix, const std::string& path) {
  mainWindow->matrixText.SetText(matrix);
  dialogs.path = path;
  return Seconds([] { mainWindow->saveMatrix(); });
}
double RunOpenMatrix(const std::string& path) {
  mainWindow->matrixText.Clear();  // another matrix, which the file replaces
  dialogs.path = path;
  return Seconds([] { mainWindow->openMatrix(); });
}
double RunPreview(const std::string& matrix) {
  mainWindow->matrixText.SetText(matrix);
  return Seconds([] { mainWindow->showPreview(); });
}

std::string SquareMatrix(int side) {
  std::string text;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) text += ((x * 7 + y * 3) % 5 < 2) ? '1' : '0';
    text += "\r\n";
  }
  return text;
}

void BM_Create(benchmark::State& state) {
  Windows windows;
  double seconds = 0;
  for (auto _ : state) seconds += RunCreate();
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Create)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Decode(benchmark::State& state) {
  Windows windows;
  const std::string matrix = MatrixOfPhoto();
  double seconds = 0;
  for (auto _ : state) seconds += RunDecode(matrix);
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BlackWhite(benchmark::State& state) {
  Windows windows;
  double seconds = 0;
  for (auto _ : state) seconds += RunBlackWhite();
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlackWhite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveAndOpenMatrix(benchmark::State& state) {
  Windows windows;
  const std::string matrix = MatrixOfPhoto();
  const std::string path = TempFolder() + "/matrix.txt";
  double save = 0, open = 0;
  for (auto _ : state) {
    save += RunSaveMatrix(matrix, path);
    open += RunOpenMatrix(path);
  }
  state.counters["save_ms"] = save * 1e3 / static_cast<double>(state.iterations());
  state.counters["open_ms"] = open * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveAndOpenMatrix)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Preview1000(benchmark::State& state) {
  Windows windows;
  const std::string matrix = SquareMatrix(1000);
  double seconds = 0;
  for (auto _ : state) seconds += RunPreview(matrix);
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Preview1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs a program to its end; its wall time in seconds.
double RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return seconds;
}

int Measure(const std::string& jpeg, int rounds) {
  Windows windows;
  const std::string matrix = MatrixOfPhoto();
  const std::string preview = SquareMatrix(1000);
  const std::string saved = TempFolder() + "/matrix.txt";
  const std::string copied = TempFolder() + "/copy.txt";
  RunSaveMatrix(matrix, saved);
  for (int round = 0; round < rounds; ++round) {
    // Alternating within the round, so that every command meets the same load.
    const double djpeg = RunProgram({"djpeg", "-dct", "float", "-outfile", "/dev/null", jpeg});
    const double create = RunCreate();
    const double decode = RunDecode(matrix);
    const double blackWhite = RunBlackWhite();
    const double cp = RunProgram({"cp", saved, copied});
    const double save = RunSaveMatrix(matrix, saved);
    const double open = RunOpenMatrix(saved);
    const double cpAgain = RunProgram({"cp", saved, copied});
    const double show = RunPreview(preview);
    std::printf(
        "{\"djpeg\": %.6f, \"create\": %.6f, \"decode\": %.6f, \"bw\": %.6f, \"cp\": %.6f, \"save\": %.6f, "
        "\"open\": %.6f, \"cp2\": %.6f, \"preview\": %.6f, \"matrix_bytes\": %zu}\n",
        djpeg, create, decode, blackWhite, cp, save, open, cpAgain, show, matrix.size());
    std::fflush(stdout);
  }
  std::filesystem::remove_all(TempFolder());
  return 0;
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

int PeakCreate() {
  Windows windows;
  const long baseline = StatusKb("VmRSS:");
  mainWindow->workingPicture->picture().Assign(Photo());
  const Bitmap& picture = mainWindow->workingPicture->picture().Get();
  // Opening peaks above the picture (file bytes and pixels): start the peak afresh from here.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long beforeCreate = StatusKb("VmRSS:");
  mainWindow->createMatrix();
  const long peak = StatusKb("VmHWM:");
  const double pixels = static_cast<double>(picture.Stride()) * picture.Height() / 1024;
  const double text = static_cast<double>(mainWindow->matrixText.Text().size()) / 1024;
  std::printf(
      "{\"baseline_kb\": %ld, \"with_picture_kb\": %ld, \"peak_kb\": %ld, \"pixels_kb\": %.0f, "
      "\"text_kb\": %.0f}\n",
      baseline, beforeCreate, peak, pixels, text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velmaro::ui::Application app(argc, argv);
  velmaro::ui::InstallApplicationFont();
  if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0) {
    photoPath = argv[2];
    return Measure(argv[3], argc >= 5 ? std::atoi(argv[4]) : 5);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--peak-create") == 0) {
    photoPath = argv[2];
    return PeakCreate();
  }
  return velmaro::bench::RunWithPhoto(argc, argv, photoPath);
}
