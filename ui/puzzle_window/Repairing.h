#pragma once
// "Сделать решаемой" of the puzzle window: the repair of `velmaro-cli fix` on a worker thread, with its
// progress and "Стоп"; its steps come in as edits of their own (Ctrl+Z takes back one), "Отменить
// исправление" takes back all of them. And "Карта исправлений": every cell tinted by how few cells line
// logic would leave open if it changed, worked out on every core and drawn as it comes.
#include <QObject>
#include <cstdint>
#include <vector>

#include "puzzle/Repair.h"
#include "ui/puzzle_window/Background.h"
#include "ui/puzzle_window/HelperHost.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmaro::ui {

class Repairing : public QObject {
  Q_OBJECT
 public:
  // Puts "Сделать решаемой" into the menu "Проверка" and the tool bar, and the map into "Вид".
  explicit Repairing(HelperHost& host);
  ~Repairing() override;

  void Start();
  void Stop();
  void UndoRepair();  // back to the grid before the last repair, while its steps are on top
  void ShowMap(bool on);
  bool Running() const { return running_; }

  QAction *repair = nullptr, *undoRepair = nullptr, *map = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* stop = nullptr;
  QLabel* text = nullptr;

 signals:
  void RepairShown();  // a repair ended and its result is on screen
  void MapShown();     // the map of the current grid is complete

 private:
  void Show(std::uint64_t version, const puzzle::RepairResult& result);
  void Edited();
  void StartMap();
  void UpdateActions();

  HelperHost& window_;
  Background work_{this}, mapWork_{this};
  bool running_ = false;
  std::uint64_t run_ = 0;                 // the repair whose result is awaited
  std::vector<std::uint64_t> revisions_;  // before the last repair, then after each of its steps
  std::vector<std::int32_t> open_;        // the map so far
  std::int64_t openNow_ = 0;
  std::uint64_t mapVersion_ = 0;
  QTimer* redraw_ = nullptr;  // one repaint for many cells of the map
};

}  // namespace velmaro::ui
