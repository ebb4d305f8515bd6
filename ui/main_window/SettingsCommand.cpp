// "Настройка" of the main window: the settings window opens on the working picture's size.
#include <QGroupBox>

#include "core/WindowTexts.h"
#include "ui/main_window/MainWindow.h"
#include "ui/settings_window/Unit3.h"
#include "widgets/Dialogs.h"
#include "widgets/SpinEdit.h"

void MainWindow::showSettings() {
  TForm3& settings = *Form3;
  if (ImageIsEmpty()) {
    ShowStatus(velmaro::texts::kNoPictureSomeDisabled);
    settings.GroupBox1->setEnabled(false);
  } else {
    // The window is hidden, so the link leaves both values as the fields bring them into range.
    const velmaro::Bitmap& picture = workingPicture->picture().Get();
    settings.SpinEdit1->SetValue(picture.Width());
    settings.SpinEdit2->SetValue(picture.Height());
    settings.GroupBox1->setEnabled(true);
  }
  // "Применить" leaves the window disabled, and a disabled window cannot be shown modally.
  settings.setEnabled(true);
  velmaro::ui::Dialogs().ExecModal(settings);
}
