// Simon Tatham's Pattern game IDs: "WxH:" then the W column clues and the H row clues, lines joined by
// "/" and runs by "."; an empty line is an empty field. One line of text, so errors name the clue.
#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

// Reads digits at `pos` as a side or a run; false when there are none or too many.
bool ReadDigits(std::string_view s, std::size_t& pos, int& value) {
  const std::size_t start = pos;
  while (pos < s.size() && IsDigit(s[pos])) ++pos;
  return ReadNumber(s.substr(start, pos - start), value);
}

Message ClueName(std::size_t index, int width) {
  if (index < static_cast<std::size_t>(width)) return {MessageId::kClueOfColumn, {index + 1}};
  return {MessageId::kClueOfRow, {index - static_cast<std::size_t>(width) + 1}};
}

}  // namespace

Puzzle ParseSgt(std::string_view text) {
  // A pasted or printed ID may come with spaces and line breaks around it.
  std::string_view id = WithoutByteOrderMark(text);
  const std::size_t first = id.find_first_not_of(" \t\r\n");
  id = first == std::string_view::npos ? std::string_view()
                                       : id.substr(first, id.find_last_not_of(" \t\r\n") - first + 1);
  if (id.find('\n') != std::string_view::npos) Fail(1, MessageId::kSgtOneLine);
  std::size_t pos = 0;
  int width = 0, height = 0;
  if (!ReadDigits(id, pos, width) || width < 1 || pos >= id.size() || id[pos] != 'x')
    Fail(1, MessageId::kSgtSizeFirst);
  ++pos;
  if (!ReadDigits(id, pos, height) || height < 1) Fail(1, MessageId::kSgtSizeFirst);
  if (pos >= id.size() || id[pos] != ':') {
    if (pos < id.size() && id[pos] == '#') Fail(1, {MessageId::kSgtRandomSeed, {Shown(id)}});
    Fail(1, MessageId::kSgtNoColon);
  }
  ++pos;
  if (static_cast<std::int64_t>(width) * height > kMaxCells)
    Fail(1, {MessageId::kSgtUnsupportedSize, {width, height}});
  // Each clue takes a byte at least, so the text bounds what is reserved.
  const std::size_t lines = static_cast<std::size_t>(width) + static_cast<std::size_t>(height);
  if (lines - 1 > id.size() - pos) Fail(1, {MessageId::kSgtFewerClues, {width, height}});

  Puzzle puzzle;
  puzzle.clues.width = width;
  puzzle.clues.height = height;
  std::vector<Runs> all;
  all.reserve(lines);
  all.emplace_back();
  bool wantRun = false;  // after a "."
  while (pos < id.size()) {
    const char c = id[pos];
    if (c == '/') {
      if (wantRun) Fail(1, {MessageId::kSgtClueEndsInDot, {ClueName(all.size() - 1, width)}});
      if (all.size() == lines) Fail(1, {MessageId::kSgtMoreClues, {width, height}});
      all.emplace_back();
      ++pos;
    } else if (c == '.') {
      if (all.back().empty() || wantRun)
        Fail(1, {MessageId::kSgtRunMissing, {ClueName(all.size() - 1, width)}});
      wantRun = true;
      ++pos;
    } else if (IsDigit(c)) {
      int run = 0;
      if (!ReadDigits(id, pos, run) || run < 1)
        Fail(1, {MessageId::kSgtBadRun, {ClueName(all.size() - 1, width)}});
      all.back().push_back(run);
      if (all.back().size() > static_cast<std::size_t>(kMaxSide)) Fail(1, MessageId::kTooManyRuns);
      wantRun = false;
    } else {
      Fail(1, {MessageId::kSgtNotPartOfId, {Shown(id.substr(pos))}});
    }
  }
  if (wantRun) Fail(1, {MessageId::kSgtClueEndsInDot, {ClueName(all.size() - 1, width)}});
  if (all.size() != lines) Fail(1, {MessageId::kSgtClueCount, {all.size(), width, height, lines}});
  puzzle.clues.columns.assign(std::make_move_iterator(all.begin()),
                              std::make_move_iterator(all.begin() + width));
  puzzle.clues.rows.assign(std::make_move_iterator(all.begin() + width), std::make_move_iterator(all.end()));
  FinishPuzzle(puzzle, 0);
  return puzzle;
}

std::string WriteSgt(const Puzzle& puzzle) {
  const Clues& clues = puzzle.clues;
  std::string id = std::to_string(clues.width) + "x" + std::to_string(clues.height) + ":";
  bool first = true;
  auto line = [&](const Runs& runs) {
    if (!first) id += '/';
    first = false;
    if (!runs.empty()) id += FormatRuns(runs, ".");
  };
  for (const Runs& runs : clues.columns) line(runs);
  for (const Runs& runs : clues.rows) line(runs);
  return id + "\n";
}

}  // namespace velmaro::puzzle
