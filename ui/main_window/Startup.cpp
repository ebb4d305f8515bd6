#include "ui/main_window/Startup.h"

#include "ui/main_window/Unit1.h"
#include "ui/preview_window/Unit4.h"
#include "ui/settings_window/Unit3.h"

namespace velmaro::ui {

namespace {

// Owned by Form1, hidden until a command shows them.
TForm3* MakeSettingsWindow() {
  SettingsHost host;
  host.working = Form1->Image1;
  host.original = Form1->Image2;
  host.closed = [] {
    if (!Form1) return;
    Form1->SetStatusText("");
    Form1->EnableTimer1();
  };
  auto* window = new TForm3(std::move(host), Form1);
  window->hide();
  return window;
}

TForm4* MakePreviewWindow() {
  auto* window = new TForm4(Form1);
  window->hide();
  return window;
}

}  // namespace

void CreateForms() {
  Form1 = new TForm1;
  Form3.SetMaker(&MakeSettingsWindow);
  Form4.SetMaker(&MakePreviewWindow);
}

void DestroyForms() {
  delete Form1;
  Form1 = nullptr;
  Form3.Reset();
  Form4.Reset();
}

}  // namespace velmaro::ui
