// Each velmaro-cli subcommand against the window command it stands for, on the same inputs: the output
// files must be byte for byte the same.
#include <QAction>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

#include "files/PictureFiles.h"
#include "tests/ui/CommandsFixture.h"
#include "tests/ui/settings_window/SettingsFixture.h"
#include "widgets/SpinEdit.h"

namespace velmaro::test {
namespace {

// The build directory is a string macro joined to the literal next to it, so the tests start the
// program of the same build tree by its full path rather than one found on PATH.
const QString kCli = QStringLiteral(VELMARO_BINARY_DIR "/cli/velmaro-cli");

// A test gets the expected bytes from the program through Cli, then has OpenPicture, Resize and
// SavePicture drive the window to the same result, and compares the two files. The window's
// dialogs are answered from queues in `dialogs`, so an answer or script is queued before the
// action that needs it is triggered.
class CliEqualityTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so an unbuilt program gives this
    // one message instead of a failure for each command.
    ASSERT_TRUE(QFileInfo(kCli).isExecutable()) << kCli.toStdString() << " is not built";
    SavePictureFile(PathOf("colour.bmp"), Varied(40, 30), PictureFileFormat::Bmp);
    // The resize cases take inputs[1] and inputs[2] by position, so a new input belongs at the
    // end.
    inputs = {PathOf("colour.bmp"), TestData("bmp/good/pal8.bmp"), TestData("jpeg/testorig.jpg")};
  }

  struct Result {
    int status;
    std::string errors;
  };
  static Result RunCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(kCli, arguments);
    // Two minutes, in milliseconds. ASSERT cannot be used in a function that returns a value, so a
    // timeout is recorded and the test goes on.
    EXPECT_TRUE(cli.waitForFinished(120000));
    return {cli.exitCode(), cli.readAllStandardError().toStdString()};
  }
  // Runs the command line, which must succeed, and returns its output file's bytes.
  std::string Cli(const QStringList& arguments, const std::string& output) {
    const Result result = RunCli(arguments + QStringList{"-q", "-o", QString::fromStdString(output)});
    EXPECT_EQ(result.status, 0) << result.errors;
    return Bytes(output);
  }

  void OpenPicture(const std::string& path) {
    dialogs.fileAnswers.push_back(ui::FileChoice{QString::fromStdString(path), 0});
    form->openPictureAction->trigger();
  }
  // "Сохранить" under the bitmap (0) or JPEG (1) filter; returns the file's bytes.
  std::string SavePicture(const std::string& name, int filter) {
    Choose(name, filter);
    form->savePictureAction->trigger();
    return Bytes(PathOf(name));
  }
  // "Настройка": the blur level, then the sizes typed into the fields in this order, then "Применить".
  void Resize(int blur, const std::vector<std::pair<ui::SpinEdit*, QString>>& typed) {
    // The script holds `blur` and `typed` by reference, so it has to run within the trigger()
    // below, before Resize returns.
    dialogs.modalScripts.push_back([&](QDialog& window) {
      MakeActive(window);
      settingsWindow->blurSlider->setValue(blur);
      for (const auto& [field, text] : typed) {
        field->setFocus(Qt::TabFocusReason);  // selects the whole text
        QTest::keyClicks(field, text);
      }
      QTest::mouseClick(settingsWindow->applyButton, Qt::LeftButton);
    });
    form->settingsAction->trigger();
  }
  void ExpectNoErrors() {
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(dialogs.appErrors.empty()) << dialogs.appErrors.front().toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
  }

  std::vector<std::string> inputs;
};

TEST_F(CliEqualityTest, MatrixIsCreateThenSaveMatrix) {
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string cli = Cli({"matrix", QString::fromStdString(input), "-t", "100"}, PathOf("cli.txt"));
    OpenPicture(input);
    SetThreshold(100);
    form->createButton->click();
    Choose("window.txt");
    form->saveMatrixAction->trigger();
    EXPECT_EQ(Bytes(PathOf("window.txt")), cli);
    // Two empty files would also compare equal; this keeps the test from passing on them.
    EXPECT_FALSE(cli.empty());
  }
  ExpectNoErrors();
}

TEST_F(CliEqualityTest, DecodeIsOpenMatrixDecodeAndSavePicture) {
  // Lines of 4, 4 and 7 characters, then lone carriage returns as line ends, then a first byte of
  // 0xFF, which both programs must refuse.
  const std::string matrices[] = {"0120\n3456\n7890123\n", "1\r0\r1\r\r", "\xFF\xFF\r\n"};
  for (const std::string& text : matrices) {
    SCOPED_TRACE(testing::PrintToString(text));
    WriteText(PathOf("m.txt"), text);
    // Both sides are char, so the comparison holds whether char is signed or not.
    const bool fails = text[0] == '\xFF';
    // Each round starts without the pixels that the one before decoded.
    form->workingPicture->picture().Clear();
    Choose("m.txt");
    form->openMatrixAction->trigger();
    form->decodeButton->click();
    // RunCli is called directly here, since Cli would report the expected exit status 1 as a
    // failure.
    if (fails) {
      // The same error text, as one line of its own, with where the cell is.
      const Result result = RunCli(
          {"decode", QString::fromStdString(PathOf("m.txt")), "-o", QString::fromStdString(PathOf("x.bmp"))});
      EXPECT_EQ(result.status, 1);
      ASSERT_EQ(dialogs.appErrors.size(), 1u);
      EXPECT_EQ(result.errors, "velmaro-cli: " + PathOf("m.txt") + ": " + dialogs.appErrors[0].toStdString() +
                                   " It is cell 1 of matrix line 1.\n");
      // The expected error is taken out, or ExpectNoErrors would report it at the end.
      dialogs.appErrors.clear();
      continue;
    }
    const std::string cliBmp = Cli({"decode", QString::fromStdString(PathOf("m.txt"))}, PathOf("cli.bmp"));
    const std::string cliJpeg =
        Cli({"decode", QString::fromStdString(PathOf("m.txt")), "--format", "jpeg"}, PathOf("cli.jpg"));
    EXPECT_EQ(SavePicture("window.bmp", 0), cliBmp);
    EXPECT_EQ(SavePicture("window.jpg", 1), cliJpeg);
  }
  ExpectNoErrors();
}

TEST_F(CliEqualityTest, BwIsBlackAndWhiteThenSavePicture) {
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const QString in = QString::fromStdString(input);
    const std::string cliBmp = Cli({"bw", in, "-t", "90"}, PathOf("cli.bmp"));
    const std::string cliJpeg = Cli({"bw", in, "-t", "90", "--format", "jpeg"}, PathOf("cli.jpg"));
    OpenPicture(input);
    SetThreshold(90);
    form->blackWhiteAction->trigger();
    EXPECT_EQ(SavePicture("window.bmp", 0), cliBmp);
    // Both files come from one conversion, so this comparison also shows that saving the bitmap
    // left the picture unchanged.
    EXPECT_EQ(SavePicture("window.jpg", 1), cliJpeg);
  }
  ExpectNoErrors();
}

TEST_F(CliEqualityTest, ResizeIsSettingsWithTypedSizesThenSavePicture) {
  SettingsWindow& settings = *settingsWindow;
  // `blur` is the value given to the window's slider. Where the arguments have no --blur, its 3
  // must equal the program's own default. The first case halves both sides of the 40 by 30
  // picture, to 20 by 15.
  const struct {
    std::string input;
    QStringList arguments;
    int blur;
    std::vector<std::pair<ui::SpinEdit*, QString>> typed;
  } cases[] = {
      // Both sides: the window's fields are linked, so both are typed where the link agrees with them.
      {PathOf("colour.bmp"),
       {"--width", "20", "--height", "15", "--blur", "2"},
       2,
       {{settings.widthField, "20"}, {settings.heightField, "15"}}},
      {PathOf("colour.bmp"), {"--width", "13", "--blur", "4"}, 4, {{settings.widthField, "13"}}},
      {PathOf("colour.bmp"), {"--height", "45"}, 3, {{settings.heightField, "45"}}},
      {inputs[1], {"--width", "50"}, 3, {{settings.widthField, "50"}}},
      {inputs[2], {"--height", "300"}, 3, {{settings.heightField, "300"}}},
      // A result of several bands of rows, its rows padded.
      {PathOf("bands.bmp"), {"--width", "501"}, 3, {{settings.widthField, "501"}}},
  };
  // The table above holds only the path, so the file may be written after it but must exist before
  // the loop. At 24 bits a pixel, a row of 501 pixels takes 1503 bytes and is padded to 1504.
  SavePictureFile(PathOf("bands.bmp"), Varied(700, 600), PictureFileFormat::Bmp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " " + c.arguments.join(' ').toStdString());
    const std::string cli =
        Cli(QStringList{"resize", QString::fromStdString(c.input)} + c.arguments, PathOf("cli.bmp"));
    OpenPicture(c.input);
    Resize(c.blur, c.typed);
    EXPECT_EQ(SavePicture("window.bmp", 0), cli);
  }
  ExpectNoErrors();
}

TEST_F(CliEqualityTest, ConvertIsOpenThenSavePicture) {
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const QString in = QString::fromStdString(input);
    const std::string cliBmp = Cli({"convert", in}, PathOf("cli.bmp"));
    // Unlike the decode and bw tests, this passes no --format: the output name is all that differs
    // from the call above, so its .jpg must select JPEG.
    const std::string cliJpeg = Cli({"convert", in}, PathOf("cli.jpg"));
    OpenPicture(input);
    EXPECT_EQ(SavePicture("window.bmp", 0), cliBmp);
    EXPECT_EQ(SavePicture("window.jpg", 1), cliJpeg);
  }
  ExpectNoErrors();
}

}  // namespace
}  // namespace velmaro::test
