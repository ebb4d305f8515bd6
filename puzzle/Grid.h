#pragma once
// A nonogram's solution grid and its row and column clues.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Messages.h"

namespace velmaro::puzzle {

// Bounds for puzzles read from outside: a side fits any picture side, and the cells stay within the
// picture cap so a grid never needs more than that many bytes.
inline constexpr int kMaxSide = 1 << 16;
inline constexpr std::int64_t kMaxCells = std::int64_t{1} << 28;

struct Grid {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> cells;  // row by row, 1 filled, 0 empty

  Grid() = default;
  Grid(int width, int height);  // all empty
  // One string per row; '0' is empty, any other digit filled. Throws Error on an empty list, rows of
  // different lengths or a character that is not a digit.
  static Grid FromRows(const std::vector<std::string>& rows);
  // FromRows in steps, for rows read one by one: its refusal of `height` rows, the first `width` cells
  // long (no cells, too large), and of one row (another length, a cell that is not a digit), which
  // otherwise sets row y.
  static std::optional<Message> SizeRefusal(std::size_t width, std::size_t height);
  std::optional<Message> SetRow(int y, std::string_view text);

  bool Filled(int row, int column) const {
    return cells[static_cast<std::size_t>(row) * width + column] != 0;
  }
  void Set(int row, int column, bool filled) {
    cells[static_cast<std::size_t>(row) * width + column] = filled ? 1 : 0;
  }
  std::vector<std::string> Rows() const;  // '0'/'1' strings
  double FilledShare() const;             // 0..1
  bool operator==(const Grid&) const = default;
};

using Runs = std::vector<int>;  // run lengths of one line, in order; empty for an empty line

struct Clues {
  int width = 0;
  int height = 0;
  std::vector<Runs> rows;     // height entries
  std::vector<Runs> columns;  // width entries
  bool operator==(const Clues&) const = default;
};

Clues CluesOf(const Grid& grid);
Runs RunsOf(const std::uint8_t* cells, int length, int stride);

// Throws Error naming the first line whose runs do not fit, or rows and columns that fill different
// numbers of cells (such clues have no solution).
void ValidateClues(const Clues& clues);
bool Satisfies(const Grid& grid, const Clues& clues);

// One line per row, "--", one line per column; runs separated by spaces, "0" for an empty line.
// Every line ends with "\n".
std::string FormatCluesText(const Clues& clues);
std::string FormatRuns(const Runs& runs, std::string_view separator);

// A cell given in advance; row and column count from 0.
struct Given {
  int row = 0;
  int column = 0;
  bool filled = false;
  bool operator==(const Given&) const = default;
};

}  // namespace velmaro::puzzle
