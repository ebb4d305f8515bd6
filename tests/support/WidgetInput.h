#pragma once
// Real key events to the focused widget, and windows made active, as a user and a window manager would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QString>
#include <QTest>
#include <QWidget>
#include <ostream>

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

}  // namespace velmaro::test
