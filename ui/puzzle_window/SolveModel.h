#pragma once
// The puzzle as a player meets it: the clues of the maker's grid over an empty grid, the player's cells
// (filled, marked empty or open), the clue numbers line logic says they satisfy, a check against the
// maker's grid, a hint of one step of line logic, and undo and redo of the moves. No widgets.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "puzzle/Grid.h"
#include "puzzle/LineSolver.h"

namespace velmaro::ui {

class SolveModel {
 public:
  // What a player's cell holds: open, filled, or marked empty (the line solver's values).
  static constexpr std::uint8_t kOpen = puzzle::kUnknown;
  static constexpr std::uint8_t kFilled = puzzle::kFilled;
  static constexpr std::uint8_t kEmpty = puzzle::kEmpty;

  explicit SolveModel(puzzle::Grid solution);

  int Width() const { return solution_.width; }
  int Height() const { return solution_.height; }
  const puzzle::Clues& Clues() const { return clues_; }
  std::uint8_t Cell(int row, int column) const { return cells_[Index(row, column)]; }

  // A stroke of the mouse sets every cell it passes to one value, as one move. Its value is `value`,
  // or open when the first cell holds `value` already (a second click clears).
  void BeginStroke(int row, int column, std::uint8_t value);
  bool Paint(int row, int column);  // whether the cell changed
  void EndStroke();

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < moves_.size(); }
  void Undo();
  void Redo();

  // Per line, per clue number: whether line logic on the player's cells places it where the player has
  // filled all of its cells.
  const std::vector<bool>& RowDone(int row) const { return rowDone_[row]; }
  const std::vector<bool>& ColumnDone(int column) const { return columnDone_[column]; }
  // Every row and column holds exactly its clue (any solution counts, not only the maker's).
  bool Solved() const { return wrongLines_ == 0; }

  // The cells the player has set against the maker's grid: filled where it is empty, or marked empty
  // where it is filled (row * width + column).
  std::vector<int> WrongCells() const;

  // One step of line logic from the player's cells: the first line, rows before columns, that settles
  // open cells, with those cells and their values; but first a line the player's cells leave no
  // placement for (`contradiction`, nothing to settle). Nothing when line logic goes no further.
  struct Hint {
    bool isRow = true;
    int line = 0;
    bool contradiction = false;
    std::vector<std::pair<int, std::uint8_t>> cells;  // (row * width + column, value)
  };
  std::optional<Hint> FindHint();
  // The hint's cells set, as one move.
  void ApplyHint(const Hint& hint);

  // Time spent solving, stopped once solved.
  std::chrono::steady_clock::duration Elapsed() const;

 private:
  struct Move {
    std::vector<int> cells;
    std::vector<std::uint8_t> before, after;
  };
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * solution_.width + column;
  }
  void Set(int cell, std::uint8_t value);
  void UpdateLine(bool isRow, int line);
  void Push(Move move);
  void Replay(const Move& move, bool forward);
  void TimeState();

  puzzle::Grid solution_;
  puzzle::Clues clues_;
  std::vector<std::uint8_t> cells_;
  std::vector<std::vector<bool>> rowDone_, columnDone_;
  std::vector<std::uint8_t> rowWrong_, columnWrong_;  // the line's filled cells are not exactly its clue
  int wrongLines_ = 0;
  std::vector<Move> moves_;
  std::size_t done_ = 0;
  struct Stroke {
    std::uint8_t value;
    Move move;
  };
  std::optional<Stroke> stroke_;
  puzzle::LineSolver solver_;
  std::vector<std::uint8_t> line_;
  std::vector<int> first_, last_;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::duration> finished_;
};

}  // namespace velmaro::ui
