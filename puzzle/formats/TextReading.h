#pragma once
// What the puzzle file readers share: their error texts, line splitting and run lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Messages.h"
#include "puzzle/Grid.h"
#include "puzzle/formats/Puzzle.h"

namespace velmaro::puzzle::reading {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
std::string_view Trim(std::string_view s);
std::string_view WithoutByteOrderMark(std::string_view text);
std::string Lower(std::string_view s);
// At most 40 characters of an offending text, for a message.
std::string Shown(std::string_view s);

// "Puzzle file, line N: WHAT" and "Puzzle file: WHAT", as a MessageError.
[[noreturn]] void Fail(int line, const Message& what);
[[noreturn]] void Fail(const Message& what);

// Lines by LF, each without its CR; numbered from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(WithoutByteOrderMark(text)) {}
  // False at the end; `line` is untrimmed but without its line break.
  bool Next(std::string_view& line);
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
  bool done_ = false;
};

// A whole number of at most kMaxSide; refuses signs, spaces and anything longer than 6 digits.
bool ReadNumber(std::string_view s, int& value);

// Runs separated by `separators` (and spaces), "0" alone for an empty line; an empty text is an empty
// line too. Throws naming `lineNumber`.
Runs ReadRuns(std::string_view line, int lineNumber, std::string_view separators);

// A block may never hold more lines than a side.
void CheckLineCount(std::size_t lines, int lineNumber);

// The clues checked as ValidateClues checks them, and the goal against them.
void FinishPuzzle(Puzzle& puzzle, int goalLine);

// Text that is safe on one line of a file: line breaks, control characters and the quote character
// dropped.
std::string OneLine(std::string_view s, char quote = '\0');

// "001B" for the first control character of a text (C0 but tab and line breaks, DEL, C1 written as
// UTF-8); nothing when it has none. A title reaches terminals and other files, where these would act.
std::optional<std::string> ControlCharacterCode(std::string_view s);
// "the control character U+001B", for the command line's options.
std::optional<std::string> ControlCharacterIn(std::string_view s);
// Refuses a title, author, copyright or license line that holds one, naming the line (0: none known).
void CheckPrintable(std::string_view s, int line);

// "UTF-16LE" and the like when the text starts with that encoding's byte-order mark, or with a "<" in
// it (as XML files may); nullptr for 8-bit text.
const char* WideTextEncoding(std::string_view text);
// The text as UTF-8 when it is UTF-16 or UTF-32 (without its byte-order mark); nothing for 8-bit text.
// Strict: malformed text is refused by name. Else it gives U+FFFD in place, for a first look at a text
// read only in part.
std::optional<std::string> Utf8OfWideText(std::string_view text, bool strict = true);

}  // namespace velmaro::puzzle::reading
