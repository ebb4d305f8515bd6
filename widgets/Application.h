#pragma once
// The program's QApplication: every event handler runs inside the error guard, so no exception crosses
// Qt's event loop even from a paint or key handler.
#include <QApplication>
#include <thread>

namespace velmaro::ui {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Loads the user's font configuration as fontconfig would, less the parsing that only serves font tools;
// call before Qt first asks for a font. On any trouble fontconfig is left to start by itself.
void LoadFontConfiguration();

// LoadFontConfiguration on a thread of its own from construction (in place, where no thread can be had)
// until Wait: the window's start makes its QApplication meanwhile, which asks fontconfig for nothing.
class FontConfigurationLoad {
 public:
  FontConfigurationLoad();
  ~FontConfigurationLoad() { Wait(); }
  FontConfigurationLoad(const FontConfigurationLoad&) = delete;
  FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// "MS Sans Serif" (and the preview's "Microsoft Sans Serif") rendered by a Cyrillic-capable sans, pixel
// size 11, as the application font; widgets draw theirs without OpenType shaping where a script does
// not need it.
void InstallApplicationFont();

// Moves a shown window so that its frame is centred on the available area of its screen.
void CentreOnScreen(QWidget& window);

// Qt's own texts (file dialogs, standard buttons) in Russian, from Qt's qtbase translation.
void InstallQtTranslation();

}  // namespace velmaro::ui
