// velmaro-cli grid: a picture made into a puzzle grid of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/GridImport.h"
#include "codecs/JpegFile.h"
#include "codecs/JpegReduced.h"
#include "puzzle/AutoThreshold.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

// Colour gradients with a dark disc: a photo in miniature.
Bitmap Photo(int width, int height) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = x - width * 0.4, dy = y - height * 0.55;
      // The disc is centred at 40% of the width and 55% of the height, and its squared radius is
      // 5% of the pixel area. For 203 x 151 that is about 1533, a radius of some 39 pixels, inside
      // which colours drop to 35%.
      const double shade = dx * dx + dy * dy < width * height * 0.05 ? 0.35 : 1.0;
      // The floating-point factors keep the divisions from truncating to whole numbers. At full
      // shade red stays below 240, green below 210 and blue below 190, so each channel fits its
      // byte.
      picture.SetPixel(x, y,
                       MakeColor(static_cast<int>(shade * (40 + 200.0 * x / width)),
                                 static_cast<int>(shade * (60 + 150.0 * y / height)),
                                 static_cast<int>(shade * (90 + 100.0 * (x + y) / (width + height)))));
    }
  return picture;
}

// Works out the answer by calling the import functions directly in the test process. Comparing the
// program's output with it checks that options are turned into the right settings and threshold,
// not that the import itself is correct.
std::string Expected(const imaging::GreyPicture& grey, const imaging::ImportSettings& settings,
                     int threshold) {
  return puzzle::MatrixTextOf(puzzle::GridAt(imaging::ImportCells(grey, settings), threshold));
}

class CliGrid : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(CliGrid, MatrixOfEachSetting) {
  // Neither side divides evenly into the 17 x 11 cells asked for below: 203 / 17 is about 11.9 and
  // 151 / 11 about 13.7.
  const Bitmap picture = Photo(203, 151);
  WriteBmpFile(dir + "/p.bmp", picture);
  const imaging::GreyPicture grey = imaging::GreyOf(picture);
  struct Case {
    QStringList args;
    imaging::ImportSettings settings;
    int threshold;
  };
  imaging::ImportSettings crop;
  // Only the size is set. The first case gives no other option either, so it ties the command's
  // defaults to those of ImportSettings, and its default threshold to 127.
  crop.width = 17, crop.height = 11;
  // Starts as a copy, so it keeps the 17 x 11 size and changes just what its case's options name.
  imaging::ImportSettings lines = crop;
  lines.fit = imaging::Fit::kPad;
  lines.mode = imaging::GridMode::kLines;
  lines.share = 0.3;
  imaging::ImportSettings levelled = crop;
  levelled.width = levelled.height = 40;
  levelled.fit = imaging::Fit::kStretch;
  levelled.levels = {true, 1.5};
  // The cases also vary how options are spelt: a capital X in the size, a value joined by an
  // equals sign, and a threshold attached to -t.
  const Case cases[] = {
      {{"--size", "17x11"}, crop, 127},
      {{"--size", "17X11", "--fit", "pad", "--mode", "lines", "--share", "0.3", "-t", "100"}, lines, 100},
      {{"--size=40x40", "--fit=stretch", "--levels", "auto", "--gamma", "1.5", "-t140"}, levelled, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(" ").toStdString());
    const CliResult run = RunCli(QStringList{"grid", "p.bmp"} + c.args, dir);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), Expected(grey, c.settings, c.threshold));
  }

  // Auto: the threshold ChooseThreshold picks, and a note saying which.
  const CliResult automatic = RunCli({"grid", "p.bmp", "--size", "17x11", "-t", "auto"}, dir);
  // The threshold is chosen from the same cells the command should have computed. The note about
  // it goes to standard error, which leaves the matrix on standard output clean enough to compare
  // byte for byte.
  const puzzle::AutoThreshold chosen = puzzle::ChooseThreshold(imaging::ImportCells(grey, crop));
  EXPECT_EQ(automatic.out.toStdString(), Expected(grey, crop, chosen.threshold));
  EXPECT_TRUE(automatic.err.contains(("threshold auto: " + std::to_string(chosen.threshold)).c_str()))
      << automatic.err.toStdString();
}

TEST_F(CliGrid, PuzzleFilesSheetsAndBatches) {
  WriteBmpFile(dir + "/a.bmp", Photo(120, 90));
  WriteBmpFile(dir + "/b.bmp", Photo(90, 120));
  // This a.txt is the reference for the rest of the test: it is turned into clues here and
  // compared with the batch's copy at the end.
  ASSERT_EQ(RunCli({"grid", "a.bmp", "--size", "12x9", "-o", "a.txt"}, dir).status, 0);
  // A puzzle format by --format or by the name, as clues writes it.
  const QByteArray non = RunCli({"clues", "a.txt", "--format", "non"}, dir).out;
  EXPECT_EQ(RunCli({"grid", "a.bmp", "--size", "12x9", "--format", "non"}, dir).out, non);
  ASSERT_EQ(RunCli({"grid", "a.bmp", "--size", "12x9", "-o", "a.non"}, dir).status, 0);
  // No --format was given for this file, so the .non ending alone must have selected the format.
  EXPECT_EQ(ReadText(dir + "/a.non"), non.toStdString());
  const CliResult sheet =
      RunCli({"grid", "a.bmp", "b.bmp", "--size", "12x9", "-o", "sheets", "--format", "pdf"}, dir);
  EXPECT_EQ(sheet.status, 0) << sheet.err.toStdString();
  // With two inputs, -o names a folder, and each sheet takes its input's base name with the
  // format's ending. The first five bytes are the PDF signature.
  EXPECT_EQ(ReadText(dir + "/sheets/b.pdf").substr(0, 5), "%PDF-");
  // Several inputs into a folder, named after them, one failing alone.
  WriteText(dir + "/bad.bmp", "BMnothing");
  const CliResult batch = RunCli({"grid", "a.bmp", "bad.bmp", "b.bmp", "--size", "12x9", "-o", "out"}, dir);
  // One unreadable input makes the whole run end with 1, yet a.bmp before it and b.bmp after it
  // are still written.
  EXPECT_EQ(batch.status, 1);
  EXPECT_TRUE(batch.err.startsWith("velmaro-cli: bad.bmp: ")) << batch.err.toStdString();
  EXPECT_EQ(ReadText(dir + "/out/a.txt"), ReadText(dir + "/a.txt"));
  EXPECT_TRUE(Exists(dir + "/out/b.txt"));
  EXPECT_FALSE(Exists(dir + "/out/bad.txt"));
}

TEST_F(CliGrid, RepairMakesTheGridAGoodPuzzle) {
  // A diagonal pair has two solutions; one changed cell makes it line-solvable.
  WriteBmpFile(dir + "/d.bmp",
               Picture({{kBlack, kWhite, kWhite}, {kWhite, kBlack, kWhite}, {kWhite, kWhite, kWhite}}));
  ASSERT_EQ(RunCli({"grid", "d.bmp", "--size", "3x3", "-o", "plain.txt"}, dir).status, 0);
  // The first two rows and the first two columns each have a single run of 1, so the opposite
  // diagonal fits the clues just as well. Status 4 is what check returns for this puzzle, which
  // shows that the repair below has work to do.
  EXPECT_EQ(RunCli({"check", "plain.txt"}, dir).status, 4);
  const CliResult repaired = RunCli({"grid", "d.bmp", "--size", "3x3", "--repair", "-o", "good.txt"}, dir);
  EXPECT_EQ(repaired.status, 0) << repaired.err.toStdString();
  // The repair note is read from standard error, apart from the matrix that goes to good.txt.
  EXPECT_TRUE(repaired.err.contains("repair: changed 1 cell")) << repaired.err.toStdString();
  EXPECT_EQ(RunCli({"check", "good.txt"}, dir).status, 0);
}

TEST_F(CliGrid, UsageErrors) {
  // The input is a valid picture, so each refusal must come from the options.
  WriteBmpFile(dir + "/a.bmp", Photo(20, 20));
  const struct {
    QStringList args;
    const char* error;
  } cases[] = {
      {{}, "grid needs --size WxH"},
      {{"--size", "30"}, "--size must be WxH, each 1 to 1000, not '30'"},
      {{"--size", "1001x5"}, "--size must be WxH, each 1 to 1000, not '1001x5'"},
      {{"--size", "0x5"}, "--size must be WxH, each 1 to 1000, not '0x5'"},
      {{"--size", "5x5", "--share", "0"}, "--share must be above 0 and at most 1, not '0'"},
      {{"--size", "5x5", "--mode", "dots"}, "--mode must be grey or lines, not 'dots'"},
      {{"--size", "5x5", "--fit", "zoom"}, "--fit must be crop, pad or stretch, not 'zoom'"},
      {{"--size", "5x5", "-t", "0"}, "--threshold must be 1 to 255 or auto, not 0"},
      {{"--size", "5x5", "--gamma", "20"}, "--gamma must be 0.1 to 10, not '20'"},
      {{"--size", "5x5", "--format", "bmp"},
       "--format must be matrix, clues, non, xml, g, sgt, pbm, pdf, svg or png, not 'bmp'"},
      {{"--size", "5x5", "--max"}, "grid takes no --max option"},
  };
  for (const auto& c : cases) {
    const CliResult run = RunCli(QStringList{"grid", "a.bmp"} + c.args, dir);
    EXPECT_EQ(run.status, 2) << c.error;
    // The newline is part of the comparison, so the message must end exactly where the case says.
    // What follows that first line is left open.
    EXPECT_TRUE(run.err.startsWith(QByteArray("velmaro-cli: ") + c.error + "\n")) << run.err.toStdString();
  }
}

TEST_F(CliGrid, LargeJpegIsDecodedReducedWithTheSameMeans) {
  const Bitmap picture = Photo(1600, 1200);
  WriteJpegFile(dir + "/p.jpg", picture);
  imaging::ImportSettings settings;
  settings.width = 40, settings.height = 30;
  const std::vector<std::uint8_t> bytes = ReadBytes(dir + "/p.jpg");
  // The callback ignores the size it is offered and asks for 1/8, which turns 1600 x 1200 into 200
  // x 150. The expected text is made from this picture, so the command has to arrive at the same
  // reduction by itself.
  const std::optional<Bitmap> reduced = DecodeJpegReduced(bytes, [](int, int) { return 8; });
  // The optional is dereferenced next, so an empty one must stop the test here.
  ASSERT_TRUE(reduced);
  const imaging::GreyPicture small = imaging::GreyOf(*reduced);
  // Each cell covers 40 x 40 pixels: 1/8 leaves it 5 x 5, and its mean where it was.
  EXPECT_EQ(RunCli({"grid", "p.jpg", "--size", "40x30"}, dir).out.toStdString(),
            Expected(small, settings, 127));
  // The same bytes through standard input, where "-" replaces the file name, must give the same
  // matrix.
  EXPECT_EQ(RunCli({"grid", "-", "--size", "40x30"}, dir,
                   QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())))
                .out.toStdString(),
            Expected(small, settings, 127));
  // The full-size decode serves as the yardstick: matching matrices above show only that the test
  // and the command reduce alike, not that reducing keeps the cell values.
  const imaging::CellGreys full = imaging::ImportCells(imaging::GreyOf(DecodeJpeg(bytes)), settings);
  const imaging::CellGreys fromReduced = imaging::ImportCells(small, settings);
  // Each cell's mean may move by at most 1.0 between the two decodes, and the first cell beyond
  // that ends the test with its index.
  for (std::size_t i = 0; i < full.mean.size(); ++i)
    ASSERT_LE(std::abs(full.mean[i] - fromReduced.mean[i]), 1.0) << "cell " << i;
}

}  // namespace
}  // namespace velmaro::test
