/*
 * Builds the three windows and tears them down through their common parent.
 */
#include "ui/main_window/Startup.h"

#include "ui/main_window/Unit1.h"
#include "ui/preview_window/Unit4.h"
#include "ui/settings_window/Unit3.h"

namespace velmaro::ui {

void CreateForms() {
  Form1 = new TForm1;
  Form3 = new TForm3(Form1);
  Form3->hide();
  Form4 = new TForm4(Form1);
  Form4->hide();
}

void DestroyForms() {
  delete Form1;
  // Form3 and Form4 go with their parent, so only their pointers are cleared.
  Form1 = nullptr;
  Form3 = nullptr;
  Form4 = nullptr;
}

}  // namespace velmaro::ui
