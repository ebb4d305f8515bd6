/*
 * Tells which puzzle format a text is in and hands it to that format's reader or writer. Detection
 * goes from tests of the first characters to scans of whole lines, and a text that passes none of
 * them counts as a matrix. Except for XML, reading turns UTF-16 and UTF-32 into UTF-8 before
 * choosing a reader; a matrix is refused both there and in writing. A puzzle's solution is its
 * stored goal, or else comes from running the check on its clues.
 */
#include "puzzle/formats/PuzzleFile.h"

#include "core/Errors.h"
#include "core/Messages.h"
#include "puzzle/Check.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

// True when some line starts with one of the format's own keywords (width, height, rows, columns).
bool LooksLikeNon(std::string_view text) {
  Lines lines(text);
  for (std::string_view raw; lines.Next(raw);) {
    const std::string_view line = Trim(raw);
    std::size_t wordEnd = 0;
    while (wordEnd < line.size() && !IsSpace(line[wordEnd])) ++wordEnd;
    // The four keywords are 4 ("rows") to 7 ("columns") characters long, so words of other lengths
    // are passed over before a lowered copy is made.
    if (wordEnd < 4 || wordEnd > 7) continue;
    const std::string word = Lower(line.substr(0, wordEnd));
    if (word == "width" || word == "height" || word == "rows" || word == "columns") return true;
  }
  return false;
}

// "WxH:" at the start, or "WxH#" of a random seed, which the reader names as such.
bool LooksLikeSgt(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > start;
  };
  // The order matters, since each step moves i on: for "5x10:" the digits take it to 1, the "x" to
  // 2 and the next digits to 4, where the ":" stands. A matrix line such as "0101" stops at the
  // missing "x".
  return digits() && i < text.size() && text[i++] == 'x' && digits() && i < text.size() &&
         (text[i] == ':' || text[i] == '#');
}

bool HasColonLine(std::string_view text) {
  Lines lines(text);
  for (std::string_view line; lines.Next(line);) {
    // Only the very first character counts: the line is not trimmed, so a ":" after a space does
    // not match.
    if (!line.empty() && line.front() == ':') return true;
  }
  return false;
}

}  // namespace

PuzzleFormat DetectPuzzleFormat(std::string_view text) {
  // Bad units become U+FFFD here instead of being refused, so they do not stop the format from
  // being decided.
  if (const std::optional<std::string> utf8 = Utf8OfWideText(text, false)) return DetectPuzzleFormat(*utf8);
  std::string_view head = WithoutByteOrderMark(text);
  while (!head.empty() && (IsSpace(head.front()) || head.front() == '\n')) head.remove_prefix(1);
  // A matrix text holds digits and line breaks only, so a first character that is neither, or a line
  // that starts with ":" or a keyword, tells a puzzle file.
  if (head.substr(0, 2) == "P1" &&
      (head.size() == 2 || IsSpace(head[2]) || head[2] == '\n' || head[2] == '#'))
    return PuzzleFormat::kPbm;
  if (!head.empty() && head.front() == '<') return PuzzleFormat::kXml;
  if (LooksLikeSgt(head)) return PuzzleFormat::kSgt;
  // Tested before the keywords, so a text with both a ":" line and a "rows" line is taken as kG.
  if (HasColonLine(text)) return PuzzleFormat::kG;
  if (LooksLikeNon(text)) return PuzzleFormat::kNon;
  return PuzzleFormat::kMatrix;
}

Puzzle ParsePuzzle(PuzzleFormat format, std::string_view text) {
  // The XML reader knows the declared encoding; the others read UTF-16 and UTF-32 as their UTF-8.
  if (format != PuzzleFormat::kXml && format != PuzzleFormat::kMatrix) {
    // utf8 must outlive the inner call, whose reader works on views into it.
    if (const std::optional<std::string> utf8 = Utf8OfWideText(text)) return ParsePuzzle(format, *utf8);
  }
  switch (format) {
    case PuzzleFormat::kNon:
      return ParseNon(text);
    case PuzzleFormat::kXml:
      return ParseXml(text);
    case PuzzleFormat::kG:
      return ParseG(text);
    case PuzzleFormat::kSgt:
      return ParseSgt(text);
    case PuzzleFormat::kPbm:
      // ParsePbm wants "P1" in the first two bytes and scans on from the third, so a mark left in
      // front would have the text refused.
      return ParsePbm(WithoutByteOrderMark(text));
    case PuzzleFormat::kMatrix:
      break;
  }
  Throw(MessageId::kMatrixNotReadAsPuzzle);
}

std::string WritePuzzle(PuzzleFormat format, const Puzzle& puzzle) {
  switch (format) {
    case PuzzleFormat::kNon:
      return WriteNon(puzzle);
    case PuzzleFormat::kXml:
      return WriteXml(puzzle);
    case PuzzleFormat::kG:
      return WriteG(puzzle);
    case PuzzleFormat::kSgt:
      return WriteSgt(puzzle);
    case PuzzleFormat::kPbm:
      if (!puzzle.goal) Throw(MessageId::kPbmNeedsSolution);
      return WritePbm(*puzzle.goal);
    case PuzzleFormat::kMatrix:
      break;
  }
  Throw(MessageId::kMatrixNotWrittenAsPuzzle);
}

std::string_view FormatName(PuzzleFormat format) {
  switch (format) {
    case PuzzleFormat::kNon:
      return "non";
    case PuzzleFormat::kXml:
      return "xml";
    case PuzzleFormat::kG:
      return "g";
    case PuzzleFormat::kSgt:
      return "sgt";
    case PuzzleFormat::kPbm:
      return "pbm";
    case PuzzleFormat::kMatrix:
      break;
  }
  return "matrix";
}

Grid SolutionOf(const Puzzle& puzzle, std::chrono::steady_clock::duration timeout,
                const std::atomic<bool>* cancel) {
  if (puzzle.goal) return *puzzle.goal;
  CheckOptions options;
  options.timeout = timeout;
  options.cancel = cancel;
  CheckResult result = Check(puzzle.clues, options);
  if (result.verdict == Verdict::kUniqueLineSolvable || result.verdict == Verdict::kUniqueNeedsSearch)
    return std::move(result.solution);
  // The verdict as VerdictLine words it, in the language of whoever shows it.
  const bool undecided = result.verdict == Verdict::kUndecided;
  // An undecided check is worded by its reason: too large, cancelled, or the plain wording for any
  // other. Verdicts not named here fall through to VerdictLine's own text.
  const MessageArg verdict = result.verdict == Verdict::kSeveral      ? Message(MessageId::kVerdictSeveral)
                             : result.verdict == Verdict::kNoSolution ? Message(MessageId::kVerdictNoSolution)
                             : undecided && result.undecidedReason == UndecidedReason::kTooLarge
                                 ? Message(MessageId::kVerdictTooLarge)
                             : undecided && result.undecidedReason == UndecidedReason::kCancelled
                                 ? Message(MessageId::kVerdictCancelled)
                             : undecided ? Message(MessageId::kVerdictUndecided)
                                         : MessageArg(VerdictLine(result));
  Throw(MessageId::kSolutionNotKnown, {verdict});
}

}  // namespace velmaro::puzzle
