#pragma once
// The windows as start-up makes them (the widget tests' shared fixture), with "Настройка" opening the
// settings window as the active window while a test's script drives it with real key and mouse events.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>
#include <ostream>

#include "tests/ui/UiFixture.h"
#include "ui/settings_window/Unit3.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velmaro::test {

// Real key events to the widget that has the focus.
inline QWidget* Focused() { return QApplication::focusWidget(); }
inline void Type(const QString& text) {
  ASSERT_NE(Focused(), nullptr);
  QTest::keyClicks(Focused(), text);
}
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_NE(Focused(), nullptr);
  QTest::keyClick(Focused(), key, modifiers);
}
// Replaces the selection of the focused field with `text` through the clipboard, as Ctrl+V does.
inline void Paste(const QString& text) {
  QApplication::clipboard()->setText(text);
  Press(Qt::Key_V, Qt::ControlModifier);
}
// Makes a shown window the active one, as a window manager would.
inline void MakeActive(QWidget& window) {
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  // The offscreen platform keeps its focus window across a hide, so a window shown again is never
  // reported active to the widgets.
  if (QApplication::activeWindow() != &window) QApplication::setActiveWindow(&window);
}

class SettingsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form_ = Form3;
  }

  void LoadPicture(const Bitmap& picture) { Form1->Image1->picture().Assign(picture); }
  // "Функции" > "Настройка", with `script` run while the window is open.
  void Open(std::function<void()> script = {}) {
    dialogs.modalScripts.push_back([script](QDialog& window) {
      MakeActive(window);
      if (script) script();
    });
    Form1->N12->trigger();
    ASSERT_TRUE(dialogs.modalScripts.empty()) << "the window was not opened";
  }

  TForm3* form_ = nullptr;
};

}  // namespace velmaro::test
