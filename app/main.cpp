// Start-up: the main window, then the settings and preview windows, hidden; the program ends when the main
// window closes.
#include "platform/Signals.h"
#include "platform/widgets/Application.h"
#include "ui/main_window/Glyphs.h"
#include "ui/main_window/Startup.h"
#include "ui/main_window/Unit1.h"

int main(int argc, char** argv) {
  // A signal that ends the program first removes the temporary file of a save under way.
  velmaro::HandleTerminationSignals(velmaro::FirstSignal::kEnds);
  velmaro::ui::Application app(argc, argv);
  // The error box's caption is the application's name, which Qt takes from the executable's file name.
  QApplication::setWindowIcon(velmaro::ui::glyphs::ApplicationIcon());
  velmaro::ui::InstallApplicationFont();

  velmaro::ui::CreateForms();
  Form1->show();
  const int status = QApplication::exec();
  velmaro::ui::DestroyForms();
  return status;
}
