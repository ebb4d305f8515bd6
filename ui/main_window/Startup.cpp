#include "ui/main_window/Startup.h"

#include "ui/main_window/MainWindow.h"
#include "ui/preview_window/Unit4.h"
#include "ui/settings_window/Unit3.h"

namespace velmaro::ui {

namespace {

// Owned by mainWindow, hidden until a command shows them.
TForm3* MakeSettingsWindow() {
  SettingsHost host;
  host.working = mainWindow->workingPicture;
  host.original = mainWindow->scratchPicture;
  host.closed = [] {
    if (!mainWindow) return;
    mainWindow->SetStatusText("");
    mainWindow->startStatusTimer();
  };
  auto* window = new TForm3(std::move(host), mainWindow);
  window->hide();
  return window;
}

TForm4* MakePreviewWindow() {
  auto* window = new TForm4(mainWindow);
  window->hide();
  return window;
}

}  // namespace

void CreateForms() {
  mainWindow = new MainWindow;
  Form3.SetMaker(&MakeSettingsWindow);
  Form4.SetMaker(&MakePreviewWindow);
}

void DestroyForms() {
  delete mainWindow;
  mainWindow = nullptr;
  Form3.Reset();
  Form4.Reset();
}

}  // namespace velmaro::ui
