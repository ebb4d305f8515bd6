/*
 * Turns digit text into solution grids, derives the run-length clues of a grid, checks clues and
 * prints them. FromRows passes the whole size through SizeRefusal and then each row through
 * SetRow; both hand back a refusal message, which FromRows throws. CluesOf reads rows and columns
 * alike through RunsOf, since a column is the same cell array walked with a stride of one grid
 * width. ValidateClues throws at the first fault it meets, while Satisfies derives a grid's clues
 * afresh and compares them.
 */
#include "puzzle/Grid.h"

#include <numeric>

#include "core/Errors.h"
#include "core/Messages.h"
#include "files/MatrixText.h"

namespace velmaro::puzzle {

Grid::Grid(int width, int height)
    : width(width),
      height(height),
      cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

Grid Grid::FromRows(const std::vector<std::string>& rows) {
  // The first row sets the width, so a later row of another length is refused by SetRow.
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  // The size must pass before the casts to int and before the cells are allocated.
  if (std::optional<Message> refusal = SizeRefusal(width, rows.size())) throw MessageError(*refusal);
  Grid grid(static_cast<int>(width), static_cast<int>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    if (std::optional<Message> refusal = grid.SetRow(static_cast<int>(y), rows[y]))
      throw MessageError(*refusal);
  }
  return grid;
}

std::optional<Message> Grid::SizeRefusal(std::size_t width, std::size_t height) {
  if (width == 0 || height == 0) return Message(MessageId::kMatrixNoCells);
  // The sides are tested first, which bounds the product to 2^32 and keeps it well inside 64 bits.
  // The cell limit itself is allowed: 65536 x 4096 is exactly 2^28 and passes.
  if (width > static_cast<std::size_t>(kMaxSide) || height > static_cast<std::size_t>(kMaxSide) ||
      static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > kMaxCells) {
    return Message(MessageId::kMatrixTooLarge, {width, height});
  }
  return std::nullopt;
}

// The caller must keep y within the height, as it is not tested here. Messages count rows and
// cells from 1. The length is tested before anything is written, but a bad character found midway
// leaves the cells before it already set.
std::optional<Message> Grid::SetRow(int y, std::string_view text) {
  const auto length = static_cast<std::size_t>(width);
  if (text.size() != length) {
    return Message(MessageId::kMatrixLineLength, {y + 1, text.size(), width});
  }
  std::uint8_t* row = cells.data() + static_cast<std::size_t>(y) * length;
  for (std::size_t x = 0; x < length; ++x) {
    const auto c = static_cast<std::uint8_t>(text[x]);
    if (!IsMatrixCell(c)) {
      return Message(MessageId::kMatrixNotADigit, {y + 1, x + 1});
    }
    row[x] = IsFilledCell(c);
  }
  return std::nullopt;
}

std::vector<std::string> Grid::Rows() const {
  std::vector<std::string> rows(static_cast<std::size_t>(height),
                                std::string(static_cast<std::size_t>(width), '0'));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (Filled(y, x)) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '1';
    }
  }
  return rows;
}

double Grid::FilledShare() const {
  if (cells.empty()) return 0.0;
  // Cells hold 0 or 1, so their sum is the number filled. The size_t start value makes the sum run
  // in that type rather than in a narrower one.
  const std::size_t filled = std::accumulate(cells.begin(), cells.end(), std::size_t{0});
  return static_cast<double>(filled) / static_cast<double>(cells.size());
}

// Steps `stride` entries from one cell to the next; the cells 1 1 0 1 give {2, 1}.
Runs RunsOf(const std::uint8_t* cells, int length, int stride) {
  Runs runs;
  int run = 0;
  for (int i = 0; i < length; ++i) {
    if (cells[static_cast<std::size_t>(i) * stride]) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  // A run that touches the end of the line has no empty cell after it to close it.
  if (run > 0) runs.push_back(run);
  return runs;
}

Clues CluesOf(const Grid& grid) {
  Clues clues;
  clues.width = grid.width;
  clues.height = grid.height;
  clues.rows.reserve(static_cast<std::size_t>(grid.height));
  clues.columns.reserve(static_cast<std::size_t>(grid.width));
  for (int y = 0; y < grid.height; ++y) {
    clues.rows.push_back(RunsOf(grid.cells.data() + static_cast<std::size_t>(y) * grid.width, grid.width, 1));
  }
  // Column x starts at entry x and steps one width per row: with width 5, column 2 reads entries
  // 2, 7, 12 and so on.
  for (int x = 0; x < grid.width; ++x)
    clues.columns.push_back(RunsOf(grid.cells.data() + x, grid.height, grid.width));
  return clues;
}

namespace {

// `runFault` and `lengthFault` name the row or the column.
std::int64_t CheckLines(const std::vector<Runs>& lines, int length, MessageId runFault,
                        MessageId lengthFault) {
  // The filled cells over all lines, returned so that the caller can compare rows with columns.
  std::int64_t total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::int64_t needed = 0;
    for (const int run : lines[i]) {
      if (run < 1) Throw(runFault, {i + 1, run});
      needed += run;
      total += run;
    }
    // Neighbouring runs need at least one empty cell between them: {3, 1, 2} takes 6 cells and 2
    // gaps, so 8. An empty line must skip this, or it would need -1.
    if (!lines[i].empty()) needed += static_cast<std::int64_t>(lines[i].size()) - 1;
    if (needed > length) {
      Throw(lengthFault, {i + 1, FormatRuns(lines[i], ","), needed, length});
    }
  }
  return total;
}

}  // namespace

void ValidateClues(const Clues& clues) {
  if (clues.width < 1 || clues.height < 1 || clues.width > kMaxSide || clues.height > kMaxSide ||
      static_cast<std::int64_t>(clues.width) * clues.height > kMaxCells) {
    Throw(MessageId::kPuzzleUnsupportedSize, {clues.width, clues.height});
  }
  // With the counts settled first, a line number in a later message names a real row or column.
  if (clues.rows.size() != static_cast<std::size_t>(clues.height) ||
      clues.columns.size() != static_cast<std::size_t>(clues.width)) {
    Throw(MessageId::kClueCounts, {clues.rows.size(), clues.columns.size(), clues.width, clues.height});
  }
  const std::int64_t byRows =
      CheckLines(clues.rows, clues.width, MessageId::kRowClueRun, MessageId::kRowClueTooLong);
  const std::int64_t byColumns =
      CheckLines(clues.columns, clues.height, MessageId::kColumnClueRun, MessageId::kColumnClueTooLong);
  // A filled cell is counted once in its row and once in its column, so both totals must agree.
  if (byRows != byColumns) {
    Throw(MessageId::kCluesDisagree, {byRows, byColumns});
  }
}

bool Satisfies(const Grid& grid, const Clues& clues) {
  return grid.width == clues.width && grid.height == clues.height && CluesOf(grid) == clues;
}

std::string FormatRuns(const Runs& runs, std::string_view separator) {
  if (runs.empty()) return "0";
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += separator;
    text += std::to_string(runs[i]);
  }
  return text;
}

std::string FormatCluesText(const Clues& clues) {
  std::string text;
  for (const Runs& runs : clues.rows) text += FormatRuns(runs, " ") + "\n";
  text += "--\n";
  for (const Runs& runs : clues.columns) text += FormatRuns(runs, " ") + "\n";
  return text;
}

}  // namespace velmaro::puzzle
