// Drawing a picture into its box: every format stretched, each box pixel taking the pixel under its centre.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "core/Bitmap.h"
#include "widgets/PictureBox.h"

namespace velmaro::test {
namespace {

// The four colours differ, so a swapped, mirrored or repeated source pixel shows up in every
// format that can hold them. The formats of up to 8 bits need a colour table, the deeper ones get
// an empty one.
TEST(PictureBoxSampleTest, StretchesEveryFormatToTheWholeBox) {
  const TColor colours[4] = {kBlack, MakeColor(255, 0, 0), MakeColor(0, 0, 255), kWhite};
  struct Case {
    PixelFormat format;
    std::vector<TColor> table;
  };
  const Case cases[] = {
      {PixelFormat::pf1bit, {kBlack, kWhite}},
      {PixelFormat::pf4bit, {colours[0], colours[1], colours[2], colours[3]}},
      {PixelFormat::pf8bit, {colours[3], colours[2], colours[1], colours[0]}},
      {PixelFormat::pf16bit, {}},
      {PixelFormat::pf24bit, {}},
      {PixelFormat::pf32bit, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(BitsPerPixel(c.format));
    Bitmap bitmap(2, 2, c.format, c.table);
    // i runs row by row: 0 to 3 land on (0,0), (1,0), (0,1) and (1,1).
    for (int i = 0; i < 4; ++i) bitmap.SetPixel(i % 2, i / 2, colours[i]);
    QImage frame(6, 4, QImage::Format_RGB32);
    ui::PictureBox::Sample(bitmap, frame);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // Each source pixel covers a block of 3 x 2, so frame pixel (4,1) must show source pixel
        // (1,0). The expectation is read back from the bitmap because the one-bit table holds no
        // red or blue.
        const TColor expected = bitmap.Pixel(x / 3, y / 2);
        EXPECT_EQ(frame.pixel(x, y), qRgb(RedOf(expected), GreenOf(expected), BlueOf(expected)))
            << x << "," << y;
      }
  }
  // Reduction takes the pixel under each box pixel's centre.
  Bitmap wide(100, 1);
  for (int x = 0; x < 100; ++x) wide.SetPixel(x, 0, MakeColor(x, 0, 0));
  QImage frame(4, 1, QImage::Format_RGB32);
  ui::PictureBox::Sample(wide, frame);
  // Each box pixel spans 25 columns, and the red value is the column's number. Centres at 12.5,
  // 37.5, 62.5 and 87.5 give 12, 37, 62 and 87.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(frame.pixel(x, 0)), 12 + 25 * x);
}

}  // namespace
}  // namespace velmaro::test
