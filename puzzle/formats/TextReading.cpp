#include "puzzle/formats/TextReading.h"

#include <cctype>

#include "platform/Errors.h"

namespace velmaro::puzzle::reading {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Shown(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out(s.substr(0, kShown));
  if (s.size() > kShown) out += "...";
  return out;
}

void Fail(int line, const std::string& what) {
  throw Error("Puzzle file, line " + std::to_string(line) + ": " + what);
}

void Fail(const std::string& what) { throw Error("Puzzle file: " + what); }

bool Lines::Next(std::string_view& line) {
  if (done_) return false;
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) {
    end = text_.size();
    done_ = true;
  }
  line = text_.substr(pos_, end - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end + 1;
  ++number_;
  return true;
}

bool ReadNumber(std::string_view s, int& value) {
  if (s.empty() || s.size() > 6) return false;
  value = 0;
  for (const char c : s) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= kMaxSide;
}

Runs ReadRuns(std::string_view line, int lineNumber, std::string_view separators) {
  Runs runs;
  bool sawZero = false;
  bool sawNumber = false;
  bool wantNumber = false;  // after a separator
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsSpace(c)) {
      ++i;
    } else if (separators.find(c) != std::string_view::npos) {
      if (wantNumber || !sawNumber) Fail(lineNumber, "a run length is missing in \"" + Shown(line) + "\"");
      wantNumber = true;
      ++i;
    } else if (IsDigit(c)) {
      std::size_t end = i;
      while (end < line.size() && IsDigit(line[end])) ++end;
      int value = 0;
      if (!ReadNumber(line.substr(i, end - i), value))
        Fail(lineNumber, "the run length " + Shown(line.substr(i, end - i)) + " is too large");
      if (value == 0) {
        sawZero = true;
      } else {
        runs.push_back(value);
        if (runs.size() > static_cast<std::size_t>(kMaxSide / 2 + 1)) Fail(lineNumber, "too many runs");
      }
      sawNumber = true;
      wantNumber = false;
      i = end;
    } else {
      Fail(lineNumber, "\"" + Shown(line.substr(i)) + "\" is not a run length");
    }
  }
  if (wantNumber) Fail(lineNumber, "a run length is missing in \"" + Shown(line) + "\"");
  if (sawZero && !runs.empty()) Fail(lineNumber, "a run of 0 cells in \"" + Shown(line) + "\"");
  return runs;
}

void CheckLineCount(std::size_t lines, int lineNumber) {
  if (lines >= static_cast<std::size_t>(kMaxSide)) Fail(lineNumber, "too many lines in the block");
}

void FinishPuzzle(Puzzle& puzzle, int goalLine) {
  try {
    ValidateClues(puzzle.clues);
  } catch (const Error& error) {
    Fail(error.Text());
  }
  if (puzzle.goal && !Satisfies(*puzzle.goal, puzzle.clues)) {
    if (goalLine > 0) Fail(goalLine, "the goal does not match the clues");
    Fail("the goal does not match the clues");
  }
}

std::string OneLine(std::string_view s, char quote) {
  std::string out;
  for (const char c : s) {
    if (c != '\n' && c != '\r' && (quote == '\0' || c != quote)) out += c;
  }
  return out;
}

}  // namespace velmaro::puzzle::reading
