// The entry point of libvelmaro-sheet.so, which velmaro-cli and the puzzle window load only to draw a
// sheet's files, so that the one starts without Qt and the other without Qt Svg. Nothing may escape it
// as an exception.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "core/Messages.h"
#include "sheet/SheetRenderer.h"

namespace {

// Fonts need a GUI application; the command line has none, and no display either. The window has its own.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 3;
  static char name[] = "velmaro-cli", option[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Qt's notes about a missing runtime folder and the like are not the user's business here.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  // Ends with the program, after every sheet is drawn (the module is never unloaded).
  static QGuiApplication application(argc, argv);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void velmaro_render_sheet(
    const velmaro::sheet::SheetContent& content, const velmaro::sheet::SheetSettings& settings,
    velmaro::sheet::SheetFormat format, int dpi, velmaro::sheet::SheetFiles& files) noexcept {
  try {
    EnsureApplication();
    files = velmaro::sheet::RenderSheet(content, settings, format, dpi);
  } catch (const velmaro::MessageError& error) {
    files = {};
    files.error = error.GetMessage().In(settings.language);
  } catch (const std::bad_alloc&) {
    files = {};
    files.error = "Out of memory";
  } catch (const std::exception& error) {
    files = {};
    files.error = error.what();
  }
}
