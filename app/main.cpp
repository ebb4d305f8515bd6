// Start-up: the main window, then the settings and preview windows, hidden; the program ends when the main
// window closes.
#include "platform/widgets/Application.h"
#include "platform/widgets/Style.h"
#include "ui/main_window/Glyphs.h"
#include "ui/main_window/Startup.h"
#include "ui/main_window/Unit1.h"

int main(int argc, char** argv) {
  velmaro::ui::Application app(argc, argv);
  // The error box's caption is the application's name, which Qt takes from the executable's file name.
  QApplication::setWindowIcon(velmaro::ui::glyphs::ApplicationIcon());
  velmaro::ui::InstallApplicationFont();
  velmaro::ui::InstallPlatformStyle();
  velmaro::ui::InstallQtTranslation();

  velmaro::ui::CreateForms();
  Form1->show();
  const int status = QApplication::exec();
  velmaro::ui::DestroyForms();
  return status;
}
