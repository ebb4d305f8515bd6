// Olšák's ".g" text: free comment lines, then a line starting with ":" before the row clues, another
// before the column clues, and an optional last one that ends the task. One clue per line, runs
// separated by spaces; an empty line (or "0") is an empty row or column.
#include <cctype>

#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

Puzzle ParseG(std::string_view text) {
  Puzzle puzzle;
  std::vector<Runs> sections[2];
  int colons = 0;
  int firstColon = 0;
  Lines lines(text);
  for (std::string_view line; lines.Next(line);) {
    const int lineNumber = lines.Number();
    if (!line.empty() && line.front() == ':') {
      if (++colons == 1) firstColon = lineNumber;
      if (colons == 3) break;  // the rest of the file is not the task's
      continue;
    }
    if (colons == 0) {
      // "#d" declares colours, "#t" and the like triangles and triddlers.
      if (line.size() >= 2 && line[0] == '#' && std::isalpha(static_cast<unsigned char>(line[1])))
        Fail(lineNumber, MessageId::kGNotBlackAndWhite);
      continue;
    }
    std::vector<Runs>& section = sections[colons - 1];
    CheckLineCount(section.size(), lineNumber);
    for (const char c : line) {
      if (std::isalpha(static_cast<unsigned char>(c)))
        Fail(lineNumber, {MessageId::kGColourLine, {Shown(Trim(line))}});
    }
    section.push_back(ReadRuns(line, lineNumber, ""));
  }
  if (colons == 0) Fail(MessageId::kGNoRowColon);
  if (colons == 1) Fail(firstColon, MessageId::kGNoColumnColon);
  // Without a closing ":" the blank lines at the end are the file's, not empty columns.
  if (colons == 2) {
    std::vector<Runs>& columns = sections[1];
    while (!columns.empty() && columns.back().empty()) columns.pop_back();
  }
  puzzle.clues.rows = std::move(sections[0]);
  puzzle.clues.columns = std::move(sections[1]);
  puzzle.clues.height = static_cast<int>(puzzle.clues.rows.size());
  puzzle.clues.width = static_cast<int>(puzzle.clues.columns.size());
  FinishPuzzle(puzzle, 0);
  return puzzle;
}

std::string WriteG(const Puzzle& puzzle) {
  std::string text;
  // Comment lines; none may start with ":".
  auto comment = [&](const char* label, const std::string& value) {
    const std::string shown = OneLine(value);
    if (!shown.empty()) text += std::string(label) + ": " + shown + "\n";
  };
  comment("Title", puzzle.info.title);
  comment("Author", puzzle.info.author);
  comment("Copyright", puzzle.info.copyright);
  comment("License", puzzle.info.license);
  auto section = [&](const char* head, const std::vector<Runs>& lines) {
    text += head;
    for (const Runs& runs : lines) {
      if (!runs.empty()) text += FormatRuns(runs, " ");
      text += '\n';
    }
  };
  section(": rows\n", puzzle.clues.rows);
  section(": columns\n", puzzle.clues.columns);
  text += ": end\n";
  return text;
}

}  // namespace velmaro::puzzle
