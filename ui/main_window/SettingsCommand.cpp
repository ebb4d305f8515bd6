// "Настройка" of the main window: the settings window opens on the working picture's size.
#include <QGroupBox>

#include "core/WindowTexts.h"
#include "ui/main_window/MainWindow.h"
#include "ui/settings_window/SettingsWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/SpinEdit.h"

void MainWindow::showSettings() {
  SettingsWindow& settings = *settingsWindow;
  if (ImageIsEmpty()) {
    ShowStatus(velmaro::texts::kNoPictureSomeDisabled);
    settings.sizeBox->setEnabled(false);
  } else {
    // The window is hidden, so the link leaves both values as the fields bring them into range.
    const velmaro::Bitmap& picture = workingPicture->picture().Get();
    settings.widthField->SetValue(picture.Width());
    settings.heightField->SetValue(picture.Height());
    settings.sizeBox->setEnabled(true);
  }
  // "Применить" leaves the window disabled, and a disabled window cannot be shown modally.
  settings.setEnabled(true);
  velmaro::ui::Dialogs().ExecModal(settings);
}
