#pragma once
// The windows as start-up makes them (the widget tests' shared fixture), with "Настройка" opening the
// settings window as the active window while a test's script drives it with real key and mouse events.
#include <functional>

#include "tests/support/WidgetInput.h"
#include "tests/ui/UiFixture.h"
#include "ui/settings_window/SettingsWindow.h"

namespace velmaro::test {

class SettingsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form_ = settingsWindow;
  }

  void LoadPicture(const Bitmap& picture) { mainWindow->workingPicture->picture().Assign(picture); }
  // "Функции" > "Настройка", with `script` run while the window is open.
  void Open(std::function<void()> script = {}) {
    dialogs.modalScripts.push_back([script](QDialog& window) {
      MakeActive(window);
      if (script) script();
    });
    mainWindow->settingsAction->trigger();
    ASSERT_TRUE(dialogs.modalScripts.empty()) << "the window was not opened";
  }

  SettingsWindow* form_ = nullptr;
};

}  // namespace velmaro::test
