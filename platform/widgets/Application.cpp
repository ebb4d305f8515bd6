/*
 * Sets up application-wide behaviour: event dispatch passes through the error guard, and free
 * functions set the default font, load Qt's translation and place a window.
 */
#include "platform/widgets/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QWidget>
#include <QTranslator>

#include "platform/widgets/ErrorGuard.h"

namespace velmaro::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// When a handler throws, RunGuarded shows the error and `handled` is still false, so Qt is told
// the event was not handled.
bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void InstallApplicationFont() {
  const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
  QFont::insertSubstitutions(QStringLiteral("Microsoft Sans Serif"), sans);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  QApplication::setFont(font);
}

void InstallQtTranslation() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Russian whatever the user's locale: the program's own texts are Russian too.
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = window.screen()) {
    // The whole frame, title bar included, is centred, and move() takes the frame's corner: a
    // 400x300 frame on a 1920x1040 area at 0,0 lands at 760,370.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

}  // namespace velmaro::ui
