// The matrix commands through the main window: creation, decoding, black-and-white conversion, matrix
// files and the preview, with their error boxes, status messages, bar and Stop.
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cerrno>

#include "core/WindowTexts.h"
#include "tests/ui/CommandsFixture.h"
#include "ui/preview_window/PreviewWindow.h"

namespace velmaro::test {
namespace {

// A start value that no decoded cell can leave behind, since decoding paints black or white. If
// pixelColor still holds it afterwards, no cell was painted.
constexpr TColor kUnset = 0x123456;

TColor Grey(int level) { return MakeColor(level, level, level); }

// One row of the given colours.
Bitmap Row(const std::vector<TColor>& colours) {
  Bitmap picture(static_cast<int>(colours.size()), 1);
  for (std::size_t x = 0; x < colours.size(); ++x) picture.SetPixel(static_cast<int>(x), 0, colours[x]);
  return picture;
}

using MatrixCommandsTest = CommandsTest;

// Black pixels become 1 and white ones 0: row 0 is black at x = 0 and 2, which gives 101. The old
// text and the second run show that creation replaces the matrix instead of adding to it.
TEST_F(MatrixCommandsTest, CreationWritesOneLinePerRowOnceAndLeavesTheBarFull) {
  Bitmap picture = Filled(3, 2, kWhite);
  picture.SetPixel(0, 0, kBlack);
  picture.SetPixel(2, 0, kBlack);
  form->workingPicture->picture().Assign(picture);
  form->matrixText.SetText("old\r\n");
  for (int run = 0; run < 2; ++run) {
    form->createButton->click();
    EXPECT_EQ(Matrix(), "101\r\n000\r\n") << "run " << run;
  }
  EXPECT_EQ(form->StatusText(), Utf8(texts::kMatrixReady));
  EXPECT_TRUE(form->statusTimer->Enabled());
  EXPECT_EQ(form->progressBar->Max(), 2);
  EXPECT_EQ(form->progressBar->Position(), 2);
  // The counters end one past the last row and column of the 3 x 2 picture. pixelColor ends at 0
  // although the last pixel, (2, 1), is white.
  EXPECT_EQ(mainWindow->posY, 2);
  EXPECT_EQ(mainWindow->posX, 3);
  EXPECT_EQ(mainWindow->pixelColor, 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MatrixCommandsTest, CreationAndConversionTestEachPixelAtTheSliderThreshold) {
  // Grey levels 126, 127, 128, 76 (pure red), 150 (pure green), 28 (pure blue).
  const Bitmap picture = Row(
      {Grey(126), Grey(127), Grey(128), MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255)});
  // A cell is 1 when its grey level is at most the threshold. At 127 the levels 126, 127, 76 and
  // 28 pass while 128 and 150 do not, giving 110101; at 75 just blue's 28 is left, giving 000001.
  const struct {
    int threshold;
    const char* matrix;
  } cases[] = {{127, "110101"}, {126, "100101"}, {76, "000101"}, {75, "000001"},
               {150, "111111"}, {255, "111111"}, {1, "000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    SetThreshold(c.threshold);
    form->workingPicture->picture().Assign(picture);
    form->createButton->click();
    EXPECT_EQ(Matrix(), std::string(c.matrix) + "\r\n");
    // The conversion blackens exactly the "1" cells, and converting again changes nothing.
    form->blackWhiteAction->trigger();
    std::string expected = c.matrix;
    for (char& cell : expected) cell = cell == '1' ? 'B' : 'W';
    EXPECT_EQ(Shades(Working()), std::vector<std::string>{expected});
    // Black and white survive the extremes: 0 is not above 1, and 255 is above 254. A repeat at
    // 255 would blacken white cells, but in that case the first pass has left none.
    for (int again : {1, 254, c.threshold}) {
      SetThreshold(again);
      form->blackWhiteAction->trigger();
      EXPECT_EQ(Shades(Working()), std::vector<std::string>{expected}) << "again at " << again;
    }
  }
}

TEST_F(MatrixCommandsTest, ConversionWorksInPlaceAndLeavesTheCopy) {
  const Bitmap colour = Varied(7, 5);
  form->workingPicture->picture().Assign(colour);
  form->keepCopyButton->click();
  form->blackWhiteAction->trigger();
  EXPECT_EQ(form->StatusText(), Utf8(texts::kPictureChanged));
  EXPECT_TRUE(form->statusTimer->Enabled());
  EXPECT_EQ(form->progressBar->Position(), 5) << "one past the maximum shows full";
  EXPECT_EQ(mainWindow->posY, 5);
  EXPECT_EQ(mainWindow->posX, 7);
  EXPECT_EQ(mainWindow->pixelColor, Working().Pixel(6, 4));
  EXPECT_TRUE(SamePixels(Copy(), colour));
  form->createButton->click();
  const std::string matrix = Matrix();
  // A line takes 9 characters, 7 digits and the two of the line break, so pixel (2, 1) is at 1 * 9
  // + 2 = 11.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(Working().Pixel(x, y), matrix[static_cast<std::size_t>(y * 9 + x)] == '1' ? kBlack : kWhite);
}

TEST_F(MatrixCommandsTest, CommandsOnAPictureRefuseAnEmptyOne) {
  // Two ways to be empty: a slot that holds nothing and a bitmap with rows but zero width. A check
  // of the height alone would let the second one through.
  const std::function<void()> emptyPictures[] = {
      [&] { form->workingPicture->picture().Clear(); },
      [&] { form->workingPicture->picture().Assign(Bitmap(0, 3)); }};
  const std::function<void()> commands[] = {[&] { form->createButton->click(); },
                                            [&] { form->blackWhiteAction->trigger(); }};
  for (const auto& makeEmpty : emptyPictures) {
    for (const auto& command : commands) {
      dialogs.messages.clear();
      makeEmpty();
      form->matrixText.SetText("01\r\n");
      form->progressBar->SetPosition(42);
      form->SetStatusText("kept");
      command();
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_EQ(dialogs.messages[0].kind, ui::MessageKind::Error);
      EXPECT_EQ(dialogs.messages[0].text, Utf8(texts::kNoPicture));
      EXPECT_EQ(Matrix(), "01\r\n");
      EXPECT_EQ(form->progressBar->Position(), 42);
      EXPECT_EQ(form->StatusText(), "kept");
    }
  }
}

// First runs creation and conversion unstopped to get the expected rows, then restores the colour
// picture and stops creation, conversion and decoding in turn. The part done is kept, and the
// normal finishing status still appears next to the Stop warning.
TEST_F(MatrixCommandsTest, StopKeepsTheRowsDoneAndEndsAsUsual) {
  const Bitmap colour = Varied(5, 8);
  form->workingPicture->picture().Assign(colour);
  form->createButton->click();
  const std::string full = Matrix();
  form->blackWhiteAction->trigger();
  const Bitmap converted = Working();
  form->workingPicture->picture().Assign(colour);
  form->SetStatusText("");
  // Shared by the three stopped runs. posY is at the height, 8, as after a full run, but posX
  // stays on the last column, 4, where a full run would leave 5. The messages and the status are
  // emptied so that the next run is judged alone.
  auto expectStopped = [&](const char* status) {
    EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{Utf8(texts::kStopped)});
    EXPECT_EQ(form->progressBar->Position(), 0);
    EXPECT_EQ(form->StatusText(), Utf8(status));
    EXPECT_EQ(mainWindow->posY, 8);
    EXPECT_EQ(mainWindow->posX, 4);
    dialogs.messages.clear();
    form->SetStatusText("");
  };

  StopAfterRows(3);
  form->createButton->click();
  // Five digits and a line break make 7 characters, so three rows are the first 21.
  EXPECT_EQ(Matrix(), full.substr(0, 3 * 7)) << "three whole lines";
  expectStopped(texts::kMatrixReady);

  StopAfterRows(2);
  form->blackWhiteAction->trigger();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(Working().Pixel(x, y), (y < 2 ? converted : colour).Pixel(x, y)) << x << ", " << y;
  expectStopped(texts::kPictureChanged);

  // The stopped creation left three lines in the matrix, so the full text is put back. The copy is
  // cleared to prove that decoding fills it.
  form->matrixText.SetText(full);
  form->copyPicture->picture().Clear();
  StopAfterRows(4);
  form->decodeButton->click();
  EXPECT_EQ(Matrix(), full) << "the whole text is back";
  // Decoding starts from white: the four rows it did not reach are white, not the colours that
  // were there before.
  EXPECT_EQ(Shades(Working()),
            (std::vector<std::string>{Shades(converted)[0], Shades(converted)[1], Shades(converted)[2],
                                      Shades(converted)[3], "WWWWW", "WWWWW", "WWWWW", "WWWWW"}));
  EXPECT_TRUE(SamePixels(Copy(), Working())) << "the copy takes the partly decoded picture";
  expectStopped(texts::kPictureRestored);
}

// One text with the result expected from decoding it. When a cell fails, posY and posX name that
// cell, and pixelColor is the colour of the last cell painted before it.
struct DecodeCase {
  std::string text;
  std::vector<std::string> shades;  // the working picture afterwards, which also gives the size
  std::string error;                // the error box's text; empty when decoding ends normally
  int posY, posX, bar;
  TColor pixelColor;
};

TEST_F(MatrixCommandsTest, DecodingSizesPaintsAndFailsAtTheRightCell) {
  // The first line sets the width; longer lines are cut, and a shorter one fails where its line
  // break is read as a cell. Digits other than 0 paint black. In "111", "11" the third cell of row
  // 1 is '\r', so posX is 2 and the cell stays white. Blank lines do not count one for one: "01",
  // blank, "11" gives height 2, and two blanks among five lines give 4. An empty first line means
  // zero width, so no cell is read.
  const DecodeCase cases[] = {
      {"01\r\n10\r\n11\r\n", {"WB", "BW", "BB"}, "", 3, 2, 3, kBlack},
      {"01\r\n10\r\n11", {"WB", "BW", "BB"}, "", 3, 2, 3, kBlack},
      {"01\r\n11\r\n\r\n", {"WB", "BB"}, "", 2, 2, 2, kBlack},
      {"01\r\n\r\n11", {"WB", "WW"}, "'\r' is not a valid integer value.", 1, 0, 2, kBlack},
      {"\r\n01\r\n11", {"", ""}, "", 2, 77, 2, kUnset},
      {"01\r\n\r\n\r\n11\r\n10",
       {"WB", "WW", "WW", "WW"},
       "'\r' is not a valid integer value.",
       1,
       0,
       2,
       kBlack},
      {"\r\n\r\n", {}, "", 0, 77, 0, kUnset},
      {"0123456789\r\n", {"WBBBBBBBBB"}, "", 1, 10, 1, kBlack},
      {"1a1\r\n", {"BWW"}, "'a' is not a valid integer value.", 0, 1, 0, kBlack},
      {"10 \r\n", {"BWW"}, "' ' is not a valid integer value.", 0, 2, 0, kWhite},
      {"1-\r\n", {"BW"}, "'-' is not a valid integer value.", 0, 1, 0, kBlack},
      {"1\xC0\r\n", {"BW"}, "'А' is not a valid integer value.", 0, 1, 0, kBlack},
      {"111\r\n11\r\n", {"BBB", "BBW"}, "'\r' is not a valid integer value.", 1, 2, 2, kBlack},
      {"11\r\n101\r\n", {"BB", "BW"}, "", 2, 2, 2, kWhite},
      {"11\r\n1", {"BB", "BW"}, "'' is not a valid integer value.", 1, 1, 2, kBlack},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    dialogs.appErrors.clear();
    form->workingPicture->picture().Assign(Filled(3, 3, MakeColor(200, 0, 0)));
    const Bitmap marker = Filled(1, 1, MakeColor(1, 2, 3));
    form->copyPicture->picture().Assign(marker);
    form->matrixText.SetText(c.text);
    form->SetStatusText("");
    // 77 lies beyond every column in the table, so finding it again shows that no column was
    // visited.
    mainWindow->posX = 77;
    mainWindow->pixelColor = kUnset;
    form->decodeButton->click();

    const std::vector<std::string> shades = Shades(Working());
    EXPECT_EQ(shades, c.shades);
    EXPECT_EQ(Working().Height(), static_cast<int>(c.shades.size()));
    EXPECT_EQ(Matrix(), c.text) << "the text is whole afterwards";
    EXPECT_EQ(mainWindow->posY, c.posY);
    EXPECT_EQ(mainWindow->posX, c.posX);
    EXPECT_EQ(form->progressBar->Position(), c.bar);
    EXPECT_EQ(mainWindow->pixelColor, c.pixelColor);
    // Success and failure end differently: a finished decoding copies its picture to copyPicture
    // and sets the status, while a bad cell ends the command before both, though the cells painted
    // so far stay in workingPicture.
    if (c.error.empty()) {
      EXPECT_TRUE(dialogs.appErrors.empty());
      EXPECT_EQ(form->StatusText(), Utf8(texts::kPictureRestored));
      EXPECT_TRUE(SamePixels(Copy(), Working()));
    } else {
      EXPECT_EQ(dialogs.appErrors, std::vector<QString>{QString::fromStdString(c.error)});
      EXPECT_EQ(form->StatusText(), "");
      EXPECT_TRUE(SamePixels(Copy(), marker)) << "the copy is not touched";
    }
  }
}

TEST_F(MatrixCommandsTest, DecodingAFirstLineOverTheLineCapUsesItsFirst4096Cells) {
  // The 1 that ends the second line is at index 4100, past the cap, so row 1 has to be white
  // throughout. The height of 2 also shows that the rest of the 5000 characters is dropped and
  // does not become a row.
  form->matrixText.SetText(std::string(5000, '1') + "\r\n" + std::string(4100, '0') + "1");
  form->decodeButton->click();
  EXPECT_TRUE(dialogs.appErrors.empty());
  ASSERT_EQ(Working().Width(), 4096);
  ASSERT_EQ(Working().Height(), 2);
  EXPECT_EQ(Shades(Working()), (std::vector<std::string>{std::string(4096, 'B'), std::string(4096, 'W')}));
  EXPECT_EQ(Working().Format(), PixelFormat::pf24bit) << "a new picture is 24-bit";
}

TEST_F(MatrixCommandsTest, DecodingAnEmptyMatrixTouchesNothing) {
  form->workingPicture->picture().Assign(Filled(2, 2, kBlack));
  form->progressBar->SetPosition(9);
  mainWindow->posX = mainWindow->posY = 5;
  form->decodeButton->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, ui::MessageKind::Error);
  EXPECT_EQ(dialogs.messages[0].text, Utf8(texts::kNoMatrix));
  EXPECT_EQ(Shades(Working()), (std::vector<std::string>{"BB", "BB"}));
  EXPECT_EQ(form->progressBar->Position(), 9);
  EXPECT_EQ(mainWindow->posX, 5);
  EXPECT_EQ(mainWindow->posY, 5);
}

TEST_F(MatrixCommandsTest, MatrixFilesHoldTheTextByteForByte) {
  Bitmap picture = Filled(3, 2, kWhite);
  picture.SetPixel(1, 1, kBlack);
  form->workingPicture->picture().Assign(picture);
  form->createButton->click();
  form->SetStatusText("kept");
  // The file in the way is longer than the 10 bytes saved, so a write without truncation would
  // leave its tail and fail the comparison.
  WriteText(PathOf("m.txt"), "an older, longer file\r\n");
  Choose("m");  // the default extension is added
  form->saveMatrixAction->trigger();
  EXPECT_EQ(Bytes(PathOf("m.txt")), "000\r\n010\r\n");
  EXPECT_EQ(dialogs.fileDialogs, std::vector<QFileDialog*>{form->saveMatrixDialog});
  EXPECT_EQ(form->StatusText(), "kept");

  form->saveMatrixAction->trigger();  // cancelled
  form->matrixText.Clear();
  Choose("empty.txt");
  form->saveMatrixAction->trigger();
  EXPECT_EQ(Bytes(PathOf("empty.txt")), "");
  // QDir::Hidden includes names that begin with a dot. The two files are m.txt and empty.txt; the
  // cancelled save added none.
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 2)
      << "no temporary file is left";
  EXPECT_TRUE(dialogs.appErrors.empty());
}

TEST_F(MatrixCommandsTest, OpeningAMatrixFileNormalisesItsLineBreaks) {
  // A lone LF, a lone CR and a CR LF pair each become one CR LF, so LF followed by CR is two
  // breaks. A zero byte ends the text. That input is given its length, 7, as it would otherwise
  // stop at the zero, and its literal is split because "\011" would be read as one octal escape.
  const struct {
    std::string file, text;
  } cases[] = {
      {"01\r\n10\r\n", "01\r\n10\r\n"},
      {"01\n10\n", "01\r\n10\r\n"},
      {"01\r10", "01\r\n10"},
      {"01\n\r10", "01\r\n\r\n10"},
      {std::string("01\r\n\0"
                   "11",
                   7),
       "01\r\n"},
      {"1\r\n\r\n0000\r\n\r\n", "1\r\n\r\n0000\r\n\r\n"},
      {"ab c\xC0\xFF!", "ab c\xC0\xFF!"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
  };
  form->workingPicture->picture().Assign(Filled(2, 2, kBlack));
  form->SetStatusText("kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    WriteText(PathOf("in.txt"), c.file);
    Choose("in.txt");
    form->openMatrixAction->trigger();
    EXPECT_EQ(Matrix(), c.text);
  }
  EXPECT_TRUE(dialogs.appErrors.empty());
  EXPECT_EQ(dialogs.fileDialogs.back(), form->openMatrixDialog);
  EXPECT_EQ(Shades(Working()), (std::vector<std::string>{"BB", "BB"}));
  EXPECT_EQ(form->StatusText(), "kept");
  form->decodeButton->click();  // the empty file's matrix
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<QString>{Utf8(texts::kNoMatrix)});
}

TEST_F(MatrixCommandsTest, MatrixFileErrorsKeepTheMatrixAndTheFiles) {
  form->matrixText.SetText("01\r\n");
  const std::string missing = PathOf("missing.txt");
  const std::string noFolder = PathOf("no/such/folder.txt");
  const struct {
    QAction* command;
    std::string name, error;
  } cases[] = {
      {form->openMatrixAction, "missing.txt", WithFinalStop(CannotOpenFileText(missing, ENOENT))},
      {form->saveMatrixAction, "no/such/folder.txt", WithFinalStop(CannotCreateFileText(noFolder, ENOENT))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.appErrors.clear();
    Choose(c.name);
    c.command->trigger();
    EXPECT_EQ(dialogs.appErrors, std::vector<QString>{QString::fromStdString(c.error)});
    EXPECT_EQ(Matrix(), "01\r\n");
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));

  // A file beyond the capacity whose fifth byte is zero holds a text of four bytes, which fits.
  const std::string huge = PathOf("huge.txt");
  WriteText(huge, "0110");
  // truncate() lengthens the file to 1,258,291,200 bytes and the added part reads as zeros, so the
  // text ends after "0110". The size of the file alone must not cause a refusal.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{1200} << 20), 0);  // sparse
  dialogs.appErrors.clear();
  Choose("huge.txt");
  form->openMatrixAction->trigger();
  EXPECT_TRUE(dialogs.appErrors.empty());
  EXPECT_EQ(Matrix(), "0110");
}

TEST_F(MatrixCommandsTest, PreviewShowsTheMatrixAndItsEditsNeverReachIt) {
  form->previewButton->click();
  EXPECT_TRUE(dialogs.modalWindows.empty()) << "nothing to show for an empty matrix";

  form->matrixText.SetText("10\r\n\xC0\xFF\r\n");
  QString shown;
  // The script runs while the preview is open, when its contents can be read and typed into. It
  // serves one showing, so the last preview runs without edits.
  dialogs.modalScripts.push_back([&](QDialog& window) {
    EXPECT_TRUE(window.isVisible());
    shown = previewWindow->matrixView->toPlainText();
    previewWindow->matrixView->setFocus();
    QTest::keyClicks(previewWindow->matrixView, "edited");
  });
  form->previewButton->click();
  EXPECT_EQ(dialogs.modalWindows, std::vector<QDialog*>{previewWindow});
  EXPECT_EQ(shown, Utf8("10\nАя\n"));
  EXPECT_EQ(Matrix(), "10\r\n\xC0\xFF\r\n");

  form->previewButton->click();
  EXPECT_EQ(previewWindow->matrixView->toPlainText(), Utf8("10\nАя\n"))
      << "the next preview replaces the edits";
}

TEST_F(MatrixCommandsTest, CommandsThatWouldDisturbARunningOperationAreRefused) {
  form->workingPicture->picture().Assign(Varied(4, 6));
  form->createButton->click();
  const std::string full = Matrix();
  WriteText(PathOf("other.txt"), "1\r\n");
  // The queued answer names a file with another matrix, so if the open command were accepted, the
  // matrix check at the end would fail.
  Choose("other.txt");
  QTimer::singleShot(0, form, [&] {
    // Emitting clicked() reaches the slots even if the button is disabled, which click() would not
    // do, so greyed buttons alone are not enough to pass.
    emit form->createButton->clicked();
    emit form->decodeButton->clicked();
    emit form->previewButton->clicked();
    for (QAction* action :
         {form->openPictureAction, form->saveMatrixAction, form->openMatrixAction, form->blackWhiteAction})
      action->trigger();
  });
  form->createButton->click();
  EXPECT_EQ(Matrix(), full);
  EXPECT_TRUE(dialogs.fileDialogs.empty());
  EXPECT_TRUE(dialogs.modalWindows.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(SamePixels(Working(), Varied(4, 6)));
}

// Two routes to one result: colour to matrix to file to matrix to picture, and the direct
// conversion, both at threshold 100. Both apply the same test to a pixel, so the pictures must
// match.
TEST_F(MatrixCommandsTest, RoundTripThroughAFileGivesTheBlackAndWhiteConversion) {
  const Bitmap colour = Varied(41, 29);
  SetThreshold(100);
  form->workingPicture->picture().Assign(colour);
  form->createButton->click();
  Choose("round.txt");
  form->saveMatrixAction->trigger();
  // The matrix and the picture are emptied so that what is decoded can come from nowhere but the
  // file.
  form->matrixText.Clear();
  form->workingPicture->picture().Clear();
  Choose("round.txt");
  form->openMatrixAction->trigger();
  form->decodeButton->click();
  const Bitmap decoded = Working();

  form->workingPicture->picture().Assign(colour);
  form->blackWhiteAction->trigger();
  EXPECT_TRUE(SamePixels(decoded, Working()));
  EXPECT_TRUE(dialogs.appErrors.empty());
}

}  // namespace
}  // namespace velmaro::test
