/*
 * Grades a checked puzzle from its verdict and the line solver's work, and reports traits of its
 * grid that merit a warning. WarningsOf only measures and FormatWarnings only puts the measures
 * into words, so the values can be used without the text. FormatQuality joins the grade line and
 * the warnings.
 */
#include "puzzle/Quality.h"

#include <cstdio>

namespace velmaro::puzzle {

namespace {

bool LongClue(const Runs& runs, int length) {
  const auto numbers = static_cast<std::int64_t>(runs.size());
  // Multiplying avoids the rounding of an integer division: 6 numbers are long for 17 cells (18 >
  // 17) but not for 18.
  return numbers > kLongClueNumbers && 3 * numbers > length;
}

// Names the first three lines, counted from 1, and sums up the rest: five lines give three names
// and "and 2 more". No lines give an empty text, which FormatWarnings relies on.
std::string LongLines(const char* kind, const std::vector<std::pair<int, int>>& lines, int length) {
  constexpr std::size_t kNamed = 3;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) {
    if (!text.empty()) text += ", ";
    text += std::string(kind) + " " + std::to_string(lines[i].first + 1) + " (" +
            std::to_string(lines[i].second) + " numbers for " + std::to_string(length) + " cells)";
  }
  if (lines.size() > kNamed) text += " and " + std::to_string(lines.size() - kNamed) + " more";
  return text;
}

}  // namespace

Grade GradeOf(Verdict verdict, const Difficulty& difficulty, int width, int height) {
  // A 20 x 20 puzzle with 200 line solves has 5 per line and is still easy; 201 make it medium.
  // The size test avoids a division by zero.
  const double perLine =
      width + height > 0 ? static_cast<double>(difficulty.lineSolves) / (width + height) : 0;
  switch (verdict) {
    case Verdict::kUniqueLineSolvable:
      return perLine <= kEasyRunsPerLine ? Grade::kEasy : Grade::kMedium;
    case Verdict::kUniqueNeedsSearch:
      return difficulty.searchNodes == 0 && perLine <= kHardRunsPerLine ? Grade::kHard : Grade::kVeryHard;
    default:
      return Grade::kNone;
  }
}

std::string_view GradeText(Grade grade) {
  switch (grade) {
    case Grade::kEasy:
      return "easy";
    case Grade::kMedium:
      return "medium";
    case Grade::kHard:
      return "hard";
    case Grade::kVeryHard:
      return "very hard";
    case Grade::kNone:
      break;
  }
  return "";
}

QualityWarnings WarningsOf(const Grid& grid) {
  QualityWarnings w;
  w.width = grid.width;
  w.height = grid.height;
  // Without cells the share would say nothing, so every warning stays off.
  if (grid.cells.empty()) return w;
  w.filledShare = grid.FilledShare();
  w.fewFilled = w.filledShare < kMinFill;
  w.manyFilled = w.filledShare > kMaxFill;
  const Clues clues = CluesOf(grid);
  // Counts lines without runs from one end up to the first that has some; if all are empty it
  // returns their full number, which the blank-grid tests below compare with the grid's size.
  auto emptyRun = [](const std::vector<Runs>& lines, bool fromEnd) {
    int count = 0;
    const int n = static_cast<int>(lines.size());
    while (count < n && lines[fromEnd ? n - 1 - count : count].empty()) ++count;
    return count;
  };
  w.emptyTop = emptyRun(clues.rows, false);
  // A blank grid is empty once, from the top and the left.
  w.emptyBottom = w.emptyTop == grid.height ? 0 : emptyRun(clues.rows, true);
  w.emptyLeft = emptyRun(clues.columns, false);
  w.emptyRight = w.emptyLeft == grid.width ? 0 : emptyRun(clues.columns, true);
  for (int y = 0; y < grid.height; ++y)
    if (LongClue(clues.rows[y], grid.width))
      w.longRows.emplace_back(y, static_cast<int>(clues.rows[y].size()));
  for (int x = 0; x < grid.width; ++x)
    if (LongClue(clues.columns[x], grid.height))
      w.longColumns.emplace_back(x, static_cast<int>(clues.columns[x].size()));
  return w;
}

std::string FormatWarnings(const QualityWarnings& w) {
  std::string text;
  char share[32];
  std::snprintf(share, sizeof share, "%.1f%%", 100.0 * w.filledShare);
  // The limits are spelled out in these two texts, so they must be changed together with kMinFill
  // and kMaxFill.
  if (w.fewFilled) text += "warning: " + std::string(share) + " of the cells are filled, under 10%\n";
  if (w.manyFilled) text += "warning: " + std::string(share) + " of the cells are filled, over 80%\n";
  std::string border;
  // Skips zero counts and joins the rest: 1 empty row on top and 2 empty columns on the left give
  // "1 row at the top, 2 columns on the left".
  auto add = [&](int count, const char* one, const char* many, const char* where) {
    if (!count) return;
    if (!border.empty()) border += ", ";
    border += std::to_string(count) + " " + (count == 1 ? one : many) + " " + where;
  };
  add(w.emptyTop, "row", "rows", "at the top");
  add(w.emptyBottom, "row", "rows", "at the bottom");
  add(w.emptyLeft, "column", "columns", "on the left");
  add(w.emptyRight, "column", "columns", "on the right");
  if (!border.empty()) text += "warning: empty border: " + border + "\n";
  if (!w.longRows.empty() || !w.longColumns.empty()) {
    // A row's cells number the grid's width, a column's its height, hence the crossed arguments.
    std::string lines = LongLines("row", w.longRows, w.width);
    const std::string columns = LongLines("column", w.longColumns, w.height);
    // The separator is added only when both kinds are present; otherwise one side is empty and
    // plain joining is enough.
    lines += !lines.empty() && !columns.empty() ? "; " + columns : columns;
    text += "warning: clues too long to print beside the grid: " + lines + "\n";
  }
  return text;
}

std::string FormatQuality(const CheckResult& result, const Grid& grid) {
  const Grade grade = GradeOf(result.verdict, result.difficulty, grid.width, grid.height);
  std::string text = grade == Grade::kNone ? "" : "grade: " + std::string(GradeText(grade)) + "\n";
  if (!grid.cells.empty()) text += FormatWarnings(WarningsOf(grid));
  return text;
}

}  // namespace velmaro::puzzle
