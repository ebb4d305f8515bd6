#include "puzzle/formats/MatrixGrid.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "core/Errors.h"
#include "files/InputFiles.h"
#include "imaging/BlackTest.h"
#include "imaging/MatrixRows.h"
#include "puzzle/formats/PuzzleFile.h"
#include "puzzle/formats/TextReading.h"

namespace velmaro::puzzle {

Grid MatrixGrid(MatrixText text) {
  if (text.Empty()) throw Error(texts::kNoMatrix);
  const imaging::DecodeSize size = imaging::ComputeDecodeSize(text);
  const std::string_view t = text.Text();
  const std::size_t width = std::min(MatrixText::FindBreak(t, 0), t.size());
  // Decoding's refusals come first, from any line: the grid's own refusal waits for the last line.
  std::optional<Message> refusal = Grid::SizeRefusal(width, static_cast<std::size_t>(size.height));
  Grid grid = refusal ? Grid() : Grid(static_cast<int>(width), size.height);
  for (std::size_t pos = 0, y = 0; static_cast<int>(y) < size.height; ++y) {
    pos = std::min(pos, t.size());
    const std::size_t end = std::min(MatrixText::FindBreak(t, pos), t.size());
    // A row the grid takes is all digits and at least as long as decoding reads: it decodes.
    if (!refusal) refusal = grid.SetRow(static_cast<int>(y), t.substr(pos, end - pos));
    if (refusal) {
      try {
        imaging::CheckDecodeRow(t.substr(pos), size.width);
      } catch (imaging::DecodeCellError& failed) {
        failed.line = static_cast<int>(y) + 1;
        throw;
      }
    }
    pos = end + 2;
  }
  if (refusal) throw MessageError(*refusal);
  return grid;
}

std::string MatrixTextOf(const Grid& grid) {
  const std::size_t stride = static_cast<std::size_t>(grid.width) + MatrixText::kBreak.size();
  std::string text(stride * static_cast<std::size_t>(grid.height), '\0');
  char* out = text.data();
  for (int y = 0; y < grid.height; ++y) {
    const std::uint8_t* row = grid.cells.data() + static_cast<std::size_t>(y) * grid.width;
    for (int x = 0; x < grid.width; ++x) *out++ = row[x] ? '1' : '0';
    *out++ = '\r';
    *out++ = '\n';
  }
  return text;
}

GridMaker PictureGrids(const Bitmap& picture) {
  return [picture](int threshold) {
    std::vector<std::string> rows(static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y)
      imaging::MatrixRow(picture, y, threshold, rows[static_cast<std::size_t>(y)]);
    return Grid::FromRows(rows);
  };
}

std::vector<std::uint8_t> PictureGreys(const Bitmap& picture) {
  std::vector<std::uint8_t> greys;
  greys.reserve(static_cast<std::size_t>(picture.Width()) * picture.Height());
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(picture.Width()) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* bgr = picture.RowBGR(y, scratch.data());
    for (int x = 0; x < picture.Width(); ++x, bgr += 3)
      greys.push_back(static_cast<std::uint8_t>(imaging::Luminance(MakeColor(bgr[2], bgr[1], bgr[0]))));
  }
  return greys;
}

PuzzleFormat PuzzleFormatOfFile(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (reading::WideTextEncoding(text)) return DetectPuzzleFormat(text);
  return DetectPuzzleFormat(text.substr(0, text.find('\0')));
}

Puzzle ReadPuzzleFile(const std::string& path) {
  // Read once, then decided by the text before the first zero byte. A matrix ends at that byte, so its
  // reading does too; the matrix path is ReadMatrixFile's, step for step. UTF-16 and UTF-32 text,
  // which holds zero bytes everywhere, is read whole and decided by its characters.
  auto asText = [](std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  InputRules rules = MatrixFileRules();
  rules.endsAt = [matrixEnd = rules.endsAt, asText, decided = false](
                     std::span<const std::uint8_t> bytes,
                     std::size_t fresh) mutable -> std::optional<std::size_t> {
    if (decided) return std::nullopt;
    const std::optional<std::size_t> end = matrixEnd(bytes, fresh);
    if (!end) return std::nullopt;
    decided = true;
    if (reading::WideTextEncoding(asText(bytes)) ||
        PuzzleFormatOfFile(bytes.first(*end)) != PuzzleFormat::kMatrix)
      return std::nullopt;
    return end;
  };
  InputBytes bytes = ReadInputFile(path, rules);
  const std::string_view content = asText(bytes.View());
  const PuzzleFormat format = PuzzleFormatOfFile(bytes.View());
  if (format != PuzzleFormat::kMatrix) return ParsePuzzle(format, content);
  if (const char* encoding = reading::WideTextEncoding(content))
    reading::Fail({MessageId::kWideMatrixText, {encoding}});
  MatrixText text = MatrixTextFromFile(bytes.View());
  bytes.Release();  // a large matrix is held once, not twice
  Grid grid = MatrixGrid(std::move(text));
  Clues clues = CluesOf(grid);
  return {std::move(clues), std::move(grid), {}};
}

}  // namespace velmaro::puzzle
