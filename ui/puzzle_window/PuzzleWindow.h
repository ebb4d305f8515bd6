#pragma once
// The puzzle window: the matrix as a nonogram with its clues, edited cell by cell, with a live verdict on
// worker threads, the givens, the fixes that make it a good puzzle, and the threshold that does.
#include <QDialog>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/Bitmap.h"
#include "puzzle/Fixes.h"
#include "puzzle/Suggest.h"
#include "ui/puzzle_window/Analysis.h"
#include "ui/puzzle_window/Background.h"
#include "ui/puzzle_window/HelperHost.h"
#include "ui/puzzle_window/PuzzleModel.h"
#include "ui/puzzle_window/SolveModel.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace velmaro::ui {

class ElidedLabel;
class GridView;

// What the window needs of the main window.
struct PuzzleHost {
  std::function<void(std::string text)> apply;  // the grid's matrix text into the matrix
  // The working picture, or nothing when it is empty.
  std::function<std::optional<Bitmap>()> picture;
  // Sets the settings window's threshold and makes the matrix at it as "Создать" does; gives the matrix.
  std::function<std::string(int threshold)> makeMatrix;
  // The settings window's threshold, which the working picture's matrix is made at.
  std::function<int()> threshold;
};

class PuzzleWindow : public QDialog, public HelperHost {
  Q_OBJECT
 public:
  PuzzleWindow(puzzle::Grid grid, PuzzleHost host, QWidget* parent = nullptr);
  ~PuzzleWindow() override;

  PuzzleModel& Model() override { return model_; }
  GridView* View() const override { return view_; }
  QWidget& Widget() override { return *this; }
  // The window's menu "Головоломка" and its tool bar, for the actions on the puzzle as a whole: new ones
  // go before "Применить".
  QMenu* PuzzleMenu() const override { return puzzleMenu_; }
  QAction* ApplyAction() const override { return apply_; }
  QToolBar* ToolBar() const override { return toolBar_; }
  QMenu* CheckMenu() const override { return checkMenu_; }
  QMenu* ViewMenu() const override { return viewMenu_; }
  QVBoxLayout* SideColumn() const override { return sideColumn_; }
  void GridChanged() override;
  void OnGridEdited(QObject* receiver, std::function<void()> edited) override;

  QAction *undo_ = nullptr, *redo_ = nullptr, *zoomIn_ = nullptr, *zoomOut_ = nullptr, *fit_ = nullptr,
          *second_ = nullptr, *givens_ = nullptr, *fixes_ = nullptr, *threshold_ = nullptr, *apply_ = nullptr,
          *close_ = nullptr, *solve_ = nullptr;
  QLabel* verdictLabel = nullptr;
  QLabel* difficultyLabel = nullptr;
  QLabel* givensLabel = nullptr;
  QLabel* fixesLabel = nullptr;
  QListWidget* fixesList = nullptr;
  QProgressBar* thresholdProgress = nullptr;
  QPushButton* thresholdStop = nullptr;
  QTableWidget* thresholdTable = nullptr;
  QLabel* thresholdLabel = nullptr;  // names the suggested threshold
  QLabel* legendLabel = nullptr;
  QSplitter* splitter = nullptr;  // the grid and the side panel
  ElidedLabel* statusLabel = nullptr;
  // Solving: the time, the result of a check or hint, and their buttons.
  QLabel* solveTime = nullptr;
  QLabel* solveText = nullptr;
  QPushButton* checkButton = nullptr;
  QPushButton* hintButton = nullptr;

  void Apply();
  // A whole new grid, as one edit (a file opened into the window).
  void ReplaceGrid(puzzle::Grid grid);
  void ImportGrid(puzzle::Grid grid, std::vector<std::uint8_t> greys, int threshold) override;
  std::span<const std::uint8_t> CellGreys() const override;
  int GreysThreshold() const override { return greysThreshold_; }
  std::optional<Bitmap> WorkingPicture() const override;
  // The settings window's threshold, 127 without one.
  int PictureThreshold() const override;
  void Undo() override;
  void Redo();
  void FindGivens();
  void FindFixes();
  void SuggestThreshold();
  void StopSuggest();
  // Above this many cells "Подобрать порог" asks first, offering a reduced copy; set by tests.
  void SetSuggestCellLimit(std::size_t cells);
  void ChooseThreshold(int threshold);
  void ApplyFix(int index);
  // "Решать": the player's empty grid over the maker's clues, and back to the maker's grid as it was.
  void SetSolving(bool on);
  bool IsSolving() const { return solving_ != nullptr; }
  SolveModel* Solving() const { return solving_.get(); }
  QWidget* solvePanel() const { return solvePanel_; }
  void CheckPlayer();
  void Hint();
  // True while a verdict, givens or fixes are being worked out for the grid as it is.
  bool Working() const { return checking_ || findingGivens_ || findingFixes_; }
  bool Suggesting() const { return suggesting_; }
  // True while the threshold table's changes `fix` needs are being counted.
  bool CountingFixes() const { return countingFixes_; }

 signals:
  void VerdictShown();  // a verdict for the current grid is on screen
  void GridEdited();    // any change of the grid: an edit, undo, redo or a new grid
  void GivensShown();
  void FixesShown();
  void SuggestShown();
  void FixesCounted();  // the threshold table's count of changes is done or stopped
  void Solved();        // the player's grid holds every clue

 public:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildLayout();
  // A size for the grid at a readable zoom, within the screen, and the window centred on it.
  void PlaceOnScreen();
  void ShowChosenThreshold();
  void ShowPart(QWidget* part);
  // A search for an opened file's solution started or ended.
  void SearchingSolution(bool on);
  void Played();         // after every move of the player
  void ShowSolveTime();  // the fixes or the thresholds, the first time they are wanted  // the
                         // table's selection follows the grid through undo and redo
  void StartCheck();
  // Runs compute(grid, cancel) on a copy of the grid on `work`'s thread, then show(version, result) here;
  // an error of compute goes to the error box.
  template <class Compute, class Show>
  void OnWorker(Background& work, Compute compute, Show show);
  void ShowVerdict(std::uint64_t version, const Verdict& verdict);
  void ShowGivens(std::uint64_t version, const puzzle::CheckResult& result);
  void ShowFixes(std::uint64_t version, const puzzle::FixSearch& search);
  void ShowSuggestion(const puzzle::Suggestion& suggestion);
  void ShowFixCount(int row, const QString& text);
  void EndFixCount();
  void UpdateActions();
  void ShowHovered(int row, int column);
  bool MayClose();  // asks about unapplied edits

  PuzzleModel model_;
  PuzzleHost host_;
  std::vector<std::uint8_t> greys_;
  int greysThreshold_ = 127;
  std::uint64_t greysGrid_ = 0;  // the model's ReplacedAt() of the grid the greys came with
  GridView* view_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QMenu* puzzleMenu_ = nullptr;
  QMenu *checkMenu_ = nullptr, *viewMenu_ = nullptr;
  QVBoxLayout* sideColumn_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QWidget *fixesBox_ = nullptr, *thresholdBox_ = nullptr;
  QSplitter* parts_ = nullptr;
  QWidget *editorPanel_ = nullptr, *solvePanel_ = nullptr;
  std::unique_ptr<SolveModel> solving_;
  bool searchingSolution_ = false;  // "Решать" waits for the solution of a file being opened
  bool several_ = false;            // the last verdict found several solutions
  std::optional<SolveModel::Hint> pendingHint_;
  QTimer* solveClock_ = nullptr;    // the side panel's fixes over its thresholds
  QTimer* checkSoon_ = nullptr;     // one check for a burst of edits
  QTimer* stillWorking_ = nullptr;  // says so when a check takes a while
  bool checking_ = false, findingGivens_ = false, findingFixes_ = false, suggesting_ = false;
  bool countingFixes_ = false;
  int fixesCounted_ = 0;
  static constexpr int kFixColumn = 4;  // the threshold table's changes `fix` needs
  std::vector<puzzle::Fix> fixList_;
  puzzle::Suggestion suggestion_;
  std::uint64_t suggestRun_ = 0;  // the threshold search whose results are awaited
  std::size_t suggestCellLimit_ = 0;
  QSize suggestReduced_;              // the copy the thresholds are searched on; empty for the picture itself
  int chosenRow_ = -1;                // the threshold row last clicked
  std::uint64_t chosenRevision_ = 0;  // the grid it made
  Background checks_{this}, givensWork_{this}, fixesWork_{this}, suggestWork_{this};
};

}  // namespace velmaro::ui
