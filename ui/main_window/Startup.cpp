/*
 * Builds the main window at once but gives the settings and preview holders only a maker, which
 * runs on first use and takes mainWindow as parent, so CreateForms has to run before either window
 * is wanted.
 */
#include "ui/main_window/Startup.h"

#include "ui/main_window/MainWindow.h"
#include "ui/preview_window/PreviewWindow.h"
#include "ui/settings_window/SettingsWindow.h"

namespace velmaro::ui {

namespace {

// Owned by mainWindow, hidden until a command shows them.
SettingsWindow* MakeSettingsWindow() {
  SettingsHost host;
  host.working = mainWindow->workingPicture;
  host.original = mainWindow->scratchPicture;
  host.closed = [] {
    if (!mainWindow) return;
    mainWindow->SetStatusText("");
    mainWindow->startStatusTimer();
  };
  auto* window = new SettingsWindow(std::move(host), mainWindow);
  window->hide();
  return window;
}

PreviewWindow* MakePreviewWindow() {
  auto* window = new PreviewWindow(mainWindow);
  window->hide();
  return window;
}

}  // namespace

void CreateForms() {
  mainWindow = new MainWindow;
  settingsWindow.SetMaker(&MakeSettingsWindow);
  previewWindow.SetMaker(&MakePreviewWindow);
}

void DestroyForms() {
  // Qt deletes child windows with their parent, so the holders are reset only once those windows
  // are gone.
  delete mainWindow;
  mainWindow = nullptr;
  settingsWindow.Reset();
  previewWindow.Reset();
}

}  // namespace velmaro::ui
