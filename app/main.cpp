// Start-up: the main window (the settings and preview windows are made on first use); the program ends when
// the main window closes. Files named on the command line open once the window shows.
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/Versions.h"
#include "puzzle/SatSearch.h"
#include "system/Priority.h"
#include "system/Signals.h"
#include "ui/main_window/Glyphs.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"
#include "widgets/Application.h"
#include "widgets/ErrorGuard.h"
#include "widgets/Style.h"

namespace {

constexpr const char* kHelp =
    "Usage: velmaro [FILE...]\n"
    "Velmaro turns pictures into nonogram grids: the window.\n"
    "\n"
    "Each FILE opens as the menu \"Файл\" opens it, in the order given: a name ending in \".txt\", or a\n"
    "text of matrix digits, as the matrix; any other file as the picture (a name ending in \".bmp\" as\n"
    "a bitmap, every other as JPEG). An error shows in the error box once the window is there.\n"
    "\n"
    "Options:\n"
    "  -h, --help     this text\n"
    "      --version  the version\n"
    "Qt's own options (-platform NAME, -style NAME, -display DISPLAY...) are taken as well.\n"
    "\n"
    "Exit status: 0, or 2 for an option it does not know.\n"
    "The command line companion is velmaro-cli (velmaro-cli --help).\n";

bool Answered(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velmaro %s\n%sCaDiCaL %s\nQt %s\n%s\n", VELMARO_VERSION,
                  velmaro::PictureLibraryVersions().c_str(), velmaro::puzzle::SatSolverVersion(), qVersion(),
                  velmaro::kLicenceLine);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that no display is needed for them.
  if (Answered(argc, argv)) return 0;
  // A signal that ends the program first removes the temporary file of a save under way.
  velmaro::HandleTerminationSignals(velmaro::FirstSignal::kEnds);
  // A scheduling group of its own, before Qt starts threads: "Низкий" then yields to other sessions too.
  velmaro::StartOwnSession();
  velmaro::ui::FontConfigurationLoad fonts;
  velmaro::ui::Application app(argc, argv);
  fonts.Wait();
  // Qt has taken its own options out of argv; what is left are files.
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "velmaro: unknown option '%s'\nTry 'velmaro --help' for more.\n", arg.c_str());
      return 2;
    } else {
      files.push_back(arg);
    }
  }

  // The yin-yang icon for every window and message box.
  QApplication::setWindowIcon(velmaro::ui::glyphs::ApplicationIcon());
  velmaro::ui::InstallPlatformStyle();
  velmaro::ui::InstallApplicationFont();
  velmaro::ui::InstallQtTranslation();

  velmaro::ui::CreateForms();
  mainWindow->show();
  QTimer::singleShot(0, mainWindow, [files] {
    for (const std::string& file : files) velmaro::ui::RunGuarded([&] { mainWindow->OpenGivenFile(file); });
  });
  const int status = QApplication::exec();
  velmaro::ui::DestroyForms();
  return status;
}
