/*
 * Holds the steps the puzzle readers and writers share: splitting text into numbered lines,
 * reading runs, refusing bad input and turning wide text into UTF-8. A line-based reader takes
 * lines one at a time, turns clue lines into runs and ends with FinishPuzzle, which checks the
 * clues and then the goal against them. Faults go through the two Fail overloads, with or without
 * a line number. The views returned point into the caller's text, which must outlive them.
 */
#include "puzzle/formats/TextReading.h"

#include <cctype>

#include "core/Errors.h"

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

void Fail(int line, const Message& what) { Throw(MessageId::kPuzzleFileAtLine, {line, what}); }

void Fail(const Message& what) { Throw(MessageId::kPuzzleFile, {what}); }

bool Lines::Next(std::string_view& line) {
  // Must come first: after the last line pos_ is one past the text's size, where substr would
  // throw.
  if (done_) return false;
  std::size_t end = text_.find('\n', pos_);
  // A text ending in a line break yields one more, empty line: "a\n" gives "a", then "" from pos_
  // 2.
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
  // Six digits at most keep the value below 1,000,000, so int cannot overflow; leading zeros
  // count, so "0000005" is refused. Zero passes, and callers that need at least 1 test for it.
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
      // A separator needs a number on its left and no other separator pending: ",3" and "3,,1"
      // fail here, while "3," fails after the loop.
      if (wantNumber || !sawNumber) Fail(lineNumber, {MessageId::kRunLengthMissing, {Shown(line)}});
      wantNumber = true;
      ++i;
    } else if (IsDigit(c)) {
      std::size_t end = i;
      while (end < line.size() && IsDigit(line[end])) ++end;
      int value = 0;
      if (!ReadNumber(line.substr(i, end - i), value))
        Fail(lineNumber, {MessageId::kRunLengthTooLarge, {Shown(line.substr(i, end - i))}});
      // A zero stands for an empty line and is never stored, so "0" gives no runs. Beside a real
      // run, as in "0,3", it is refused after the loop.
      if (value == 0) {
        sawZero = true;
      } else {
        runs.push_back(value);
        // Runs need a gap between them, so 10 cells hold at most 5 runs and 11 hold 6; the limit
        // gives 6 for both and keeps an overlong line from growing the vector without end.
        if (runs.size() > static_cast<std::size_t>(kMaxSide / 2 + 1))
          Fail(lineNumber, MessageId::kTooManyRuns);
      }
      sawNumber = true;
      wantNumber = false;
      i = end;
    } else {
      Fail(lineNumber, {MessageId::kNotARunLength, {Shown(line.substr(i))}});
    }
  }
  if (wantNumber) Fail(lineNumber, {MessageId::kRunLengthMissing, {Shown(line)}});
  if (sawZero && !runs.empty()) Fail(lineNumber, {MessageId::kRunOfZero, {Shown(line)}});
  return runs;
}

void CheckLineCount(std::size_t lines, int lineNumber) {
  if (lines >= static_cast<std::size_t>(kMaxSide)) Fail(lineNumber, MessageId::kTooManyLinesInBlock);
}

void FinishPuzzle(Puzzle& puzzle, int goalLine) {
  try {
    ValidateClues(puzzle.clues);
  } catch (const MessageError& error) {
    Fail(error.GetMessage());
  }
  if (puzzle.goal && !Satisfies(*puzzle.goal, puzzle.clues)) {
    // A goalLine of 0 means there is no line to name, as for a PBM picture.
    if (goalLine > 0) Fail(goalLine, MessageId::kGoalMismatch);
    Fail(MessageId::kGoalMismatch);
  }
}

namespace {

// The length of the control character at `i` (C0 but tab and line breaks, DEL, C1 written as UTF-8);
// 0 for anything else.
std::size_t ControlAt(std::string_view s, std::size_t i) {
  // Unsigned, since a plain char may be signed, and UTF-8 bytes from 0x80 up would then compare
  // below 0x20.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    const unsigned char next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

std::string OneLine(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (const std::size_t control = ControlAt(s, i)) {
      i += control - 1;
    } else if (c != '\n' && c != '\r' && (quote == '\0' || c != quote)) {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> ControlCharacterCode(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (const std::size_t control = ControlAt(s, i)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // The last byte is the code itself in both cases: U+0085 is written C2 85, giving "0085".
      const unsigned char code = static_cast<unsigned char>(s[i + control - 1]);
      return std::string("00") + kHex[code >> 4] + kHex[code & 15];
    }
  }
  return std::nullopt;
}

std::optional<std::string> ControlCharacterIn(std::string_view s) {
  const std::optional<std::string> code = ControlCharacterCode(s);
  if (!code) return std::nullopt;
  return "the control character U+" + *code;
}

void CheckPrintable(std::string_view s, int line) {
  const std::optional<std::string> code = ControlCharacterCode(s);
  if (!code) return;
  const Message holds(MessageId::kTextHoldsControl, {*code});
  if (line > 0) Fail(line, holds);
  Fail(holds);
}

const char* WideTextEncoding(std::string_view t) {
  auto starts = [&](std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; };
  using namespace std::string_view_literals;
  // Tested before UTF-16LE, whose mark FF FE also begins this one. The sv literals keep their zero
  // bytes, at which a plain string would end.
  if (starts("\xFF\xFE\0\0"sv)) return "UTF-32LE";
  if (starts("\0\0\xFE\xFF"sv)) return "UTF-32BE";
  if (starts("\xFF\xFE"sv)) return "UTF-16LE";
  if (starts("\xFE\xFF"sv)) return "UTF-16BE";
  if (starts("<\0\0\0"sv)) return "UTF-32LE";
  if (starts("\0\0\0<"sv)) return "UTF-32BE";
  if (t.size() >= 4 && starts("<\0"sv) && t[2] != '\0' && t[3] == '\0') return "UTF-16LE";
  if (t.size() >= 4 && starts("\0<\0"sv) && t[3] != '\0') return "UTF-16BE";
  return nullptr;
}

std::optional<std::string> Utf8OfWideText(std::string_view text, bool strict) {
  const char* encoding = WideTextEncoding(text);
  if (!encoding) return std::nullopt;
  const std::string_view name(encoding);
  const bool wide32 = name.starts_with("UTF-32");
  const bool little = name.ends_with("LE");
  const std::size_t unit = wide32 ? 4 : 2;
  std::size_t pos = 0;
  auto at = [&](std::size_t i) -> std::uint32_t {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < unit; ++k) {
      // Highest byte first in either order: for little-endian 3C 00 the index runs backwards, 00
      // then 3C, giving 0x3C.
      const std::uint32_t byte = static_cast<unsigned char>(text[i + (little ? unit - 1 - k : k)]);
      value = value << 8 | byte;
    }
    return value;
  };
  if (text.size() >= unit && at(0) == 0xFEFF) pos = unit;
  std::string out;
  out.reserve(text.size() / unit + text.size() / 4);
  auto bad = [&](MessageId what) {
    if (strict) Fail({what, {encoding}});
    out += "\xEF\xBF\xBD";
  };
  for (; pos + unit <= text.size(); pos += unit) {
    std::uint32_t code = at(pos);
    if (!wide32 && code >= 0xD800 && code <= 0xDBFF) {
      // At the end of the text low is 0, which is no low surrogate, so the lone high one is caught
      // as bad below.
      const std::uint32_t low = pos + 2 * unit <= text.size() ? at(pos + unit) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        pos += unit;
      }
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      bad(MessageId::kWideTextNoCharacter);
      continue;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Bytes left over, fewer than one unit, mean the text was cut inside a unit.
  if (pos != text.size()) bad(MessageId::kWideTextEndsInside);
  return out;
}

}  // namespace velmaro::puzzle::reading
