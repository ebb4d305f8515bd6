#pragma once
// Shared set-up of the widget tests: the three windows as start-up makes them, with scripted dialogs and a
// scripted kernel priority, so no test blocks on a dialog or renices the test process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeKernel.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/Startup.h"

namespace velmaro::test {

// Keys go where the focus is, as a user's would.
inline void PressKey(QWidget* window, Qt::Key key) {
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
}

// Pumps the events until `done`, false after `ms`: a bound for being stuck, not a speed goal.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPriorityBackend(&kernel);
    ui::CreateForms();
    form = mainWindow;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  bool Activate() {
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
  }
  void TearDown() override {
    ui::DestroyForms();
    SetPriorityBackend(nullptr);
  }

  FakeKernel kernel;
  FakeDialogs dialogs;
  MainWindow* form = nullptr;
};

inline Bitmap Filled(int width, int height, TColor color, PixelFormat format = PixelFormat::pf24bit) {
  Bitmap bitmap(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, color);
  return bitmap;
}

}  // namespace velmaro::test
