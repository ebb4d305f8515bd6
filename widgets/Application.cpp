#include "widgets/Application.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <system_error>

#include "widgets/ErrorGuard.h"

namespace velmaro::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void LoadFontConfiguration() {
  // fontconfig's own start also parses every file of its folder of optional settings, only to list their
  // descriptions: half of its parsing, a sixth of the window's start. The same configuration is loaded
  // here without that; if anything is amiss, fontconfig starts the usual way when Qt first asks.
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  bool loaded = FcConfigParseAndLoad(config, nullptr, FcTrue) == FcTrue;
  if (loaded) {
    // Without a cache folder of its own, fontconfig's start picks fallbacks itself.
    FcStrList* caches = FcConfigGetCacheDirs(config);
    loaded = caches != nullptr && FcStrListNext(caches) != nullptr;
    if (caches != nullptr) FcStrListDone(caches);
  }
  // The current configuration holds a reference of its own.
  if (loaded && FcConfigBuildFonts(config) == FcTrue) FcConfigSetCurrent(config);
  FcConfigDestroy(config);
}

FontConfigurationLoad::FontConfigurationLoad() {
  try {
    thread_ = std::thread(LoadFontConfiguration);
  } catch (const std::system_error&) {
    LoadFontConfiguration();
  }
}

void InstallApplicationFont() {
  const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
  QFont::insertSubstitutions(QStringLiteral("Microsoft Sans Serif"), sans);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  QApplication::setFont(font);
  // The windows' texts are laid out glyph by glyph from the font's own metrics, as the bitmap font they
  // stand for was, without OpenType shaping (scripts that need it are still shaped): that spares the
  // shaper's code and time at start. Pictures, sheets and files drawn with the plain application font
  // stay exactly as they were.
  font.setStyleStrategy(QFont::PreferNoShaping);
  QApplication::setFont(font, "QWidget");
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
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

}  // namespace velmaro::ui
