// velmaro-cli fix.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>

#include "puzzle/Check.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/cli/CliRunner.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

std::string Fixture(const std::string& name) { return TestData("photos/" + name); }

// Gives each test its own folder holding a photo and the matrix text the command line made of it.
// The member initialiser creates the folder before SetUp copies into it.
class CliFix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(Fixture("photo-a-50.bmp"), dir + "/photo.bmp");
    // A fatal failure here keeps the test body from running, so no test goes on without photo.txt.
    ASSERT_EQ(RunCli({"matrix", "photo.bmp", "-o", "photo.txt"}, dir).status, 0);
  }
  std::string dir = TempDir();
};

TEST_F(CliFix, ListsTheChangedCellsAndSavesTheRepairedMatrix) {
  // The second round, without the picture, overwrites fixed.txt, so the run after the loop starts
  // from that round's result.
  for (const bool withPicture : {true, false}) {
    QStringList args = {"fix", "photo.txt", "-o", "fixed.txt", "-j", "2"};
    if (withPicture)
      args << "--picture"
           << "photo.bmp";
    const CliResult result = RunCli(args, dir);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QList<QByteArray> lines = result.out.split('\n');
    // The changes, then the summary, then how many givens would do instead.
    const puzzle::Grid before = ReadMatrixGrid(dir + "/photo.txt");
    const puzzle::Grid after = ReadMatrixGrid(dir + "/fixed.txt");
    // The expected change list is worked out separately, from the matrices before and after, and
    // must match the report in content and order.
    const auto differing = puzzle::DifferingCells(before, after);
    // Without this an unchanged matrix would pass the loop below without comparing a single line.
    ASSERT_FALSE(differing.empty());
    // The three extra pieces are the summary, the givens line and the empty piece that split
    // leaves after the last newline. With 4 changes there are 7 pieces: the summary is lines[4]
    // and the givens line is lines[5], which is size - 2.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(differing.size() + 3));
    for (std::size_t i = 0; i < differing.size(); ++i) {
      const auto [row, column] = differing[i];
      // Grid positions count from 0 and the report from 1, so a cell at row 0, column 4 that is
      // now filled must read "1 5 1".
      EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(),
                std::to_string(row + 1) + " " + std::to_string(column + 1) +
                    (after.Filled(row, column) ? " 1" : " 0"));
    }
    // The pattern takes "cell" or "cells" and any number of open-cell counts, as long as the last
    // one is 0. The time varies from run to run, so only its form with two decimals is checked.
    const QString summary = QString::fromUtf8(lines[static_cast<qsizetype>(differing.size())]);
    EXPECT_TRUE(
        QRegularExpression("^changed " + QString::number(differing.size()) +
                           " cells?, mean visual cost (\\d+\\.\\d|-), open cells \\d+( -> \\d+)* -> 0, "
                           "\\d+\\.\\d\\d s$")
            .match(summary)
            .hasMatch())
        << summary.toStdString();
    // A dash stands in place of the cost exactly when no picture was given to measure the changes
    // against.
    EXPECT_EQ(summary.contains("cost -"), !withPicture);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("givens instead: "))
        << lines[lines.size() - 2].toStdString();
    // Written as creation writes a matrix, and a good puzzle by the check.
    EXPECT_EQ(ReadText(dir + "/fixed.txt"), puzzle::MatrixTextOf(after));
    EXPECT_EQ(RunCli({"check", "fixed.txt"}, dir).status, 0);
  }
  // A good puzzle needs no change and is saved as it is.
  const CliResult again = RunCli({"fix", "fixed.txt", "-o", "again.txt"}, dir);
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out.startsWith("changed 0 cells")) << again.out.toStdString();
  EXPECT_EQ(ReadText(dir + "/again.txt"), ReadText(dir + "/fixed.txt"));
}

TEST_F(CliFix, ShortOfItsLimitsItWritesNothingAndExitsWithTheVerdict) {
  // The earlier content makes a write visible: an emptied or replaced file would no longer read
  // "kept".
  WriteText(dir + "/out.txt", "kept");
  const CliResult result = RunCli({"fix", "photo.txt", "-o", "out.txt", "--max-changes", "1"}, dir);
  // Confirms that the untouched matrix fails the check, so the fix run really had something to
  // repair.
  const int verdict = RunCli({"check", "photo.txt"}, dir).status;
  ASSERT_NE(verdict, 0);
  // One change leaves the photo's puzzle as bad in kind; its status is the best grid's.
  EXPECT_TRUE(result.status == 3 || result.status == 4) << result.status;
  EXPECT_TRUE(result.out.contains("\nnot repaired: ")) << result.out.toStdString();
  EXPECT_TRUE(result.out.contains("(the most changes allowed are made); nothing written\n"));
  EXPECT_EQ(ReadText(dir + "/out.txt"), "kept");
}

TEST_F(CliFix, RefusesWhatCannotWork) {
  // This photo is 30 pixels square while photo.txt has 50 x 50 cells, which is the size conflict
  // one case below expects.
  std::filesystem::copy_file(Fixture("photo-a-30.bmp"), dir + "/small.bmp");
  WriteText(dir + "/bad.bmp", "BMnot a bitmap");
  // The error is a piece to be found anywhere in standard error, so a case may quote a whole line
  // or just its telling part.
  struct Case {
    QStringList args;
    int status;
    const char* error;
  };
  // Status 2 goes with options that are missing or do not fit, including a picture of the wrong
  // size; status 1 goes with a file that cannot be read.
  const Case cases[] = {
      {{"fix", "photo.txt"}, 2, "velmaro-cli: fix needs -o OUT\n"},
      {{"fix", "photo.txt", "-o", "-"}, 2, "standard output holds the report"},
      {{"fix", "photo.txt", "-o", "f.txt", "--picture", "small.bmp"},
       2,
       "velmaro-cli: the picture is 30 x 30 pixels, the matrix 50 x 50 cells: --picture needs one pixel per "
       "cell\nUsage: velmaro-cli fix "},
      {{"fix", "photo.txt", "-o", "f.txt", "--max-changes", "0"},
       2,
       "--max-changes must be 1 to 10000, not 0"},
      {{"fix", "photo.txt", "-o", "f.txt", "--picture", "bad.bmp"}, 1, "velmaro-cli: bad.bmp: "},
      {{"fix", "missing.txt", "-o", "f.txt"}, 1, "velmaro-cli: missing.txt: "},
  };
  for (const Case& c : cases) {
    const CliResult result = RunCli(c.args, dir);
    EXPECT_EQ(result.status, c.status) << c.args.join(' ').toStdString();
    EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    // Checked after every case, since a file left by one refused run would otherwise be blamed on
    // a later one.
    EXPECT_FALSE(Exists(dir + "/f.txt"));
  }
  EXPECT_TRUE(RunCli({"help", "fix"}, dir).out.contains("--max-changes K"));
}

}  // namespace
}  // namespace velmaro::test
