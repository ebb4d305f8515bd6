/*
 * Turns puzzle text into clues, an optional goal grid and a title, and writes them back as text.
 * ParseNon makes one pass over the lines, with a pointer to the open block deciding where a clue
 * goes. Checks that need the whole text, such as line counts against width and height, wait until
 * after the pass, because the keywords may come in any order. The goal is checked last, since it
 * needs the final size and validated clues. LooksLikeNon splits lines the same way but stops at
 * the first keyword that settles the format.
 */
#include "puzzle/NonFormat.h"

#include <cctype>

#include "platform/Errors.h"

namespace velmaro::puzzle {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A carriage return counts as space, so Trim removes the CR of a CR LF line end; the line feed is
// missing here because lines are already split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
  // bytes above 127 give where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits a line into its first word and the rest, both trimmed.
std::pair<std::string, std::string_view> Keyword(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  constexpr std::size_t kLongestKeyword = 16;  // no need to copy a long word that is no keyword
  // An overlong word comes back as an empty keyword, which matches no branch in ParseNon, so its
  // line is skipped like that of any unknown word.
  return {end > kLongestKeyword ? std::string() : Lower(line.substr(0, end)), Trim(line.substr(end))};
}

std::string_view Unquote(std::string_view s) {
  // The size test keeps a lone quote mark from being taken as both the opening and the closing
  // one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::string Shown(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out(s.substr(0, kShown));
  if (s.size() > kShown) out += "...";
  return out;
}

[[noreturn]] void Fail(int line, const std::string& what) {
  throw Error("Puzzle file, line " + std::to_string(line) + ": " + what);
}

// A positive whole number up to kMaxSide.
bool ReadNumber(std::string_view s, int& value) {
  // Six digits give at most 999999, so the sum below cannot overflow an int. Leading zeros count
  // as digits too.
  if (s.empty() || s.size() > 6) return false;
  value = 0;
  for (const char c : s) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  // Zero passes here and is left to the callers: ReadRuns takes it as the clue of an empty line,
  // ParseNon refuses it as a width or height.
  return value <= kMaxSide;
}

// Reads one clue line; "3,1 2" gives 3, 1, 2 and a lone "0" gives no runs. wantNumber is set at
// the start and after each comma, so ",3", "3,,1" and "3," all fail, while spaces change nothing.
Runs ReadRuns(std::string_view line, int lineNumber) {
  Runs runs;
  bool sawZero = false;
  bool wantNumber = true;  // at the start, and after a comma
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == ',') {
      if (wantNumber) Fail(lineNumber, "a run length is missing in \"" + Shown(line) + "\"");
      wantNumber = true;
      ++i;
    } else if (IsDigit(c)) {
      std::size_t end = i;
      while (end < line.size() && IsDigit(line[end])) ++end;
      int value = 0;
      if (!ReadNumber(line.substr(i, end - i), value)) {
        Fail(lineNumber, "the run length " + Shown(line.substr(i, end - i)) + " is too large");
      }
      if (value == 0) {
        sawZero = true;
      } else {
        runs.push_back(value);
        // Runs need a gap between them, so n cells hold at most (n + 1) / 2 runs, 3 for n = 5;
        // this bound is never below that and stops an endless line early.
        if (runs.size() > static_cast<std::size_t>(kMaxSide / 2 + 1)) Fail(lineNumber, "too many runs");
      }
      wantNumber = false;
      i = end;
    } else {
      Fail(lineNumber, "\"" + Shown(line.substr(i)) + "\" is not a run length");
    }
  }
  if (wantNumber) Fail(lineNumber, "a run length is missing in \"" + Shown(line) + "\"");
  // Tested after the loop because the zero may stand before or after the other numbers: "0 3" and
  // "3 0" both fail.
  if (sawZero && !runs.empty()) Fail(lineNumber, "a run of 0 cells in \"" + Shown(line) + "\"");
  return runs;
}

// Line numbers start at 1, so the keyword's line also serves as the flag that the block was seen,
// and a wrong count found after the pass can still name a line.
struct Block {
  int line = 0;  // of its keyword; 0 when absent
  std::vector<Runs> lines;
};

}  // namespace

NonPuzzle ParseNon(std::string_view text) {
  // With the mark left in place the first word would not match its keyword. substr shortens itself
  // to the text, so a text under three bytes is fine.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  NonPuzzle puzzle;
  std::string catalogue;
  int width = 0, height = 0, widthLine = 0, heightLine = 0, goalLine = 0;
  std::string goal;
  Block rows, columns;
  Block* block = nullptr;

  int lineNumber = 0;
  // A text ending in a line feed gives one more, empty line, which is skipped; pos then lies past
  // the size and ends the loop.
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    // Inside a block only a word starts something else; anything else is a clue, good or bad.
    if (IsDigit(line.front()) || (block && !std::isalpha(static_cast<unsigned char>(line.front())))) {
      if (!block) Fail(lineNumber, "a clue outside the rows and columns blocks");
      if (block->lines.size() >= static_cast<std::size_t>(kMaxSide))
        Fail(lineNumber, "too many lines in the block");
      block->lines.push_back(ReadRuns(line, lineNumber));
      continue;
    }
    block = nullptr;
    const auto [keyword, rest] = Keyword(line);
    if (keyword == "width" || keyword == "height") {
      int& value = keyword == "width" ? width : height;
      int& seen = keyword == "width" ? widthLine : heightLine;
      if (seen) Fail(lineNumber, "a second " + keyword);
      if (!ReadNumber(rest, value) || value < 1)
        Fail(lineNumber, "the " + keyword + " \"" + Shown(rest) + "\" is not a positive number");
      seen = lineNumber;
    } else if (keyword == "rows" || keyword == "columns") {
      Block& found = keyword == "rows" ? rows : columns;
      if (found.line) Fail(lineNumber, "a second " + keyword + " block");
      if (!rest.empty()) Fail(lineNumber, "unexpected \"" + Shown(rest) + "\" after " + keyword);
      found.line = lineNumber;
      block = &found;
    } else if (keyword == "goal") {
      if (goalLine) Fail(lineNumber, "a second goal");
      goal = std::string(Unquote(rest));
      goalLine = lineNumber;
    } else if (keyword == "title") {
      puzzle.title = std::string(Unquote(rest));
    } else if (keyword == "catalogue") {
      catalogue = std::string(Unquote(rest));
    }
    // Any other line (by, copyright, license, ...) tells nothing about the puzzle.
  }

  if (!rows.line) throw Error("Puzzle file: the rows block is missing");
  if (!columns.line) throw Error("Puzzle file: the columns block is missing");
  // A size taken from its block makes the count check below hold by itself; the check matters when
  // the text states the size.
  if (!heightLine) height = static_cast<int>(rows.lines.size());
  if (!widthLine) width = static_cast<int>(columns.lines.size());
  auto checkCount = [](const Block& b, int expected, const char* what, const char* size) {
    if (b.lines.size() != static_cast<std::size_t>(expected)) {
      Fail(b.line, std::string("the ") + what + " block has " + std::to_string(b.lines.size()) +
                       " lines, the " + size + " is " + std::to_string(expected));
    }
  };
  checkCount(rows, height, "rows", "height");
  checkCount(columns, width, "columns", "width");
  puzzle.clues.width = width;
  puzzle.clues.height = height;
  puzzle.clues.rows = std::move(rows.lines);
  puzzle.clues.columns = std::move(columns.lines);
  try {
    ValidateClues(puzzle.clues);
  } catch (const Error& error) {
    // Clue errors come without a line number, so only the prefix is added.
    throw Error("Puzzle file: " + error.Text());
  }

  if (goalLine) {
    // The cast comes first so that the product is formed in std::size_t rather than int.
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The loop below indexes the goal by cell, so its length must be settled first.
    if (goal.size() != cells) {
      Fail(goalLine,
           "the goal has " + std::to_string(goal.size()) + " cells, the puzzle " + std::to_string(cells));
    }
    Grid grid(width, height);
    for (std::size_t i = 0; i < cells; ++i) {
      if (goal[i] != '0' && goal[i] != '1')
        Fail(goalLine, "the goal holds \"" + Shown(goal.substr(i, 1)) + "\"");
      grid.cells[i] = goal[i] == '1';
    }
    if (!Satisfies(grid, puzzle.clues)) Fail(goalLine, "the goal does not match the clues");
    puzzle.goal = std::move(grid);
  }
  // Done after the pass, so the order of the two keywords does not matter; an empty title also
  // gives way to the catalogue.
  if (puzzle.title.empty()) puzzle.title = std::move(catalogue);
  return puzzle;
}

std::string FormatNon(const Clues& clues, const Grid* goal, std::string_view title) {
  std::string text;
  if (!title.empty()) {
    text += "title \"";
    for (const char c : title) {
      // Quotes and line breaks are dropped so that the title stays one quoted line: A "B" is
      // written as "A B".
      if (c != '"' && c != '\n' && c != '\r') text += c;
    }
    text += "\"\n";
  }
  text += "width " + std::to_string(clues.width) + "\nheight " + std::to_string(clues.height) + "\n\nrows\n";
  for (const Runs& runs : clues.rows) text += FormatRuns(runs, ",") + "\n";
  text += "\ncolumns\n";
  for (const Runs& runs : clues.columns) text += FormatRuns(runs, ",") + "\n";
  if (goal) {
    text += "\ngoal \"";
    for (const std::uint8_t cell : goal->cells) text += cell ? '1' : '0';
    text += "\"\n";
  }
  return text;
}

bool LooksLikeNon(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || IsDigit(line.front())) continue;
    std::size_t wordEnd = 0;
    while (wordEnd < line.size() && !IsSpace(line[wordEnd])) ++wordEnd;
    // The longest keyword, "columns", has 7 letters, so longer words, such as wide matrix rows,
    // are passed over without a copy.
    if (wordEnd > 7) continue;
    const std::string word = Lower(line.substr(0, wordEnd));
    if (word == "width" || word == "height" || word == "rows" || word == "columns") return true;
  }
  return false;
}

}  // namespace velmaro::puzzle
