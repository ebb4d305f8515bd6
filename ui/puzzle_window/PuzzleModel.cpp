/*
 * Keeps a grid together with what is derived from it: run counts that size the clue margins, marks
 * per cell, givens and a linear undo history. An edit changes the cells, recounts the lines it
 * touched, drops marks and givens and raises the version, so that results computed for an earlier
 * version are refused when they arrive. Small edits are stored as lists of flipped cells and
 * undone by flipping them again, while a whole-grid replacement stores both grids. Painting needs
 * an open stroke, which any other edit, an undo or a redo closes first.
 */
#include "ui/puzzle_window/PuzzleModel.h"

#include <algorithm>

#include "puzzle/formats/MatrixGrid.h"

namespace velmaro::ui {

namespace {

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The number of runs of a line, and the digits of its clue when `digits` is given.
int CountRuns(const std::uint8_t* cells, int length, std::size_t stride, int* digits = nullptr) {
  // A run of 12, a gap and a run of 3 at the line's end give 2 runs and 3 digits: the gap adds 2,
  // the check after the loop adds 1.
  int runs = 0, run = 0, sum = 0;
  for (int i = 0; i < length; ++i) {
    if (cells[static_cast<std::size_t>(i) * stride] != 0) {
      if (run++ == 0) ++runs;
    } else if (run) {
      sum += Digits(run);
      run = 0;
    }
  }
  if (run) sum += Digits(run);
  if (digits) *digits = sum;
  return runs;
}

}  // namespace

PuzzleModel::PuzzleModel(puzzle::Grid grid) : grid_(std::move(grid)) { Resized(); }

// Must run after grid_ is replaced, since the marks and counts take their sizes from it. Givens
// are left to the caller.
void PuzzleModel::Resized() {
  ++version_;
  marks_.assign(grid_.cells.size(), 0);
  hasMarks_ = false;
  RecountAll();
}

void PuzzleModel::RecountAll() {
  rowRuns_.assign(static_cast<std::size_t>(grid_.height), 0);
  rowDigits_.assign(static_cast<std::size_t>(grid_.height), 0);
  columnRuns_.assign(static_cast<std::size_t>(grid_.width), 0);
  // Row by row for the columns too: a photo's matrix is read once, in memory order.
  std::vector<std::uint8_t> above(static_cast<std::size_t>(grid_.width), 0);
  for (int y = 0; y < grid_.height; ++y) {
    const std::uint8_t* row = grid_.cells.data() + static_cast<std::size_t>(y) * grid_.width;
    rowRuns_[y] = CountRuns(row, grid_.width, 1, &rowDigits_[y]);
    for (int x = 0; x < grid_.width; ++x) {
      // A run starts at a filled cell with an empty one above: a column 1, 1, 0, 1 counts at its
      // first and last rows, giving 2.
      columnRuns_[x] += row[x] && !above[x];
      above[x] = row[x];
    }
  }
  mostRowRuns_ = rowRuns_.empty() ? 0 : *std::max_element(rowRuns_.begin(), rowRuns_.end());
  mostColumnRuns_ = columnRuns_.empty() ? 0 : *std::max_element(columnRuns_.begin(), columnRuns_.end());
}

// Call it after the cell is set; the old counts still describe the line before the change.
void PuzzleModel::Recount(int row, int column) {
  const int oldRow = rowRuns_[row];
  const int oldColumn = columnRuns_[column];
  rowRuns_[row] = CountRuns(grid_.cells.data() + static_cast<std::size_t>(row) * grid_.width, grid_.width, 1,
                            &rowDigits_[row]);
  columnRuns_[column] =
      CountRuns(grid_.cells.data() + column, grid_.height, static_cast<std::size_t>(grid_.width));
  // The largest count only needs a full scan when the line that held it shrank.
  if (rowRuns_[row] >= mostRowRuns_)
    mostRowRuns_ = rowRuns_[row];
  else if (oldRow == mostRowRuns_)
    mostRowRuns_ = *std::max_element(rowRuns_.begin(), rowRuns_.end());
  if (columnRuns_[column] >= mostColumnRuns_)
    mostColumnRuns_ = columnRuns_[column];
  else if (oldColumn == mostColumnRuns_)
    mostColumnRuns_ = *std::max_element(columnRuns_.begin(), columnRuns_.end());
}

void PuzzleModel::ClearMarks() {
  // Undo raises the version too, so a verdict on an earlier state stays refused even when the same
  // cells come back.
  ++version_;
  if (hasMarks_) std::fill(marks_.begin(), marks_.end(), 0);
  hasMarks_ = false;
  givens_.clear();
}

void PuzzleModel::BeginStroke(bool fill) {
  if (stroke_) EndStroke();
  stroke_ = Stroke{fill, {}};
}

bool PuzzleModel::Paint(int row, int column) {
  if (!stroke_ || row < 0 || row >= grid_.height || column < 0 || column >= grid_.width) return false;
  if (grid_.Filled(row, column) == stroke_->fill) return false;
  if (stroke_->changed.empty()) {
    // The first change of a stroke starts the new state: whatever was undone is gone.
    history_.resize(done_);
    // Ids are not reused after undone edits are cut off, so a new state cannot be mistaken for the
    // applied one.
    history_.push_back(Edit{nextId_++, {}, {}, {}});
    ++done_;
  }
  ClearMarks();  // they held for the grid before this cell changed
  grid_.Set(row, column, stroke_->fill);
  Recount(row, column);
  const int cell = row * grid_.width + column;
  stroke_->changed.push_back(cell);
  // The last entry is this stroke's own, because every other change of the history ends the
  // stroke.
  history_.back().flipped.push_back(cell);
  return true;
}

void PuzzleModel::EndStroke() { stroke_.reset(); }

void PuzzleModel::Push(Edit edit) {
  if (stroke_) EndStroke();
  history_.resize(done_);
  edit.id = nextId_++;
  history_.push_back(std::move(edit));
  ++done_;
}

bool PuzzleModel::SetCells(const std::vector<puzzle::Given>& cells) {
  Edit edit;
  for (const puzzle::Given& given : cells) {
    if (given.row < 0 || given.row >= grid_.height || given.column < 0 || given.column >= grid_.width)
      continue;
    const int cell = given.row * grid_.width + given.column;
    if (grid_.Filled(given.row, given.column) == given.filled) continue;
    // A cell listed twice would be flipped twice and end up unchanged.
    if (std::find(edit.flipped.begin(), edit.flipped.end(), cell) != edit.flipped.end()) continue;
    edit.flipped.push_back(cell);
  }
  if (edit.flipped.empty()) return false;
  Flip(edit.flipped);
  Push(std::move(edit));
  return true;
}

void PuzzleModel::ReplaceGrid(puzzle::Grid grid) {
  Edit edit;
  // Both grids are kept whole because the sizes may differ, and cell indexes hold for one width
  // only.
  edit.before = grid_;
  edit.after = grid;
  grid_ = std::move(grid);
  Push(std::move(edit));
  Resized();
  givens_.clear();
}

// The indexes are decoded with the current width, so edits must be replayed strictly in history
// order.
void PuzzleModel::Flip(const std::vector<int>& cells) {
  ClearMarks();
  for (const int cell : cells) {
    const int row = cell / grid_.width;
    const int column = cell % grid_.width;
    grid_.Set(row, column, !grid_.Filled(row, column));
    Recount(row, column);
  }
}

void PuzzleModel::Step(const Edit& edit, const std::optional<puzzle::Grid>& grid) {
  if (grid) {
    grid_ = *grid;
    Resized();
    givens_.clear();
  } else {
    Flip(edit.flipped);
  }
}

void PuzzleModel::Undo() {
  if (stroke_) EndStroke();
  if (!CanUndo()) return;
  // With done_ at 2, this undoes history_[1] and leaves done_ at 1; the entry stays for Redo.
  const Edit& edit = history_[--done_];
  Step(edit, edit.before);
}

void PuzzleModel::Redo() {
  if (stroke_) EndStroke();
  if (!CanRedo()) return;
  const Edit& edit = history_[done_++];
  Step(edit, edit.after);
}

// With ids 1, 2, 3 where only 2 replaced the grid, the answer is 2, and 0 once that edit is
// undone.
std::uint64_t PuzzleModel::ReplacedAt() const {
  for (std::size_t i = done_; i > 0; --i) {
    if (history_[i - 1].after) return history_[i - 1].id;
  }
  return 0;
}

std::string PuzzleModel::MatrixText() const { return puzzle::MatrixTextOf(grid_); }

puzzle::Runs PuzzleModel::RowRuns(int row) const {
  return puzzle::RunsOf(grid_.cells.data() + static_cast<std::size_t>(row) * grid_.width, grid_.width, 1);
}

puzzle::Runs PuzzleModel::ColumnRuns(int column) const {
  return puzzle::RunsOf(grid_.cells.data() + column, grid_.height, grid_.width);
}

// With perRun 10 and perDigit 7, clues 12 and 3 take 2 * 10 + 3 * 7 = 41, an empty row 17.
int PuzzleModel::RowClueWidth(int perRun, int perDigit) const {
  int widest = 0;
  // An empty line's clue is "0".
  for (std::size_t y = 0; y < rowRuns_.size(); ++y)
    widest = std::max(widest, std::max(1, rowRuns_[y]) * perRun + std::max(1, rowDigits_[y]) * perDigit);
  return widest;
}

bool PuzzleModel::SetVerdictMarks(std::uint64_t version, const std::vector<int>& ambiguous,
                                  const std::vector<int>& open) {
  if (version != version_) return false;
  // Only the previous verdict's bits go; SetGivens does the reverse, so either can be renewed
  // alone.
  for (std::uint8_t& mark : marks_) mark &= kMarkGiven;
  for (const int cell : ambiguous) marks_[cell] |= kMarkAmbiguous;
  for (const int cell : open) marks_[cell] |= kMarkOpen;
  hasMarks_ = !ambiguous.empty() || !open.empty() || !givens_.empty();
  return true;
}

bool PuzzleModel::SetGivens(std::uint64_t version, std::vector<puzzle::Given> givens) {
  if (version != version_) return false;
  for (std::uint8_t& mark : marks_) mark &= static_cast<std::uint8_t>(~kMarkGiven);
  for (const puzzle::Given& given : givens)
    marks_[static_cast<std::size_t>(given.row) * grid_.width + given.column] |= kMarkGiven;
  givens_ = std::move(givens);
  hasMarks_ = true;
  return true;
}

}  // namespace velmaro::ui
