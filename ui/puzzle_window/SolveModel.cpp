/*
 * Keeps a player's attempt at a nonogram beside its solution: the cells marked so far, which clue
 * numbers are done, which lines miss their clue, the undo history and the time taken. Strokes,
 * undo, redo and hints all change cells through Set, which rechecks the row and the column
 * crossing there, and then TimeState stops or resumes the clock. A stroke is begun, painted cell
 * by cell and ended, and undoes as one move. The first `done_` entries of `moves_` are in force,
 * the rest can be redone.
 */
#include "ui/puzzle_window/SolveModel.h"

#include <algorithm>

namespace velmaro::ui {

SolveModel::SolveModel(puzzle::Grid solution)
    : solution_(std::move(solution)),
      clues_(puzzle::CluesOf(solution_)),
      cells_(solution_.cells.size(), kOpen),
      rowDone_(static_cast<std::size_t>(solution_.height)),
      columnDone_(static_cast<std::size_t>(solution_.width)),
      rowWrong_(static_cast<std::size_t>(solution_.height), 0),
      columnWrong_(static_cast<std::size_t>(solution_.width), 0),
      started_(std::chrono::steady_clock::now()) {
  // The wrong flags start at 0, so this first pass over the rows and columns brings `wrongLines_`
  // in step with the blank grid. A line with an empty clue is right from the start.
  for (int y = 0; y < Height(); ++y) UpdateLine(true, y);
  for (int x = 0; x < Width(); ++x) UpdateLine(false, x);
  TimeState();
}

void SolveModel::UpdateLine(bool isRow, int index) {
  const int length = isRow ? Width() : Height();
  const puzzle::Runs& runs = isRow ? clues_.rows[index] : clues_.columns[index];
  line_.resize(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) line_[i] = isRow ? Cell(index, i) : Cell(i, index);
  // Whether the filled cells are the clue exactly.
  puzzle::Runs filled;
  // The extra pass at i == length closes a run that touches the edge: filled, filled, open, filled
  // gives 2, then 1 at i = 4.
  for (int i = 0, run = 0; i <= length; ++i) {
    if (i < length && line_[i] == kFilled) {
      ++run;
    } else if (run) {
      filled.push_back(run);
      run = 0;
    }
  }
  std::uint8_t& wrong = isRow ? rowWrong_[index] : columnWrong_[index];
  const std::uint8_t nowWrong = filled != runs;
  // Adds 1, 0 or -1, so the count stays right without looking at the other lines.
  wrongLines_ += nowWrong - wrong;
  wrong = nowWrong;

  std::vector<bool>& done = isRow ? rowDone_[index] : columnDone_[index];
  if (runs.empty()) {
    done.assign(1, filled.empty());  // the "0" of an empty line
    return;
  }
  done.assign(runs.size(), false);
  if (!solver_.StartRanges(runs, line_, first_, last_)) return;  // the player's cells contradict the clue
  // A number is done when it has one possible start and its cells are all filled. The second test
  // matters: 3 1 in five cells has fixed starts 0 and 4 even while the line is blank.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (first_[r] != last_[r]) continue;
    bool all = true;
    for (int i = first_[r]; i < first_[r] + runs[r] && all; ++i) all = line_[i] == kFilled;
    done[r] = all;
  }
}

// Cells are numbered row by row: at width 5, cell 7 is row 1, column 2. Records no move and leaves
// the clock alone; callers do both.
void SolveModel::Set(int cell, std::uint8_t value) {
  cells_[cell] = value;
  UpdateLine(true, cell / Width());
  UpdateLine(false, cell % Width());
}

void SolveModel::BeginStroke(int row, int column, std::uint8_t value) {
  if (stroke_) EndStroke();
  if (row < 0 || row >= Height() || column < 0 || column >= Width()) return;
  // Starting on a cell that already has the value turns the whole stroke into an eraser. Nothing
  // is painted yet.
  stroke_ = Stroke{Cell(row, column) == value ? kOpen : value, {}};
}

bool SolveModel::Paint(int row, int column) {
  if (!stroke_ || row < 0 || row >= Height() || column < 0 || column >= Width()) return false;
  const int cell = static_cast<int>(Index(row, column));
  // A cell crossed twice is recorded once, and a stroke that changes nothing leaves the redo moves
  // alone.
  if (cells_[cell] == stroke_->value) return false;
  Move& move = stroke_->move;
  if (move.cells.empty()) {
    // The first change of a stroke is a new move: whatever was undone is gone.
    moves_.resize(done_);
    moves_.push_back({});
    ++done_;
  }
  // This is the stroke's own move only because Push, Undo and Redo end the stroke first.
  Move& recorded = moves_.back();
  recorded.cells.push_back(cell);
  recorded.before.push_back(cells_[cell]);
  recorded.after.push_back(stroke_->value);
  move.cells.push_back(cell);
  Set(cell, stroke_->value);
  TimeState();
  return true;
}

void SolveModel::EndStroke() { stroke_.reset(); }

// Only records: the caller has already set the cells.
void SolveModel::Push(Move move) {
  EndStroke();
  moves_.resize(done_);
  moves_.push_back(std::move(move));
  ++done_;
}

void SolveModel::Replay(const Move& move, bool forward) {
  for (std::size_t i = move.cells.size(); i-- > 0;) {
    // Backwards when undoing, so that a cell set twice in one move ends as it began.
    const std::size_t at = forward ? move.cells.size() - 1 - i : i;
    Set(move.cells[at], forward ? move.after[at] : move.before[at]);
  }
  TimeState();
}

void SolveModel::Undo() {
  EndStroke();
  if (CanUndo()) Replay(moves_[--done_], false);
}

void SolveModel::Redo() {
  EndStroke();
  if (CanRedo()) Replay(moves_[done_++], true);
}

// Judged by the stored solution, not by the clues; open cells are never wrong.
std::vector<int> SolveModel::WrongCells() const {
  std::vector<int> wrong;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if ((cells_[i] == kFilled && !solution_.cells[i]) || (cells_[i] == kEmpty && solution_.cells[i]))
      wrong.push_back(static_cast<int>(i));
  }
  return wrong;
}

std::optional<SolveModel::Hint> SolveModel::FindHint() {
  // A line the player's cells contradict comes first: a step from a wrong cell would only mislead.
  std::optional<Hint> step;
  for (const bool isRow : {true, false}) {
    const int lines = isRow ? Height() : Width();
    const int length = isRow ? Width() : Height();
    for (int index = 0; index < lines; ++index) {
      const puzzle::Runs& runs = isRow ? clues_.rows[index] : clues_.columns[index];
      auto at = [&](int i) { return static_cast<int>(isRow ? Index(index, i) : Index(i, index)); };
      line_.resize(static_cast<std::size_t>(length));
      for (int i = 0; i < length; ++i) line_[i] = cells_[at(i)];
      if (!solver_.Solve(runs, line_)) return Hint{isRow, index, true, {}};
      // Keeps the first step found, but later lines are still solved in case one is contradicted.
      if (step) continue;
      Hint hint{isRow, index, false, {}};
      for (int i = 0; i < length; ++i) {
        if (cells_[at(i)] == kOpen && line_[i] != kOpen) hint.cells.emplace_back(at(i), line_[i]);
      }
      if (!hint.cells.empty()) step = std::move(hint);
    }
  }
  // Empty when no line is contradicted and none yields a new cell.
  return step;
}

void SolveModel::ApplyHint(const Hint& hint) {
  Move move;
  for (const auto& [cell, value] : hint.cells) {
    // Skipped cells keep the move to real changes; a contradiction's hint has no cells, so it adds
    // no move and keeps the redo moves.
    if (cells_[cell] == value) continue;
    move.cells.push_back(cell);
    move.before.push_back(cells_[cell]);
    move.after.push_back(value);
  }
  if (move.cells.empty()) return;
  for (std::size_t i = 0; i < move.cells.size(); ++i) Set(move.cells[i], move.after[i]);
  Push(std::move(move));
  TimeState();
}

void SolveModel::TimeState() {
  if (Solved() && !finished_) finished_ = std::chrono::steady_clock::now() - started_;
  // `started_` stays put, so a puzzle solved at 60 s and undone at 90 s goes on from 90, not 60.
  if (!Solved()) finished_.reset();
}

std::chrono::steady_clock::duration SolveModel::Elapsed() const {
  return finished_ ? *finished_ : std::chrono::steady_clock::now() - started_;
}

}  // namespace velmaro::ui
