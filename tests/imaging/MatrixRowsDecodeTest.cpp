/*
 * Runs matrix text through sizing and row decoding and checks the picture, the place and message
 * of a failure, and the lines left over. Most decode tests go through Decode, which takes the size
 * from the whole text first and then alternates DecodeRow with DeleteFirstLine, so the row being
 * decoded is the text's first line. Expected pictures are spelled out as strings through Rows, or
 * compared byte by byte where the pixel format or padding matters. The random tests use fixed
 * seeds, so a failing text or picture comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

#include "core/Errors.h"
#include "files/MatrixText.h"
#include "imaging/MatrixRows.h"

namespace velmaro::imaging {
namespace {

MatrixText Of(std::string text) {
  MatrixText m;
  m.SetText(std::move(text));
  return m;
}

struct Failure {
  int row, column;
  std::string message;
};

// After a failure linesLeft still counts the line that failed, because Decode leaves the loop
// before dropping it.
struct Decoded {
  Bitmap picture;
  std::optional<Failure> failure;
  int linesLeft;
};

// Decoding as the command does it: size the picture, then per row decode from the first line and drop it.
Decoded Decode(MatrixText text, Bitmap picture = Bitmap()) {
  // The size has to be taken before the loop, which consumes the text line by line.
  const DecodeSize size = ComputeDecodeSize(text);
  // Clears what an earlier picture held. The resize comes afterwards, so pixels it adds must be
  // white by themselves for rows after a failure to show as '.'.
  picture.FillWhite();
  picture.SetHeight(size.height);
  picture.SetWidth(size.width);
  Decoded result{picture, std::nullopt, 0};
  for (int y = 0; y < result.picture.Height(); ++y) {
    try {
      DecodeRow(text, result.picture, y);
    } catch (const DecodeCellError& e) {
      // The exception knows the column; the row is known here only, since DecodeRow reads whatever
      // line is first.
      result.failure = Failure{y, e.column, e.what()};
      break;
    }
    text.DeleteFirstLine();
  }
  result.linesLeft = text.LineCount();
  return result;
}

// Rows as '#' black, '.' white.
std::vector<std::string> Rows(const Bitmap& picture) {
  // A picture of width 0 still gives one empty string per row, so {0, 2} becomes {"", ""}.
  std::vector<std::string> rows;
  for (int y = 0; y < picture.Height(); ++y) {
    std::string row;
    for (int x = 0; x < picture.Width(); ++x) row += picture.Pixel(x, y) == kBlack ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(ComputeDecodeSize, WorkedExamples) {
  struct Case {
    std::string text;
    DecodeSize size;
  };
  const Case cases[] = {
      {"01\r\n10\r\n11\r\n", {2, 3}},
      {"01\r\n10\r\n11", {2, 3}},
      {"01\r\n11\r\n\r\n", {2, 2}},
      {"01\r\n\r\n11", {2, 2}},
      {"\r\n01\r\n11", {0, 2}},
      {"01\r\n\r\n\r\n11\r\n10", {2, 4}},
      {"\r\n\r\n", {0, 0}},
      {"1", {1, 1}},
      {"", {0, 0}},
      {"0\r\n\r\n\r\n\r\n1\r\n1", {1, 4}},
      {"0\r\n\r\n1", {1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeDecodeSize(Of(c.text)), c.size) << testing::PrintToString(c.text);
  // The width stops at 4096 however long the first line is.
  EXPECT_EQ(ComputeDecodeSize(Of(std::string(5000, '1') + "\r\n")), (DecodeSize{4096, 1}));
}

// The size from one pass against the line reads it stands for, on random texts of few characters.
TEST(ComputeDecodeSize, SameAsReadingEveryLine) {
  std::mt19937 random(1);
  // CR and LF are drawn separately, so lone and reversed line ends turn up as well as proper
  // pairs.
  const char alphabet[] = {'0', '1', '\r', '\n'};
  for (int k = 0; k < 20000; ++k) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[random() % 4];
    const MatrixText m = Of(text);
    const int lines = m.LineCount();
    int n = 0;
    // Runs one index past the count on purpose: Line has to answer an index beyond the text with
    // an empty string, which the height check below needs too.
    for (int i = 0; i <= lines; ++i) n += !m.Line(i).empty();
    int height = n + 1;
    if (m.Line(height).empty()) --height;
    ASSERT_EQ(ComputeDecodeSize(m), (DecodeSize{static_cast<int>(m.Line(0).size()), height}))
        << testing::PrintToString(text);
  }
}

TEST(DecodeRow, WorkedExamples) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
    std::optional<Failure> failure;
  };
  // The message when a row runs out of text: there is no character to quote.
  const std::string past = NotValidIntegerText("");
  // Blank lines are left out of the height but are still decoded as rows, so "01", "", "11" fails
  // in row 1 at the CR. Cells before the bad one keep their pixels, the rest stay white. With
  // width 0 no cell is read, so nothing can fail.
  const Case cases[] = {
      {"01\r\n10\r\n11\r\n", {".#", "#.", "##"}, std::nullopt},
      {"01\r\n10\r\n11", {".#", "#.", "##"}, std::nullopt},
      {"01\r\n11\r\n\r\n", {".#", "##"}, std::nullopt},
      {"01\r\n\r\n11", {".#", ".."}, Failure{1, 0, NotValidIntegerText("\r")}},
      {"\r\n01\r\n11", {"", ""}, std::nullopt},
      {"01\r\n\r\n\r\n11\r\n10", {".#", "..", "..", ".."}, Failure{1, 0, NotValidIntegerText("\r")}},
      {"\r\n\r\n", {}, std::nullopt},
      {"0123456789", {".#########"}, std::nullopt},
      {"011\r\n01", {".##", ".#."}, Failure{1, 2, past}},  // a short last line ends at the end of the text
      {"011\r\n0\r\n", {".##", "..."}, Failure{1, 1, NotValidIntegerText("\r")}},
      {"01\r\n0111", {".#", ".#"}, std::nullopt},  // characters past the width are never read
      {"0a1", {"..."}, Failure{0, 1, "'a' is not a valid integer value"}},
      {"1 1", {"#.."}, Failure{0, 1, "' ' is not a valid integer value"}},
      {"1-1\r\n", {"#.."}, Failure{0, 1, "'-' is not a valid integer value"}},
      {"1\xC0", {"#."}, Failure{0, 1, "'А' is not a valid integer value"}},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(Of(c.text));
    EXPECT_EQ(Rows(d.picture), c.rows) << testing::PrintToString(c.text);
    // Must stop the test on a mismatch, because both failures are dereferenced below.
    ASSERT_EQ(d.failure.has_value(), c.failure.has_value()) << testing::PrintToString(c.text);
    if (c.failure) {
      EXPECT_EQ(d.failure->row, c.failure->row) << testing::PrintToString(c.text);
      EXPECT_EQ(d.failure->column, c.failure->column) << testing::PrintToString(c.text);
      EXPECT_EQ(d.failure->message, c.failure->message) << testing::PrintToString(c.text);
    }
  }
}

TEST(DecodeRow, FirstLineOver4096Characters) {
  // 4097 characters: the last one lies past the width limit. Row 1 then shows that dropping a line
  // goes by its line end, not by the 4096 cells read.
  const std::string line = std::string(4095, '0') + "1" + "1";
  const Decoded d = Decode(Of(line + "\r\n" + line + "\r\n"));
  ASSERT_EQ(d.picture.Width(), 4096);
  ASSERT_EQ(d.picture.Height(), 2);
  EXPECT_FALSE(d.failure);
  EXPECT_EQ(d.picture.Pixel(4095, 1), kBlack);
  EXPECT_EQ(d.picture.Pixel(4094, 1), kWhite);
}

// Decoding keeps the picture's format: colour tables get their nearest entries, masks their packing.
TEST(DecodeRow, IntoEveryFormat) {
  const std::vector<TColor> table = {MakeColor(250, 250, 240), MakeColor(200, 0, 0), MakeColor(10, 20, 30)};
  for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf4bit, PixelFormat::pf8bit,
                             PixelFormat::pf16bit, PixelFormat::pf24bit, PixelFormat::pf32bit}) {
    // Larger than the 4 x 2 result, so the decode also has to shrink it without losing its format.
    const Bitmap old(7, 3, format, HasColorTable(format) ? table : std::vector<TColor>{});
    const Decoded d = Decode(Of("0120\r\n0a\r\n"), old);
    ASSERT_EQ(d.picture.Format(), format);
    Bitmap expected(4, 2, format, HasColorTable(format) ? table : std::vector<TColor>{});
    // The second row stops before the 'a'. Its other three pixels stay as the constructor made
    // them and must match the white fill.
    const char* cells[] = {"0120", "0"};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; cells[y][x]; ++x) expected.SetPixel(x, y, cells[y][x] == '0' ? kWhite : kBlack);
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(std::memcmp(d.picture.ScanLine(y), expected.ScanLine(y), expected.Stride()), 0)
          << BitsPerPixel(format) << " bits, row " << y;
    ASSERT_TRUE(d.failure);
    EXPECT_EQ(d.failure->column, 1);
  }
}

// Picture to matrix to file to matrix to picture gives the black-and-white conversion.
TEST(DecodeRow, RoundTripGivesTheBlackAndWhiteConversion) {
  std::mt19937 random(4);
  Bitmap picture(123, 45);
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 123; ++x) picture.SetPixel(x, y, static_cast<TColor>(random() & 0xFFFFFF));
  MatrixText matrix;
  std::string line;
  for (int y = 0; y < picture.Height(); ++y) {
    // The 140 must equal the one given to BlackWhiteRow below, or the two conversions would
    // differ.
    MatrixRow(picture, y, 140, line);
    matrix.AppendLine(line);
  }
  const std::string text(matrix.Text());
  const MatrixText reopened = Of(NormalizeMatrixBytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  // Reading the bytes back must change nothing, line ends included.
  ASSERT_EQ(reopened, matrix);
  const Decoded d = Decode(reopened);
  ASSERT_FALSE(d.failure);
  EXPECT_EQ(d.linesLeft, 0);
  Bitmap converted = picture;
  for (int y = 0; y < converted.Height(); ++y) BlackWhiteRow(converted, y, 140);
  // Whole strides are compared, so row padding has to agree as well.
  for (int y = 0; y < converted.Height(); ++y)
    ASSERT_EQ(std::memcmp(d.picture.ScanLine(y), converted.ScanLine(y), converted.Stride()), 0) << y;
}

}  // namespace
}  // namespace velmaro::imaging
