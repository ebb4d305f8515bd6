#pragma once
// What the puzzle window edits, without widgets: the grid, its undo history, its clues, the marks of the
// last verdict and the givens.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "puzzle/Check.h"
#include "puzzle/Grid.h"

namespace velmaro::ui {

// Per cell, beside the grid: one byte, so a photo's matrix stays small in the window.
enum CellMark : std::uint8_t {
  kMarkAmbiguous = 1,  // a second solution differs here
  kMarkOpen = 2,       // line logic leaves the cell open
  kMarkGiven = 4,      // given in advance
};

class PuzzleModel {
 public:
  explicit PuzzleModel(puzzle::Grid grid);

  int Width() const { return grid_.width; }
  int Height() const { return grid_.height; }
  const puzzle::Grid& Grid() const { return grid_; }
  bool Filled(int row, int column) const { return grid_.Filled(row, column); }
  std::uint8_t Marks(int row, int column) const {
    return marks_[static_cast<std::size_t>(row) * grid_.width + column];
  }
  bool HasMarks() const { return hasMarks_; }

  // A stroke of the mouse: every cell painted between Begin and End is one edit. Paint returns whether
  // the cell changed.
  void BeginStroke(bool fill);
  bool Paint(int row, int column);
  void EndStroke();
  // Cells set to the given values, as one edit (a fix); cells already so are left out. False when none
  // changes.
  bool SetCells(const std::vector<puzzle::Given>& cells);
  // A whole new grid (of any size), as one edit.
  void ReplaceGrid(puzzle::Grid grid);

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  void Undo();
  void Redo();

  // Counts every change of the grid's cells, within a stroke too: a verdict belongs to one version.
  std::uint64_t Version() const { return version_; }
  // Every state of the grid has its own number; an edit, an undo or a redo moves to another one.
  std::uint64_t Revision() const { return done_ == 0 ? 0 : history_[done_ - 1].id; }
  // The revision of the last whole grid put in place that is still in effect, 0 for the first grid:
  // what belongs to a whole grid (an import's greys) holds while this stays the same.
  std::uint64_t ReplacedAt() const;
  bool Modified() const { return Revision() != applied_; }
  void MarkApplied() { applied_ = Revision(); }
  // The grid as matrix creation writes a matrix: "0" and "1", CR LF after every line.
  std::string MatrixText() const;

  // Clues of one line, computed from the grid when asked (only the lines on screen are).
  puzzle::Runs RowRuns(int row) const;
  puzzle::Runs ColumnRuns(int column) const;
  int MostRowRuns() const { return mostRowRuns_; }
  int MostColumnRuns() const { return mostColumnRuns_; }
  // The widest row clue when each number takes `perRun` and each of its digits `perDigit`.
  int RowClueWidth(int perRun, int perDigit) const;

  // The marks of a verdict on the current revision: the cells where a second solution differs, the
  // cells line logic leaves open. A verdict of an older version is ignored (returns false).
  bool SetVerdictMarks(std::uint64_t version, const std::vector<int>& ambiguous,
                       const std::vector<int>& open);
  bool SetGivens(std::uint64_t version, std::vector<puzzle::Given> givens);
  // The givens of the current grid; an edit drops them (they may not hold for it).
  const std::vector<puzzle::Given>& Givens() const { return givens_; }

 private:
  struct Edit {
    std::uint64_t id = 0;
    std::vector<int> flipped;                   // cells that changed, each to the other value
    std::optional<puzzle::Grid> before, after;  // a whole grid replaced
  };
  void Flip(const std::vector<int>& cells);
  // Undoes or redoes an edit: back to a whole grid, or the same cells flipped again.
  void Step(const Edit& edit, const std::optional<puzzle::Grid>& grid);
  void Push(Edit edit);
  void RecountAll();
  void Recount(int row, int column);
  void ClearMarks();
  void Resized();

  puzzle::Grid grid_;
  std::vector<std::uint8_t> marks_;
  bool hasMarks_ = false;
  std::vector<puzzle::Given> givens_;
  std::vector<Edit> history_;
  std::size_t done_ = 0;  // history_[0, done_) is in effect
  std::uint64_t nextId_ = 1;
  std::uint64_t applied_ = 0;
  std::uint64_t version_ = 0;
  struct Stroke {
    bool fill = true;
    std::vector<int> changed;
  };
  std::optional<Stroke> stroke_;
  std::vector<int> rowRuns_, columnRuns_;  // run counts, to size the clue margins
  std::vector<int> rowDigits_;             // the digits of each row's clue
  int mostRowRuns_ = 0, mostColumnRuns_ = 0;
};

}  // namespace velmaro::ui
