// The picture a slot holds: edge cases of size, pixel access and formats, and copy on write.
#include <gtest/gtest.h>

#include "core/Bitmap.h"
#include "core/Errors.h"

namespace velmaro {
namespace {

// Paints, resizes and copies small pictures and reads them back through Pixel, whatever the
// storage: table indexes, masked channels or full bytes. Copies share one pixel store until a side
// is changed, and Picture slots keep their contents apart in the same way. Sizes that cannot be
// held throw an Error and leave an existing picture as it was.
TEST(BitmapTest, ReadsOutsideGiveNoColourAndWritesOutsideChangeNothing) {
  Bitmap bitmap(5, 5);
  // Besides the four nearest misses, 1 << 30 times three or four bytes a pixel overflows a 32-bit
  // int, so the range check has to precede any offset arithmetic.
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{5, 0}, {0, 5}, {-1, 0}, {0, -1}, {1 << 30, 2}}) {
    EXPECT_EQ(bitmap.Pixel(x, y), kNoColor);
    bitmap.SetPixel(x, y, kBlack);
  }
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(bitmap.Pixel(x, y), kWhite);
  EXPECT_EQ(RedOf(kNoColor), 255);
  EXPECT_EQ(GreenOf(kNoColor), 255);
  EXPECT_EQ(BlueOf(kNoColor), 255);

  const Bitmap empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Pixel(0, 0), kNoColor);
  EXPECT_TRUE(Bitmap(0, 7).IsEmpty());
  EXPECT_TRUE(Bitmap(7, 0).IsEmpty());
}

TEST(BitmapTest, EverySizeChangeKeepsTheCommonAreaAndWhitensTheRest) {
  for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf4bit, PixelFormat::pf8bit,
                             PixelFormat::pf16bit, PixelFormat::pf24bit, PixelFormat::pf32bit}) {
    SCOPED_TRACE(BitsPerPixel(format));
    // Both colours used are in the table, so the indexed formats can hold them exactly and one
    // expected grid serves every format.
    Bitmap bitmap(2, 2, format, {kBlack, kWhite});
    bitmap.SetPixel(0, 0, kBlack);
    bitmap.SetPixel(1, 1, kBlack);
    bitmap.SetSize(3, 3);
    EXPECT_EQ(bitmap.Format(), format);
    const TColor expected[3][3] = {
        {kBlack, kWhite, kWhite}, {kWhite, kBlack, kWhite}, {kWhite, kWhite, kWhite}};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.Pixel(x, y), expected[y][x]) << x << "," << y;

    // Odd widths cut through bytes of the packed formats.
    Bitmap wide(13, 1, format, {kBlack, kWhite});
    for (int x = 0; x < 13; x += 2) wide.SetPixel(x, 0, kBlack);
    wide.SetWidth(9);
    // Column 10 was black before the cut to 9. At one bit a pixel it shares a byte with column 8,
    // which stays, so old bits left there would show up black instead of white.
    wide.SetWidth(11);
    for (int x = 0; x < 11; ++x) EXPECT_EQ(wide.Pixel(x, 0), x < 9 && x % 2 == 0 ? kBlack : kWhite) << x;
    wide.SetHeight(0);
    EXPECT_TRUE(wide.IsEmpty());
  }
}

TEST(BitmapTest, ColourTablesTakeTheNearestEntryTheFirstOnTies) {
  const std::vector<TColor> table = {MakeColor(0, 0, 0), MakeColor(200, 0, 0), MakeColor(0, 200, 0),
                                     MakeColor(200, 0, 0)};
  Bitmap bitmap(4, 1, PixelFormat::pf4bit, table);
  bitmap.SetPixel(0, 0, MakeColor(250, 10, 10));
  EXPECT_EQ(bitmap.Pixel(0, 0), MakeColor(200, 0, 0));
  EXPECT_EQ(bitmap.NearestIndex(MakeColor(250, 10, 10)), 1) << "entries 1 and 3 tie: the first wins";
  // Three entries tie here, and index 0, black, wins.
  bitmap.SetPixel(1, 0, MakeColor(100, 100, 0));  // equally far from black, red and green
  EXPECT_EQ(bitmap.Pixel(1, 0), kBlack);
  bitmap.SetPixel(2, 0, MakeColor(10, 180, 20));
  EXPECT_EQ(bitmap.Pixel(2, 0), MakeColor(0, 200, 0));
  // Red and green are each 55 off white in one channel and 255 off in the other two; red comes
  // first, at index 1.
  EXPECT_EQ(bitmap.Pixel(3, 0), MakeColor(200, 0, 0))
      << "white is not in the table: the fill takes the nearest";
}

TEST(BitmapTest, MaskedChannelsWidenAsRoundedFractionsOfTheirMaximum) {
  Bitmap bitmap(1, 1, PixelFormat::pf16bit);  // 5-5-5
  EXPECT_EQ(bitmap.UnpackMasked(0x7C00), MakeColor(255, 0, 0)) << "31 of 5 bits is 255";
  EXPECT_EQ(bitmap.UnpackMasked(0x0010), MakeColor(0, 0, 132)) << "16 * 255 / 31 = 131.6";
  Bitmap rgb565(1, 1, PixelFormat::pf16bit, {}, ChannelMasks{0xF800, 0x07E0, 0x001F});
  EXPECT_EQ(rgb565.UnpackMasked(0x07E0), MakeColor(0, 255, 0));
  EXPECT_EQ(rgb565.UnpackMasked(0x0020), MakeColor(0, 4, 0)) << "1 * 255 / 63 = 4.05";
  // Packing rounds to the nearest step as well: 128 * 63 / 255 = 31.6 is stored as 32. Cut down to
  // 31 it would read back as 125.
  rgb565.SetPixel(0, 0, MakeColor(255, 128, 0));
  EXPECT_EQ(rgb565.Pixel(0, 0), MakeColor(255, 130, 0)) << "128 -> 32 of 63 -> 129.5 rounds up";
}

TEST(BitmapTest, ColoursSurviveTheFullFormats) {
  for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
    Bitmap bitmap(3, 2, format);
    bitmap.SetPixel(2, 1, MakeColor(1, 2, 3));
    EXPECT_EQ(bitmap.Pixel(2, 1), MakeColor(1, 2, 3));
    // Three 24-bit pixels take 9 bytes, so a row needs padding to reach a multiple of four.
    EXPECT_EQ(bitmap.Stride() % 4, 0u);
  }
  Bitmap one(1, 1);
  one.SetPixel(0, 0, kBlack);
  EXPECT_NE(one.Pixel(0, 0), kNoColor) << "a black 1 x 1 picture is not empty";
}

TEST(BitmapTest, CopiesSharePixelsUntilOneSideChanges) {
  Bitmap original(4, 4);
  original.SetPixel(1, 1, kBlack);
  Bitmap copy = original;
  EXPECT_TRUE(copy.SharesPixelsWith(original));

  copy.SetPixel(2, 2, kBlack);
  EXPECT_FALSE(copy.SharesPixelsWith(original));
  EXPECT_EQ(original.Pixel(2, 2), kWhite);
  EXPECT_EQ(copy.Pixel(1, 1), kBlack);

  // Every way of changing a picture detaches it first.
  const std::vector<std::function<void(Bitmap&)>> changes = {
      [](Bitmap& b) { b.FillWhite(); },
      [](Bitmap& b) { b.MutableScanLine(0)[0] = 0; },
      [](Bitmap& b) {
        std::vector<std::uint8_t> bgr(12, 0);
        b.WriteRowBGR(3, bgr.data());
      },
      [](Bitmap& b) { b.SetSize(5, 5); },
  };
  // Each pixel read below guards against a change leaking into the original: FillWhite would erase
  // the black at (1, 1), the scan line write would alter (0, 0), and the row of zeros would
  // blacken (0, 3).
  for (const auto& change : changes) {
    Bitmap shared = original;
    change(shared);
    EXPECT_EQ(original.Pixel(1, 1), kBlack);
    EXPECT_EQ(original.Pixel(0, 0), kWhite);
    EXPECT_EQ(original.Pixel(0, 3), kWhite);
  }

  Picture a, b;
  b.Assign(a);
  EXPECT_TRUE(b.HoldsNothing()) << "a slot holding nothing copies as nothing";
  a.Assign(original);
  b.Assign(a);
  // Get gives access to the slot's own picture, so this write must detach b and leave a white.
  b.Get().SetPixel(0, 0, kBlack);
  EXPECT_EQ(a.Get().Pixel(0, 0), kWhite);
}

TEST(BitmapTest, SizesThatCannotBeHeldAreRefusedBeforeAllocating) {
  EXPECT_THROW(Bitmap(-1, 5), Error);
  EXPECT_THROW(Bitmap(5, -1), Error);
  // Neither side is large alone; their product, 2^28 + 2^15 pixels, is what must be refused.
  EXPECT_THROW(Bitmap(1 << 15, (1 << 13) + 1), Error);
  try {
    Bitmap(100000, 100000);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), PictureTooLargeText(100000, 100000));
  }
  Bitmap kept(2, 2);
  // A 32-bit product of these sides, 2^40, would wrap to 0 and pass for an empty picture. The
  // refusal must also come before the size or pixels are touched.
  EXPECT_THROW(kept.SetSize(1 << 20, 1 << 20), Error);
  EXPECT_EQ(kept.Width(), 2) << "a refused resize leaves the picture as it was";
  EXPECT_EQ(kept.Pixel(1, 1), kWhite);
}

}  // namespace
}  // namespace velmaro
