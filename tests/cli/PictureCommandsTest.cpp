// velmaro-cli bw, resize and convert.
#include <gtest/gtest.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

// Runs velmaro-cli on simple pictures whose results can be worked out by hand and compares the
// files it writes with those results. A test writes its input into dir, hands dir to RunCli so
// that plain names mean files there, and reads the output back from dir. The exit status is
// asserted first, so a failed run ends the test before a file left by an earlier run could be
// judged.
class CliPictures : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(CliPictures, BwMakesDarkPixelsBlackAndKeepsThePixelFormat) {
  const TColor red = MakeColor(255, 0, 0), green = MakeColor(0, 255, 0), blue = MakeColor(0, 0, 255);
  WriteBmpFile(dir + "/c.bmp",
               Picture({{red, green, blue}, {MakeColor(127, 127, 127), MakeColor(128, 128, 128), kWhite}}));
  ASSERT_EQ(RunCli({"bw", "c.bmp", "-o", "bw.bmp"}, dir).status, 0);
  Bitmap p = ReadBmpFile(dir + "/bw.bmp");
  EXPECT_EQ(p.Format(), PixelFormat::pf24bit);
  // The colours are weighed, not averaged: red, green and blue each have a mean of 85, yet green
  // must turn white and the other two black. In the second row 127 and 128 pin the default limit
  // between them.
  const TColor expected[2][3] = {{kBlack, kWhite, kBlack}, {kBlack, kWhite, kWhite}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(p.Pixel(x, y), expected[y][x]) << x << "," << y;

  // With 255 even the white pixel turns black, so a level equal to the threshold counts as dark.
  ASSERT_EQ(RunCli({"bw", "c.bmp", "-t", "255", "-o", "all.bmp"}, dir).status, 0);
  p = ReadBmpFile(dir + "/all.bmp");
  for (int x = 0; x < 3; ++x) EXPECT_EQ(p.Pixel(x, 1), kBlack);

  // A palette picture stays a palette picture; its matrix afterwards is "1" exactly where it is black.
  const CliResult r = RunCli({"bw", TestData("bmp/good/pal8.bmp").c_str(), "-o", "pal8.bmp"}, dir);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const Bitmap pal = ReadBmpFile(dir + "/pal8.bmp");
  EXPECT_EQ(pal.Format(), PixelFormat::pf8bit);
  const QByteArray matrix = RunCli({"matrix", "pal8.bmp"}, dir).out;
  ASSERT_EQ(matrix, RunCli({"matrix", TestData("bmp/good/pal8.bmp").c_str()}, dir).out);
  // index walks the matrix text beside the pixels. A row is Width() digits and a two-character
  // line break, which the extra step of 2 jumps over, so row y starts at y * (Width() + 2).
  int index = 0;
  for (int y = 0; y < pal.Height(); ++y, index += 2)
    for (int x = 0; x < pal.Width(); ++x, ++index)
      ASSERT_EQ(pal.Pixel(x, y), matrix[index] == '1' ? kBlack : kWhite) << x << "," << y;
}

TEST_F(CliPictures, ResizeReducesWithTheBoxBlurAndTheProportionalLink) {
  WriteBmpFile(dir + "/black.bmp", Solid(640, 480, kBlack));
  struct Case {
    QStringList args;
    // Halving puts the last column's block at x = 638. Three wide, it covers 638 to 640, one
    // column outside: 255 / 3 = 85, and at the corner 5 of 9 samples are white, 141.7 rounded to
    // 142. Four wide, half is outside: 127.5 gives 128, and 12 of 16 give 191. Two wide, it ends
    // at 639 and stays black.
    TColor edge, corner;
  };
  // Blocks past the right and bottom edge sample white.
  const Case cases[] = {
      {{"--width", "320"}, MakeColor(85, 85, 85), MakeColor(142, 142, 142)},
      {{"--height", "240", "--blur", "4"}, MakeColor(128, 128, 128), MakeColor(191, 191, 191)},
      {{"--width=320", "--blur=2"}, kBlack, kBlack}};
  for (const Case& c : cases) {
    const CliResult r = RunCli(QStringList{"resize", "black.bmp", "-o", "half.bmp"} + c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const Bitmap p = ReadBmpFile(dir + "/half.bmp");
    ASSERT_EQ(p.Width(), 320);
    ASSERT_EQ(p.Height(), 240);
    EXPECT_EQ(p.Pixel(100, 100), kBlack);
    EXPECT_EQ(p.Pixel(319, 100), c.edge);
    EXPECT_EQ(p.Pixel(100, 239), c.edge);
    EXPECT_EQ(p.Pixel(319, 239), c.corner);
  }
}

TEST_F(CliPictures, ResizeAppliesTheFieldRanges) {
  WriteBmpFile(dir + "/p.bmp", Solid(40, 30, kBlack));
  WriteBmpFile(dir + "/wide.bmp", Solid(20000, 1, kBlack));
  struct Case {
    const char* input;
    QStringList args;
    int width, height;
  };
  // A side not given follows the picture's 4:3 shape: 80 * 30 / 40 = 60. For width 1 that would be
  // 0.75, and the height still comes out as 1.
  const Case cases[] = {
      {"p.bmp", {"--width", "80"}, 80, 60},                  // enlarged, height follows
      {"p.bmp", {"--width", "3", "--height", "50"}, 3, 50},  // both given: both used
      {"p.bmp", {"--width", "0"}, 1, 1},                     // below the range: 1, and the link from 1
      {"p.bmp", {"--height", "-5"}, 1, 1},
      {"p.bmp", {"--width", "40"}, 40, 30},  // unchanged
      // Wider than the field allows: the field holds 16000, so asking for height 1 changes nothing.
      {"wide.bmp", {"--height", "1"}, 20000, 1},
      {"wide.bmp", {"--width", "8000"}, 8000, 1},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(QStringList{"resize", c.input, "-o", "r.bmp"} + c.args, dir);
    ASSERT_EQ(r.status, 0) << c.args.join(' ').toStdString() << r.err.toStdString();
    const Bitmap p = ReadBmpFile(dir + "/r.bmp");
    EXPECT_EQ(p.Width(), c.width) << c.input << " " << c.args.join(' ').toStdString();
    EXPECT_EQ(p.Height(), c.height) << c.input << " " << c.args.join(' ').toStdString();
  }
}

TEST_F(CliPictures, ResizeEnlargesWithFourByFourBlocksInThePicturesOwnFormat) {
  WriteBmpFile(dir + "/check.bmp", Picture({{kBlack, kWhite}, {kWhite, kBlack}}));
  ASSERT_EQ(RunCli({"resize", "check.bmp", "--width", "4", "-o", "big.bmp"}, dir).status, 0);
  const Bitmap big = ReadBmpFile(dir + "/big.bmp");
  ASSERT_EQ(big.Width(), 4);
  ASSERT_EQ(big.Height(), 4);
  // Each source pixel becomes a 2 x 2 square with no grey between: (2, 0) gives 1 + 0, odd, so
  // white; (3, 3) gives 1 + 1, even, so black.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(big.Pixel(x, y), (x / 2 + y / 2) % 2 ? kWhite : kBlack) << x << "," << y;

  ASSERT_EQ(
      RunCli({"resize", TestData("bmp/good/pal8.bmp").c_str(), "--width", "20", "-o", "pal.bmp"}, dir).status,
      0);
  EXPECT_EQ(ReadBmpFile(dir + "/pal.bmp").Format(), PixelFormat::pf8bit);
}

TEST_F(CliPictures, ConvertOpensAndSaves) {
  WriteBmpFile(dir + "/p.bmp", Solid(16, 16, kBlack));
  ASSERT_EQ(RunCli({"convert", "p.bmp", "-o", "p.JPG"}, dir).status, 0);
  EXPECT_TRUE(QByteArray::fromStdString(ReadText(dir + "/p.JPG")).startsWith("\xFF\xD8"));
  ASSERT_EQ(RunCli({"convert", "p.JPG", "-o", "back.bmp"}, dir).status, 0);
  // JPEG is lossy, so the way back is checked by size and not by pixels.
  EXPECT_EQ(ReadBmpFile(dir + "/back.bmp").Width(), 16);

  // A run-length picture that nothing changed is written back with the data it was read with.
  const std::string rle = TestData("bmp/good/pal8rle.bmp");
  ASSERT_EQ(RunCli({"convert", rle.c_str(), "-o", "rle.bmp"}, dir).status, 0);
  // Whole files are compared: the same pixels stored unpacked would fail here.
  EXPECT_EQ(ReadBytes(dir + "/rle.bmp"), ReadBytes(rle));
}

}  // namespace
}  // namespace velmaro::test
