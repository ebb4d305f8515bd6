/*
 * Checks the row-by-row resizing of pictures against slow reference versions and hand-worked
 * pixels. Reducing goes over the destination rows and averages a square of source samples for each
 * new pixel. Enlarging goes over the source rows and paints each pixel as a 4 x 4 block, where
 * later blocks overwrite earlier ones, so the order of calls decides the result. Both take one
 * factor, from the widths alone, and use it in both directions. The comparisons are made on stored
 * bytes and cover destinations with and without a colour table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/Resample.h"

namespace velmaro::imaging {
namespace {

// The handler's passes over a whole picture, row by row.
Bitmap Reduce(const Bitmap& source, int width, int height, int blur,
              PixelFormat format = PixelFormat::pf24bit, std::vector<TColor> table = {}) {
  Bitmap dest(width, height, format, std::move(table));
  // The heights play no part: the same step is used down the picture, so a height out of
  // proportion crops the source or samples beyond it.
  const int step = ReductionStep(width, source.Width());
  for (int y = 0; y < height; ++y) ReduceRow(source, dest, y, step, blur);
  return dest;
}

// Walks the source rows from top to bottom, not the destination's. The blocks of neighbouring rows
// overlap when the scale is below 4, and the lower row has to win.
Bitmap Enlarge(const Bitmap& source, int width, int height, PixelFormat format = PixelFormat::pf24bit,
               std::vector<TColor> table = {}) {
  Bitmap dest(width, height, format, std::move(table));
  const double h = EnlargementScale(width, source.Width());
  for (int y = 0; y < source.Height(); ++y) EnlargeRow(source, dest, y, h);
  return dest;
}

// The passes written the plain way: every sample read and every block pixel written one at a time.
Bitmap NaiveReduce(const Bitmap& source, int width, int height, int blur, PixelFormat format,
                   std::vector<TColor> table) {
  Bitmap dest(width, height, format, std::move(table));
  // Distance between the top-left corners of neighbouring sample squares. With blur larger than
  // the step the squares overlap; with blur smaller, some source pixels are skipped.
  const int a = ReductionStep(width, source.Width());
  const int area = blur * blur;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum[3] = {0, 0, 0};
      for (int i = 0; i < blur; ++i)
        for (int j = 0; j < blur; ++j) {
          // Near the right and bottom edges the square can leave the source. Those samples count
          // as white, 255 in each channel, and still belong to the divisor.
          const TColor c = source.Pixel(a * x + i, a * y + j);
          sum[0] += RedOf(c);
          sum[1] += GreenOf(c);
          sum[2] += BlueOf(c);
        }
      int mean[3];
      for (int k = 0; k < 3; ++k) {
        const long double exactMean = static_cast<long double>(sum[k]) / area;
        // nearbyint rounds halves to even in the default rounding mode: a sum of 2 over 4 samples
        // is 0.5 and gives 0, a sum of 6 is 1.5 and gives 2.
        mean[k] = static_cast<int>(std::nearbyint(exactMean));
      }
      dest.SetPixel(x, y, MakeColor(mean[0], mean[1], mean[2]));
    }
  return dest;
}

Bitmap NaiveEnlarge(const Bitmap& source, int width, int height, PixelFormat format,
                    std::vector<TColor> table) {
  Bitmap dest(width, height, format, std::move(table));
  // Kept in extended precision so that the products below are not rounded to double before
  // truncation: 3 times the scale of 300 to 400 must stay under 4.
  const long double h = EnlargementScale(width, source.Width());
  // The order of these loops defines the expected picture: where blocks overlap, the pixel written
  // last stays.
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) {
      const TColor c = source.Pixel(x, y);
      // The block is 4 x 4 whatever the scale. Blocks at the right and bottom may run past the
      // destination, so this relies on SetPixel ignoring positions outside the picture.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          dest.SetPixel(static_cast<int>(x * h + i), static_cast<int>(y * h + j), c);
    }
  return dest;
}

// Both pictures must have the same format, since the first one's stride is used for both. A failed
// ASSERT leaves just this helper, and the calling test goes on.
void ExpectSameBytes(const Bitmap& a, const Bitmap& b, const std::string& what) {
  ASSERT_EQ(a.Width(), b.Width()) << what;
  ASSERT_EQ(a.Height(), b.Height()) << what;
  for (int y = 0; y < a.Height(); ++y)
    ASSERT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()), 0) << what << ", row " << y;
}

std::vector<TColor> RandomTable(std::mt19937& random, int size) {
  std::vector<TColor> table;
  for (int i = 0; i < size; ++i) table.push_back(static_cast<TColor>(random() & 0xFFFFFF));
  // Gives every table an exact white, which uncovered pixels and samples outside the source call
  // for. The size must be at least 1.
  table[0] = kWhite;
  return table;
}

Bitmap RandomPicture(std::mt19937& random, int width, int height, PixelFormat format) {
  std::vector<TColor> table;
  // One entry for each possible index, so the random bytes written below cannot point past the
  // table.
  if (HasColorTable(format)) table = RandomTable(random, 1 << BitsPerPixel(format));
  Bitmap picture(width, height, format, table);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.MutableScanLine(y);
    // Fills the full stride, including bytes at the end of a row that belong to no pixel; the row
    // functions must not let them reach the result.
    for (std::size_t k = 0; k < picture.Stride(); ++k) row[k] = static_cast<std::uint8_t>(random());
  }
  // Raw random bytes may leave a 16/32-bit picture's unused bits set; set every pixel cleanly instead.
  if (!HasColorTable(format) && format != PixelFormat::pf24bit)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.SetPixel(x, y, static_cast<TColor>(random() & 0xFFFFFF));
  return picture;
}

Bitmap Filled(int width, int height, TColor colour) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, colour);
  return picture;
}

// Reads the red channel alone, so it gives the level just for pixels with three equal channels.
int Grey(const Bitmap& picture, int x, int y) { return RedOf(picture.Pixel(x, y)); }

TEST(ReduceRow, AllBlackEdgesSampleWhiteOutside) {
  const Bitmap black = Filled(640, 480, kBlack);
  struct Case {
    int blur, edge, corner;
  };
  // The step is 2, so column 319 samples from source column 638. With blur 3 one of the three
  // columns is outside: 3 x 255 / 9 = 85, and in the corner 5 x 255 / 9 = 141.7, giving 142. With
  // blur 4 half the samples are outside: 127.5 rounds to the even 128, and the corner's 12 of 16
  // give 191.25, so 191. Blur 2 ends at column 639 and stays black.
  for (const Case c : {Case{2, 0, 0}, Case{3, 85, 142}, Case{4, 128, 191}}) {
    const Bitmap small = Reduce(black, 320, 240, c.blur);
    EXPECT_EQ(small.Pixel(0, 0), kBlack) << c.blur;
    // The last pixel whose square stays inside for every blur: it starts at 636 and with blur 4
    // ends at 639, the last column.
    EXPECT_EQ(small.Pixel(318, 238), kBlack) << c.blur;
    EXPECT_EQ(Grey(small, 319, 100), c.edge) << c.blur;
    EXPECT_EQ(Grey(small, 100, 239), c.edge) << c.blur;
    EXPECT_EQ(small.Pixel(319, 239), MakeColor(c.corner, c.corner, c.corner)) << c.blur;
  }
}

TEST(ReduceRow, MeansRoundHalfToEven) {
  struct Case {
    int values[4], mean;
  };
  // The means before rounding are 0.5, 1.5, 2.5 and 0.75. The first three are ties and go to the
  // even neighbour, the last simply to the nearest.
  for (const Case c :
       {Case{{0, 0, 1, 1}, 0}, Case{{1, 1, 2, 2}, 2}, Case{{2, 2, 3, 3}, 2}, Case{{1, 1, 1, 0}, 1}}) {
    Bitmap source(2, 2);
    for (int k = 0; k < 4; ++k) source.SetPixel(k % 2, k / 2, MakeColor(c.values[k], 0, 0));
    EXPECT_EQ(RedOf(Reduce(source, 1, 1, 2).Pixel(0, 0)), c.mean)
        << c.values[0] << c.values[1] << c.values[2];
  }
}

TEST(ReduceRow, StepOneKeepsTheTopLeftAndStepTwentyPlacesBlocks) {
  std::mt19937 random(3);
  const Bitmap source = RandomPicture(random, 640, 480, PixelFormat::pf24bit);
  // 640 / 400 is 1.6, truncated to a step of 1, so the result shows the top-left 400 x 300 of the
  // source, blurred but not scaled.
  const Bitmap part = Reduce(source, 400, 300, 2);
  for (int k = 0; k < 300; k += 37) {
    int sum = 0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) sum += GreenOf(source.Pixel(k + i, k + j));
    // The tolerance accepts either way of rounding a tie; exact rounding has its own test above.
    EXPECT_NEAR(GreenOf(part.Pixel(k, k)), sum / 4.0, 0.5) << k;
  }

  // 42 x 42 -> 2 x 2 steps by 20: pixel (1, 1) is the block at (20, 20), which alone is black.
  Bitmap grid = Filled(42, 42, kWhite);
  // The black square covers 20 to 22 in both directions, exactly the samples of blur 3 at step 20.
  // A step of 21 would also read column 23, which is white, and the mean would no longer be black.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) grid.SetPixel(20 + i, 20 + j, kBlack);
  EXPECT_EQ(Reduce(grid, 2, 2, 3).Pixel(1, 1), kBlack);
}

TEST(ReduceRow, MatchesPlainSamplingInEveryFormat) {
  std::mt19937 random(11);
  struct Size {
    int sw, sh, w, h;
  };
  // The widths give steps of 2, 7, 20, 1 and 5. In the last case the height shrinks from 300 to 7
  // while the step stays 5, so just the top of the source is sampled.
  const Size sizes[] = {
      {200, 150, 100, 75}, {97, 61, 13, 9}, {42, 42, 2, 2}, {50, 40, 49, 39}, {5, 300, 1, 7}};
  for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf4bit, PixelFormat::pf8bit,
                             PixelFormat::pf16bit, PixelFormat::pf24bit, PixelFormat::pf32bit})
    for (const Size s : sizes) {
      const Bitmap source = RandomPicture(random, s.sw, s.sh, format);
      for (int blur = 2; blur <= 4; ++blur) {
        const std::string what = std::to_string(BitsPerPixel(format)) + " bits " + std::to_string(s.sw) +
                                 " -> " + std::to_string(s.w) + " blur " + std::to_string(blur);
        ExpectSameBytes(Reduce(source, s.w, s.h, blur),
                        NaiveReduce(source, s.w, s.h, blur, PixelFormat::pf24bit, {}), what);
        // A destination with a colour table also tests that each mean is stored as the same entry
        // that SetPixel picks.
        const std::vector<TColor> table = RandomTable(random, 256);
        ExpectSameBytes(Reduce(source, s.w, s.h, blur, PixelFormat::pf8bit, table),
                        NaiveReduce(source, s.w, s.h, blur, PixelFormat::pf8bit, table),
                        what + " into 8 bits");
      }
    }
}

// Source column of every new column, from a one-row picture whose colours number its columns.
std::vector<int> ColumnsShown(int sourceWidth, int newWidth) {
  Bitmap source(sourceWidth, 1);
  // The column number itself serves as the colour. Widths here stay far below the value of white,
  // so no column can be taken for a gap.
  for (int x = 0; x < sourceWidth; ++x) source.SetPixel(x, 0, x);
  const Bitmap dest = Enlarge(source, newWidth, 1);
  std::vector<int> shown;
  // White means that no block reached the column, reported as -1.
  for (int x = 0; x < newWidth; ++x) shown.push_back(dest.Pixel(x, 0) == kWhite ? -1 : dest.Pixel(x, 0));
  return shown;
}

TEST(EnlargeRow, WorkedColumnMaps) {
  // Source column x starts at its scaled position, truncated, so each new column shows the last
  // source column starting at or before it. Column 3 starts at 3.99..., hence 3, and column 4 at
  // 5.33, hence 5, which makes new columns 3 and 4 both show column 3. Column 297 likewise starts
  // at 395 and not at 396.
  const std::vector<int> third = ColumnsShown(300, 400);
  EXPECT_EQ(std::vector<int>(third.begin(), third.begin() + 10),
            (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 6, 7}));
  EXPECT_EQ(std::vector<int>(third.begin() + 395, third.end()), (std::vector<int>{297, 297, 298, 299, 299}));

  const std::vector<int> doubled = ColumnsShown(100, 200);
  for (int x = 0; x < 200; ++x) EXPECT_EQ(doubled[x], x / 2) << x;

  const std::vector<int> halved = ColumnsShown(1000, 500);  // h = 0.5: the last of the covering columns wins
  for (int x = 0; x < 500; ++x) EXPECT_EQ(halved[x], 2 * x + 1) << x;
}

TEST(EnlargeRow, GapsStayWhiteAboveScaleFour) {
  const Bitmap black = Filled(100, 100, kBlack);
  // At scale 4.5 the blocks start at 0, 4, 9, 13 and so on, and each covers four pixels. The first
  // two cover 0 to 7, the next starts at 9, so pixel 8 stays white and the pattern repeats every 9
  // pixels.
  const Bitmap big = Enlarge(black, 450, 450);
  int whiteColumns = 0;
  for (int k = 0; k < 450; ++k) {
    const bool gap = k % 9 == 8;
    whiteColumns += big.Pixel(k, 0) == kWhite;
    // Row 3 and column 3 lie inside the first block, so white along them can come only from gaps
    // in the other direction.
    EXPECT_EQ(big.Pixel(k, 3) == kWhite, gap) << k;
    EXPECT_EQ(big.Pixel(3, k) == kWhite, gap) << k;
  }
  // One gap in every 9 of the 450 columns.
  EXPECT_EQ(whiteColumns, 50);
}

TEST(EnlargeRow, ShorterHeightAtScaleOneShowsTheTopRows) {
  std::mt19937 random(5);
  const Bitmap tall = RandomPicture(random, 1, 1000, PixelFormat::pf24bit);
  // The width stays 1, so the scale is 1 although the height is halved, and source rows from 500
  // down fall outside.
  const Bitmap top = Enlarge(tall, 1, 500);
  for (int y = 0; y < 500; ++y) ASSERT_EQ(top.Pixel(0, y), tall.Pixel(0, y)) << y;
}

TEST(EnlargeRow, MatchesWritingEveryBlockInOrder) {
  std::mt19937 random(17);
  struct Size {
    int sw, sh, w, h;
  };
  // The scales cover the cases of the block rule: below 1, exactly 1, between 1 and 4 with
  // overlaps, exactly 4 where blocks just touch, and above 4 with gaps. In 50 x 50 to 50 x 80 the
  // last block ends at row 52, so the rows below it must stay white.
  const Size sizes[] = {{30, 20, 40, 27}, {10, 10, 45, 45},  {100, 3, 50, 1},  {7, 9, 7, 4},
                        {3, 5, 16, 26},   {33, 21, 100, 64}, {64, 48, 256, 3}, {50, 50, 50, 80},
                        {9, 9, 10, 10},   {1, 40, 1, 20}};
  for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf4bit, PixelFormat::pf8bit,
                             PixelFormat::pf16bit, PixelFormat::pf24bit, PixelFormat::pf32bit})
    for (const Size s : sizes) {
      const Bitmap source = RandomPicture(random, s.sw, s.sh, format);
      const std::string what = std::to_string(BitsPerPixel(format)) + " bits " + std::to_string(s.sw) + "x" +
                               std::to_string(s.sh) + " -> " + std::to_string(s.w) + "x" +
                               std::to_string(s.h);
      ExpectSameBytes(Enlarge(source, s.w, s.h), NaiveEnlarge(source, s.w, s.h, PixelFormat::pf24bit, {}),
                      what);
      // The first entry is white, so uncovered pixels have an exact match in the table.
      const std::vector<TColor> table = RandomTable(random, 16);
      ExpectSameBytes(Enlarge(source, s.w, s.h, PixelFormat::pf4bit, table),
                      NaiveEnlarge(source, s.w, s.h, PixelFormat::pf4bit, table), what + " into 4 bits");
    }
}

// Many ratios, one row each: the fast column map against the plain block order.
TEST(EnlargeRow, ColumnMapMatchesBlockOrderOverManyRatios) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> side(1, 3000);
  for (int k = 0; k < 300; ++k) {
    // The new width is a half, one or one and a half times a random side, plus 1 so that it is
    // never 0. It is drawn apart from the source width, so the ratios run from strong shrinking to
    // large gaps.
    const int sw = side(random), w = side(random) * (k % 3 + 1) / 2 + 1;
    Bitmap source(sw, 1);
    for (int x = 0; x < sw; ++x) source.SetPixel(x, 0, x);
    // Two rows from a one-row source: the single row's blocks are four pixels high, so both
    // destination rows receive the same columns.
    ExpectSameBytes(Enlarge(source, w, 2), NaiveEnlarge(source, w, 2, PixelFormat::pf24bit, {}),
                    std::to_string(sw) + " -> " + std::to_string(w));
  }
}

}  // namespace
}  // namespace velmaro::imaging
