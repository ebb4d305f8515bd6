// Plain PBM (P1): "P1", width and height, then one character "1" (black) or "0" per pixel, with
// whitespace and "#" comments anywhere between the numbers. The solution grid, as a goal picture.
#include "core/Errors.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

using namespace reading;

namespace {

class PbmScanner {
 public:
  explicit PbmScanner(std::string_view text) : text_(text) {}

  // Skips whitespace and comments; false at the end.
  bool SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (IsSpace(c)) {
        ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  // The width or the height, with the faults of each.
  int Number(MessageId endsBefore, MessageId notANumber) {
    if (!SkipSpace()) Fail(line_, endsBefore);
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    int value = 0;
    if (!ReadNumber(text_.substr(start, pos_ - start), value) || value < 1)
      Fail(line_, {notANumber, {Shown(text_.substr(start, pos_ > start ? pos_ - start : 1)), kMaxSide}});
    return value;
  }

  std::size_t Remaining() const { return text_.size() - pos_; }
  char Take() { return text_[pos_++]; }
  int Line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 2;  // after "P1"
  int line_ = 1;
};

}  // namespace

Puzzle ParsePbm(std::string_view text) {
  if (text.substr(0, 2) != "P1") Fail(1, MessageId::kPbmNoP1);
  PbmScanner scan(text);
  const int width = scan.Number(MessageId::kPbmEndsBeforeWidth, MessageId::kPbmBadWidth);
  const int height = scan.Number(MessageId::kPbmEndsBeforeHeight, MessageId::kPbmBadHeight);
  const std::int64_t cells = static_cast<std::int64_t>(width) * height;
  if (cells > kMaxCells) Fail(scan.Line(), {MessageId::kPbmTooLarge, {width, height}});
  // Every pixel takes a character: a shorter text is refused before the grid is made.
  if (static_cast<std::uint64_t>(cells) > scan.Remaining())
    Fail(scan.Line(), {MessageId::kPbmEndsBefore, {cells}});
  Grid grid(width, height);
  for (std::int64_t i = 0; i < cells; ++i) {
    if (!scan.SkipSpace()) Fail(scan.Line(), {MessageId::kPbmEndsAfter, {i, cells}});
    const char c = scan.Take();
    if (c != '0' && c != '1') Fail(scan.Line(), {MessageId::kPbmNotAPixel, {Shown(std::string_view(&c, 1))}});
    grid.cells[static_cast<std::size_t>(i)] = c == '1';
  }
  // What follows (another picture of the same file) is not this puzzle's.
  Puzzle puzzle;
  puzzle.clues = CluesOf(grid);
  puzzle.goal = std::move(grid);
  FinishPuzzle(puzzle, 0);
  return puzzle;
}

std::string WritePbm(const Grid& grid) {
  std::string text = "P1\n" + std::to_string(grid.width) + " " + std::to_string(grid.height) + "\n";
  text.reserve(text.size() + grid.cells.size() + grid.cells.size() / 70 + grid.height + 1);
  // Lines stay within the format's 70 characters.
  constexpr int kLine = 70;
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (x > 0 && x % kLine == 0) text += '\n';
      text += grid.Filled(y, x) ? '1' : '0';
    }
    text += '\n';
  }
  return text;
}

}  // namespace velmaro::puzzle
