#pragma once
// "Открыть…", "Печать…" and "Экспорт…" of the puzzle window: a puzzle file or matrix into the window,
// the printable sheet through Qt's print dialog with its preview, and the sheet or the puzzle's file
// formats through a save dialog. Pages are drawn by the sheet renderer, as the command line draws them.
// The print dialog and the sheet's files come from modules, loaded on first use (PrintPreview.h, Sheet.h).
// Clues alone are solved on a worker thread, with a progress bar and "Стоп"; an edit of the grid ends
// the search too, so that the solution never replaces the maker's edit.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "puzzle/Grid.h"
#include "sheet/Sheet.h"
#include "ui/puzzle_window/Background.h"
#include "widgets/Dialogs.h"

class QAction;
class QMenu;
class QPagedPaintDevice;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmaro::ui {

class PuzzleModel;

// What publishing asks of the window it serves.
struct PublishingHost {
  QWidget* window = nullptr;    // owns the actions, parents the dialogs
  QMenu* menu = nullptr;        // "Головоломка"
  QAction* before = nullptr;    // "Применить": the actions go before it
  QVBoxLayout* side = nullptr;  // the side panel's column: the search for a solution shows at its end
  std::function<const PuzzleModel&()> model;
  std::function<void(puzzle::Grid)> replaceGrid;
  std::function<void(const QString&)> showStatus;
  // Calls the function after every change of the grid, while the receiver lives.
  std::function<void(QObject*, std::function<void()>)> onGridEdited;
  // Told when a search for an opened file's solution starts (true) and when it ends (false).
  std::function<void(bool)> searching;
};

class Publishing : public QObject {
  Q_OBJECT
 public:
  // Puts its actions into the window's menu "Головоломка", before "Применить".
  explicit Publishing(PublishingHost host);

  void Open();
  // Ends the search for an opened file's solution at once; the grid stays as it is.
  void StopOpen();
  bool Opening() const { return opening_; }
  void Print();
  // Sheets are drawn here; puzzle files are made on a worker, and each is saved there, with a bar and
  // "Стоп". One at a time.
  void Export();
  // Ends a save at once, unless the file is replaced already: then the old one stays as it was.
  void StopExport();
  bool Exporting() const { return exporting_; }

  // The sheet of the window's grid as it is now: its clues and its givens.
  sheet::SheetContent Content() const;
  // Draws the sheet on a printer's pages (the preview's and the real ones).
  void PaintSheet(QPagedPaintDevice& printer) const;

  QAction *open = nullptr, *print = nullptr, *exportAs = nullptr;
  QWidget* openBar = nullptr;  // the text, progress and "Стоп" of a search, shown while it runs
  QProgressBar* openProgress = nullptr;
  QPushButton* openStop = nullptr;
  QWidget* exportBar = nullptr;  // the same for a save
  QProgressBar* exportProgress = nullptr;
  QPushButton* exportStop = nullptr;

 private:
  void EndOpen();
  void EndExport();
  // Ends a search for a solution still running, saying why.
  void CancelOpen(const QString& why);

  PublishingHost host_;
  LazyFileDialog openDialog_, exportDialog_;
  bool opening_ = false;
  std::uint64_t openRun_ = 0;  // the search whose solution is awaited
  bool exporting_ = false;
  std::uint64_t exportRun_ = 0;                       // the save whose end is awaited
  std::shared_ptr<std::atomic<bool>> exportStopped_;  // Стоп of that save
  Background openWork_{this}, exportWork_{this};
};

}  // namespace velmaro::ui
