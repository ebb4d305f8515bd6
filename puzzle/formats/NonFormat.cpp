// The widely used ".non" text: width, height, rows and columns blocks, an optional goal, and property
// lines (title, by, copyright, license, ...). Read leniently, as common readers do: lines of other
// keywords are skipped; blank lines, CR LF, a byte-order mark and surrounding spaces are allowed; runs
// may be separated by commas or spaces; a missing width or height is taken from its block.
#include <cctype>

#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

// Splits a line into its first word and the rest, both trimmed.
std::pair<std::string, std::string_view> Keyword(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  constexpr std::size_t kLongestKeyword = 16;  // no need to copy a long word that is no keyword
  return {end > kLongestKeyword ? std::string() : Lower(line.substr(0, end)), Trim(line.substr(end))};
}

std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

struct Block {
  int line = 0;  // of its keyword; 0 when absent
  std::vector<Runs> lines;
};

}  // namespace

Puzzle ParseNon(std::string_view text) {
  Puzzle puzzle;
  std::string catalogue;
  int width = 0, height = 0, widthLine = 0, heightLine = 0, goalLine = 0;
  std::string goal;
  Block rows, columns;
  Block* block = nullptr;

  Lines lines(text);
  for (std::string_view raw; lines.Next(raw);) {
    const int lineNumber = lines.Number();
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    // Inside a block only a word starts something else; anything else is a clue, good or bad.
    if (IsDigit(line.front()) || (block && !std::isalpha(static_cast<unsigned char>(line.front())))) {
      if (!block) Fail(lineNumber, MessageId::kNonClueOutsideBlocks);
      CheckLineCount(block->lines.size(), lineNumber);
      block->lines.push_back(ReadRuns(line, lineNumber, ","));
      continue;
    }
    block = nullptr;
    const auto [keyword, rest] = Keyword(line);
    if (keyword == "width" || keyword == "height") {
      const bool isWidth = keyword == "width";
      int& value = isWidth ? width : height;
      int& seen = isWidth ? widthLine : heightLine;
      if (seen) Fail(lineNumber, isWidth ? MessageId::kNonSecondWidth : MessageId::kNonSecondHeight);
      if (!ReadNumber(rest, value) || value < 1)
        Fail(lineNumber, {isWidth ? MessageId::kNonBadWidth : MessageId::kNonBadHeight, {Shown(rest)}});
      seen = lineNumber;
    } else if (keyword == "rows" || keyword == "columns") {
      const bool isRows = keyword == "rows";
      Block& found = isRows ? rows : columns;
      if (found.line) Fail(lineNumber, isRows ? MessageId::kNonSecondRows : MessageId::kNonSecondColumns);
      if (!rest.empty())
        Fail(lineNumber, {isRows ? MessageId::kNonAfterRows : MessageId::kNonAfterColumns, {Shown(rest)}});
      found.line = lineNumber;
      block = &found;
    } else if (keyword == "goal") {
      if (goalLine) Fail(lineNumber, MessageId::kNonSecondGoal);
      goal = std::string(Unquote(rest));
      goalLine = lineNumber;
    } else if (keyword == "title" || keyword == "by" || keyword == "copyright" || keyword == "license" ||
               keyword == "catalogue") {
      CheckPrintable(rest, lineNumber);
      std::string& target = keyword == "title"       ? puzzle.info.title
                            : keyword == "by"        ? puzzle.info.author
                            : keyword == "copyright" ? puzzle.info.copyright
                            : keyword == "license"   ? puzzle.info.license
                                                     : catalogue;
      target = std::string(Unquote(rest));
    }
    // Any other line (color, maxrule, ...) tells nothing about a black-and-white puzzle.
  }

  if (!rows.line) Fail(MessageId::kNonNoRows);
  if (!columns.line) Fail(MessageId::kNonNoColumns);
  if (!heightLine) height = static_cast<int>(rows.lines.size());
  if (!widthLine) width = static_cast<int>(columns.lines.size());
  auto checkCount = [](const Block& b, int expected, MessageId fault) {
    if (b.lines.size() != static_cast<std::size_t>(expected))
      Fail(b.line, {fault, {b.lines.size(), expected}});
  };
  checkCount(rows, height, MessageId::kNonRowsCount);
  checkCount(columns, width, MessageId::kNonColumnsCount);
  puzzle.clues.width = width;
  puzzle.clues.height = height;
  puzzle.clues.rows = std::move(rows.lines);
  puzzle.clues.columns = std::move(columns.lines);

  if (goalLine) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    if (goal.size() != cells) {
      Fail(goalLine, {MessageId::kNonGoalSize, {goal.size(), cells}});
    }
    Grid grid(width, height);
    for (std::size_t i = 0; i < cells; ++i) {
      if (goal[i] != '0' && goal[i] != '1')
        Fail(goalLine, {MessageId::kNonGoalHolds, {Shown(goal.substr(i, 1))}});
      grid.cells[i] = goal[i] == '1';
    }
    puzzle.goal = std::move(grid);
  }
  FinishPuzzle(puzzle, goalLine);
  if (puzzle.info.title.empty()) puzzle.info.title = std::move(catalogue);
  return puzzle;
}

std::string WriteNon(const Puzzle& puzzle) {
  std::string text;
  auto property = [&](const char* keyword, const std::string& value) {
    const std::string shown = OneLine(value, '"');
    if (!shown.empty()) text += std::string(keyword) + " \"" + shown + "\"\n";
  };
  property("title", puzzle.info.title);
  property("by", puzzle.info.author);
  property("copyright", puzzle.info.copyright);
  property("license", puzzle.info.license);
  const Clues& clues = puzzle.clues;
  text += "width " + std::to_string(clues.width) + "\nheight " + std::to_string(clues.height) + "\n\nrows\n";
  for (const Runs& runs : clues.rows) text += FormatRuns(runs, ",") + "\n";
  text += "\ncolumns\n";
  for (const Runs& runs : clues.columns) text += FormatRuns(runs, ",") + "\n";
  if (puzzle.goal) {
    text += "\ngoal \"";
    for (const std::uint8_t cell : puzzle.goal->cells) text += cell ? '1' : '0';
    text += "\"\n";
  }
  return text;
}

}  // namespace velmaro::puzzle
