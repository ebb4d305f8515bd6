/*
 * Checks the two row functions that apply the darkness threshold: MatrixRow, which writes a row as
 * '1' and '0' characters, and BlackWhiteRow, which changes a picture's row in place. Small
 * hand-made pictures pin down known grey levels and the inclusive threshold. The main test then
 * runs both functions over random pictures in many pixel formats and holds them to IsDark, pixel
 * by pixel. Random engines have fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "imaging/BlackTest.h"
#include "imaging/MatrixRows.h"

namespace velmaro::imaging {
namespace {

// Starts from a non-empty string, so a MatrixRow that appended to its output instead of replacing
// it would fail every caller.
std::string Row(const Bitmap& picture, int y, int threshold) {
  std::string line = "stale";
  MatrixRow(picture, y, threshold, line);
  return line;
}

// The first inner list sets the width, so there must be at least one row, and no row should be
// longer than the first.
Bitmap FromColours(const std::vector<std::vector<TColor>>& rows) {
  Bitmap picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      picture.SetPixel(static_cast<int>(x), static_cast<int>(y), rows[y][x]);
  return picture;
}

TEST(MatrixRow, WritesOneCharacterPerPixel) {
  const Bitmap picture = FromColours({{kBlack, kWhite, kBlack}, {kWhite, kWhite, kWhite}});
  EXPECT_EQ(Row(picture, 0, 127), "101");
  EXPECT_EQ(Row(picture, 1, 127), "000");
  EXPECT_EQ(Row(FromColours({{kBlack}}), 0, 127), "1");

  // Pure red 76, pure blue 28, mid grey 127 dark at 127; pure green 150 and grey 128 light.
  const Bitmap telling = FromColours({{MakeColor(255, 0, 0), MakeColor(0, 0, 255), MakeColor(127, 127, 127),
                                       MakeColor(0, 255, 0), MakeColor(128, 128, 128)}});
  EXPECT_EQ(Row(telling, 0, 127), "11100");
  EXPECT_EQ(Row(telling, 0, 126), "11000");
  // Halfway colours at the threshold's own boundary: (0,5,5) is 3, (25,0,0) is 8.
  const Bitmap halfway = FromColours({{MakeColor(0, 5, 5), MakeColor(25, 0, 0)}});
  EXPECT_EQ(Row(halfway, 0, 3), "10");
  EXPECT_EQ(Row(halfway, 0, 2), "00");
  EXPECT_EQ(Row(halfway, 0, 7), "10");
  EXPECT_EQ(Row(halfway, 0, 8), "11");

  // White has grey level 255 and the threshold is inclusive, so 254 leaves it light and 255 turns
  // it dark.
  const Bitmap white = FromColours({{kWhite, kWhite}});
  EXPECT_EQ(Row(white, 0, 254), "00");
  EXPECT_EQ(Row(white, 0, 255), "11");
}

// The mask keeps the three colour channels and leaves the top byte zero.
std::vector<TColor> RandomTable(std::mt19937& random, int size) {
  std::vector<TColor> table;
  for (int i = 0; i < size; ++i) table.push_back(static_cast<TColor>(random() & 0xFFFFFF));
  return table;
}

// Grey-ish random colours, so that every threshold splits the picture, with halfway colours mixed in.
TColor RandomColour(std::mt19937& random) {
  // The decimal weights give (0,5,5) a grey of exactly 3.5, yet its level is 3. One pixel in eight
  // has this colour, and threshold 3 in the test below separates level 3 from 4.
  if (random() % 8 == 0) return MakeColor(0, 5, 5);
  const int base = static_cast<int>(random() % 256);
  // Each channel lies within 20 of the shared base and is clamped to 0..255: base 250 with an
  // offset of 15 gives 255.
  auto near = [&] { return std::clamp(base + static_cast<int>(random() % 41) - 20, 0, 255); };
  return MakeColor(near(), near(), near());
}

// One way of storing pixels: table applies to the formats with a colour table, masks to those with
// packed channels, and no masks means the format's default packing. The name labels failures.
struct FormatCase {
  PixelFormat format;
  std::vector<TColor> table;
  std::optional<ChannelMasks> masks;
  std::string name;
};

// Beyond the plain formats, the list holds awkward ones: a two-colour table without black or
// white, where the nearest entry must be found, and a short table with repeated white and black,
// where the conversion must pick the same twin as SetPixel.
std::vector<FormatCase> Formats(std::mt19937& random) {
  return {
      {PixelFormat::pf1bit, {kBlack, kWhite}, std::nullopt, "1 bit"},
      {PixelFormat::pf1bit,
       {MakeColor(200, 10, 10), MakeColor(10, 10, 200)},
       std::nullopt,
       "1 bit without black"},
      {PixelFormat::pf4bit, RandomTable(random, 16), std::nullopt, "4 bits"},
      {PixelFormat::pf8bit, RandomTable(random, 256), std::nullopt, "8 bits"},
      {PixelFormat::pf8bit,
       {kWhite, MakeColor(9, 9, 9), kWhite, kBlack, kBlack},
       std::nullopt,
       "8 bits, twins"},
      {PixelFormat::pf16bit, {}, std::nullopt, "16 bits 555"},
      {PixelFormat::pf16bit, {}, ChannelMasks{0xF800, 0x07E0, 0x001F}, "16 bits 565"},
      {PixelFormat::pf24bit, {}, std::nullopt, "24 bits"},
      {PixelFormat::pf32bit, {}, std::nullopt, "32 bits"},
      {PixelFormat::pf32bit, {}, ChannelMasks{0xFF000000u, 0x00FF0000, 0x0000FF00}, "32 bits, other masks"},
  };
}

// In every format: the matrix row says what IsDark says of each pixel, and the conversion stores what
// writing black or white pixel by pixel stores, black exactly where the matrix has "1".
TEST(RowFunctions, CreationAndConversionAgreeInEveryFormat) {
  std::mt19937 random(7);
  for (const FormatCase& f : Formats(random)) {
    // 61 pixels fill neither a whole number of bytes at 1 bit (7 bytes and 5 bits) nor at 4 bits
    // (30 bytes and a half), so the partly used last byte is tested too.
    Bitmap picture(61, 5, f.format, f.table, f.masks);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) picture.SetPixel(x, y, RandomColour(random));
    // An index past a short table, as a file can hold, reads as black.
    if (f.format == PixelFormat::pf8bit && f.table.size() < 256) picture.MutableScanLine(1)[3] = 250;
    for (int threshold : {1, 3, 100, 127, 200, 255}) {
      // Both copies start from the same source: one goes through BlackWhiteRow, the other is
      // written with SetPixel as the reference.
      Bitmap converted = picture, expected = picture;
      for (int y = 0; y < picture.Height(); ++y) {
        // Read from the untouched source, not from the converted copy, whose colours are already
        // black and white.
        const std::string line = Row(picture, y, threshold);
        BlackWhiteRow(converted, y, threshold);
        ASSERT_EQ(line.size(), static_cast<std::size_t>(picture.Width()));
        for (int x = 0; x < picture.Width(); ++x) {
          const bool dark = IsDark(picture.Pixel(x, y), threshold);
          ASSERT_EQ(line[x], dark ? '1' : '0') << f.name << " at " << threshold << ", " << x << "," << y;
          expected.SetPixel(x, y, dark ? kBlack : kWhite);
        }
        // Compares stored bytes, not colours, so choosing a different but equal table entry counts
        // as a failure.
        ASSERT_EQ(std::memcmp(converted.ScanLine(y), expected.ScanLine(y), picture.Stride()), 0)
            << f.name << " at " << threshold << ", row " << y;
      }
      // If the conversion wrote through to shared pixels, the next threshold would start from a
      // black-and-white source.
      EXPECT_FALSE(converted.SharesPixelsWith(picture)) << "the source picture must not change";
    }
  }
}

TEST(BlackWhiteRow, ConvertedPictureStaysAsItIs) {
  std::mt19937 random(9);
  Bitmap picture(40, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) picture.SetPixel(x, y, RandomColour(random));
  // Leaves just the grey levels 0 and 255, which every threshold from 0 to 254 splits in the same
  // way.
  for (int y = 0; y < 3; ++y) BlackWhiteRow(picture, y, 127);
  const Bitmap once = picture;
  for (int threshold : {1, 127, 254})
    for (int y = 0; y < 3; ++y) {
      BlackWhiteRow(picture, y, threshold);
      ASSERT_EQ(std::memcmp(picture.ScanLine(y), once.ScanLine(y), picture.Stride()), 0) << threshold;
    }
  // At 255 white counts as dark too, so the whole picture turns black.
  for (int y = 0; y < 3; ++y) BlackWhiteRow(picture, y, 255);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(picture.Pixel(x, 2), kBlack);
}

TEST(MatrixRow, EmptyAndOutsideRows) {
  // With no pixels in the row, the old content of the line must still be cleared.
  EXPECT_EQ(Row(Bitmap(0, 3), 1, 127), "");
  EXPECT_EQ(Row(FromColours({{kBlack, kBlack}}), 5, 127), "00");  // reads outside give no colour, white
  Bitmap none(0, 0);
  // No result to compare: the call just has to return for a picture without rows.
  BlackWhiteRow(none, 0, 127);
}

}  // namespace
}  // namespace velmaro::imaging
