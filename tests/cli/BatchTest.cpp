// velmaro-cli batches: error lines, exit statuses, usage errors, output naming and -j.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

// Gives each test two tiny bitmaps to convert. a.bmp is one row, black then white, and its matrix
// is "10"; b.bmp is two rows of one pixel, white above black, and its matrix is "0" and "1" on
// separate lines. The tests below rely on these exact results.
class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBmpFile(dir + "/a.bmp", Picture({{kBlack, kWhite}}));
    WriteBmpFile(dir + "/b.bmp", Picture({{kWhite}, {kBlack}}));
  }
  // The command lines name files relative to dir, which is passed to RunCli; the test itself opens
  // them by this full path.
  std::string Abs(const std::string& name) const { return dir + "/" + name; }
  // googletest builds a new fixture object for each test, so this runs again before each SetUp.
  std::string dir = TempDir();
};

// Four of the six inputs fail, each in its own way, with good ones between them. The exit status
// is 1, the error lines come in the order of the inputs, and both good results are still written.
TEST_F(CliBatch, EachFailingInputGivesOneLineAndTheOthersGoOn) {
  WriteText(Abs("text.jpg"), "not a picture");
  WriteText(Abs("empty.jpg"), "");
  WriteText(Abs("broken.bmp"), "BM this is no bitmap");
  QDir().mkpath(QString::fromStdString(Abs("out")));
  // This is the name the result of empty.jpg would get, so the failed input has an older file to
  // damage.
  WriteText(Abs("out/empty.txt"), "keep me");
  const CliResult r = RunCli(
      {"matrix", "missing.bmp", "a.bmp", "text.jpg", "empty.jpg", "broken.bmp", "b.bmp", "-o", "out"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Each line starts with the input as it was typed, while the system's message for the missing
  // file carries the full path.
  const QByteArray expected = "velmaro-cli: missing.bmp: Cannot open file \"" +
                              QByteArray::fromStdString(Abs("missing.bmp")) +
                              "\". No such file or directory.\n"
                              "velmaro-cli: text.jpg: JPEG error #53. Not a JPEG file: it has no "
                              "start-of-image marker.\n"
                              "velmaro-cli: empty.jpg: JPEG error #42. Empty input file.\n"
                              "velmaro-cli: broken.bmp: Bitmap image is not valid.\n";
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(ReadText(Abs("out/a.txt")), "10\r\n");
  EXPECT_EQ(ReadText(Abs("out/b.txt")), "0\r\n1\r\n");
  EXPECT_FALSE(Exists(Abs("out/missing.txt")));
  EXPECT_FALSE(Exists(Abs("out/text.txt")));
  EXPECT_EQ(ReadText(Abs("out/empty.txt")), "keep me");  // an existing output survives a failed input
  // Nothing but the results is left in the folder (no temporary files).
  EXPECT_EQ(QDir(QString::fromStdString(Abs("out"))).entryList(QDir::Files).size(), 3);
}

// A wrong command line gives status 2, unlike the 1 of a failed input, and has to be refused
// before any output file or folder is created.
TEST_F(CliBatch, UsageErrorsExitWithTwoAndWriteNothing) {
  // An ordinary file, used below where -o has to name a folder.
  WriteText(Abs("file.txt"), "x");
  QDir().mkpath(QString::fromStdString(Abs("sub")));
  // Shares its base name with the a.bmp of the fixture, so both results would be called a.txt in
  // one output folder.
  WriteBmpFile(Abs("sub/a.bmp"), Picture({{kWhite}}));
  // Some inputs named here, such as a.jpg and m.txt, do not exist in the folder. Status 2 is
  // expected all the same, so the refusal must not depend on opening them.
  const QStringList cases[] = {
      {},
      {"frobnicate", "a.bmp"},
      {"matrix"},
      {"matrix", "a.bmp", "-x"},
      {"matrix", "a.bmp", "--bogus"},
      {"matrix", "a.bmp", "-o"},
      {"matrix", "a.bmp", "b.bmp"},  // several matrices need a folder
      {"matrix", "a.bmp", "b.bmp", "-o", "-"},
      {"matrix", "a.bmp", "b.bmp", "-o", "file.txt"},
      {"matrix", "a.bmp", "sub/a.bmp", "-o", "outdir"},  // one result would replace the other
      {"bw", "a.bmp", "a.jpg", "-o", "outdir"},
      {"matrix", "a.bmp", "-t", "0"},
      {"matrix", "a.bmp", "-t", "256"},
      {"matrix", "a.bmp", "-t", "dark"},
      {"matrix", "a.bmp", "--width", "3"},
      {"matrix", "a.bmp", "--format", "bmp"},
      {"matrix", "a.bmp", "-j", "0"},
      {"matrix", "a.bmp", "-j", "many"},
      {"matrix", "a.bmp", "--memory", "0"},
      {"bw", "a.bmp", "-o", "x.bmp", "--memory", "lots"},
      {"bw", "a.bmp"},
      {"bw", "a.bmp"},  // a picture goes to standard output only when asked for
      {"matrix", "-", "-", "-o", "out"},
      {"sheet", "m.txt", "-o", "-"},                                   // no name to tell the kind
      {"sheet", "m.txt", "-o", "-", "--format", "png", "--solution"},  // two files
      {"bw", "a.bmp", "-o", "x.bmp", "--format", "gif"},
      {"bw", "a.bmp", "-o", "x.gif"},  // no writer serves the name
      {"convert", "a.bmp", "-o", "x.WEBP"},
      {"decode", "m.txt", "-o", "x.bmp", "-t", "100"},
      {"resize", "a.bmp", "-o", "x.bmp"},
      {"resize", "a.bmp", "-o", "x.bmp", "--width", "ten"},
      {"resize", "a.bmp", "-o", "x.bmp", "--width", "3.5"},
      {"resize", "a.bmp", "-o", "x.bmp", "--width", "3", "--blur", "5"},
      {"resize", "a.bmp", "-o", "x.bmp", "--width", "3", "--blur", "1"},
      {"convert", "a.bmp", "-o", "x.bmp", "-q=1"},
  };
  for (const QStringList& args : cases) {
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("velmaro-cli: ")) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("Usage: velmaro-cli")) << args.join(' ').toStdString();
    EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
  }
  // These are the outputs named in the refused lines; none may have been started.
  EXPECT_FALSE(Exists(Abs("x.bmp")));
  EXPECT_FALSE(Exists(Abs("x.gif")));
  EXPECT_FALSE(Exists(Abs("outdir")));
  // The line end after "tiff" belongs to the check: the list of formats closes the message, and
  // the usage text follows on later lines.
  EXPECT_TRUE(
      RunCli({"bw", "a.bmp", "-o", "x.gif"}, dir)
          .err.startsWith("velmaro-cli: cannot write .gif files; use --format bmp|jpeg|png|pbm|tiff\n"));
  // The file given as an output folder keeps its content.
  EXPECT_EQ(ReadText(Abs("file.txt")), "x");
}

TEST_F(CliBatch, HelpAndVersion) {
  const CliResult help = RunCli({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"matrix", "decode", "bw", "resize", "convert", "--threshold", "-j", "Exit status"})
    EXPECT_TRUE(help.out.contains(word)) << word;
  // The line end and the two spaces tie each number to the start of a row in the table of exit
  // statuses, so a 2 or 6 elsewhere in the text does not count.
  for (const char* status : {"\n  2 ", "\n  6 ", "\n  130 "})
    EXPECT_TRUE(help.out.contains(status)) << status;
  // A subcommand's help names its own options only, however it is asked for.
  for (const QStringList& args : {QStringList{"help", "check"}, QStringList{"check", "--help"},
                                  QStringList{"check", "m.txt", "-h", "--bogus"}}) {
    // m.txt does not exist and "--bogus" is no option, yet the help is printed with status 0.
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.startsWith("Usage: velmaro-cli check MATRIX")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("--givens"));
    // The general help does name --threshold, so this fails if it is printed in place of the
    // command's own.
    EXPECT_FALSE(r.out.contains("--threshold"));
    EXPECT_TRUE(r.out.contains("130"));
  }
  const CliResult version = RunCli({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  // The program's own version is matched in full and has to be changed here with each release; the
  // libraries below are matched by major version only.
  EXPECT_TRUE(version.out.startsWith("velmaro-cli 1.1.0\n")) << version.out.toStdString();
  for (const char* line : {"\nlibjpeg-turbo 2.", "\nCaDiCaL 1.", "\nQt 6.", "\nLicence: MIT (Expat)"})
    EXPECT_TRUE(version.out.contains(line)) << line;
}

TEST_F(CliBatch, ShortOptionsBundleAndMayComeBeforeTheCommand) {
  WriteBmpFile(Abs("grey.bmp"), Picture({{0x646464, 0xC8C8C8}}));  // grey levels 100 and 200
  // A bundle may end in an option with a value, either attached (-qj4) or in the next word (-qt
  // 150). In the last line "--" stands before the command, and "matrix" is still taken as the
  // command.
  const QStringList cases[] = {
      {"matrix", "grey.bmp", "-qj4", "-t150"},
      {"matrix", "grey.bmp", "-qt", "150"},
      {"-qj2", "--threshold=150", "matrix", "grey.bmp"},
      {"-t", "150", "--", "matrix", "grey.bmp"},
  };
  for (const QStringList& args : cases) {
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << r.err.toStdString();
    // With the threshold at 150, level 100 becomes 1 and level 200 becomes 0. The result is
    // printed with -q too, so quiet does not silence it.
    EXPECT_EQ(r.out, "10\r\n") << args.join(' ').toStdString();
  }
}

TEST_F(CliBatch, MistypedWordsGetASuggestion) {
  const struct {
    QStringList args;
    // A part of the error text. Where it ends in a line end, as for "--zzzzzz", no suggestion may
    // follow. An option that exists for other commands is told apart from an unknown one, and the
    // empty value in "--output=" is not filled from the next word.
    const char* message;
  } cases[] = {
      {{"chek", "a.bmp"}, "unknown command 'chek'; did you mean 'check'?"},
      {{"help", "sugest"}, "unknown command 'sugest'; did you mean 'suggest'?"},
      {{"matrix", "a.bmp", "--treshold", "9"}, "unknown option '--treshold'; did you mean '--threshold'?"},
      {{"resize", "a.bmp", "--widht=3"}, "did you mean '--width'?"},
      {{"matrix", "a.bmp", "--width", "3"}, "matrix takes no --width option"},
      {{"matrix", "a.bmp", "--zzzzzz"}, "unknown option '--zzzzzz'\n"},
      {{"matrix", "a.bmp", "-o"}, "-o needs a value"},
      {{"matrix", "a.bmp", "--output=", "x"}, "--output needs a file or folder name"},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("velmaro-cli: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  }
}

// The same batch runs with one job, four jobs, the default number and a small memory budget. The
// run with one job is the reference; the others must match its error text, file names and bytes,
// so neither the order of finishing nor waiting for memory may show.
TEST_F(CliBatch, ResultsAndErrorsAreTheSameWhateverTheNumberOfJobs) {
  QStringList inputs;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "in" + std::to_string(i) + (i % 2 ? ".jpg" : ".bmp");
    // Holds for 3, 8, 13, 18 and 23, so five inputs are junk, some named .jpg and some .bmp. The
    // other 19 are real pictures, each with its own size and colour, so that swapped results would
    // be noticed.
    if (i % 5 == 3)
      WriteText(Abs(name), "junk " + std::to_string(i));
    else if (i % 2)
      WriteJpegFile(Abs(name), Solid(24 + i, 20 + i, MakeColor(10 * i, 255 - 10 * i, 100)));
    else
      WriteBmpFile(Abs(name), Solid(30 + i, 10 + i, MakeColor(5 * i, 100, 255 - 9 * i)));
    inputs << QString::fromStdString(name);
  }
  // The sixth failure, placed last so that its line must also come last.
  inputs << "missing.bmp";
  for (const char* command : {"matrix", "bw"}) {
    const CliResult one = RunCli(QStringList{command, "-j", "1", "-o", "one"} + inputs, dir);
    const CliResult four = RunCli(QStringList{command, "-j4", "-o", "four"} + inputs, dir);
    const CliResult all = RunCli(QStringList{command, "-o", "all"} + inputs, dir);
    // 1 is the smallest whole number --memory takes, as 0 is a usage error.
    const CliResult tight = RunCli(QStringList{command, "-j4", "--memory", "1", "-o", "tight"} + inputs, dir);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(four.status, 1);
    // Five junk files and the missing one give one line each.
    EXPECT_EQ(one.err.count('\n'), 6) << one.err.toStdString();
    const QString oneDir = QString::fromStdString(Abs("one"));
    const QStringList files = QDir(oneDir).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 19);
    for (const CliResult* other : {&four, &all, &tight}) {
      EXPECT_EQ(other->err, one.err) << command;
      // Finds the folder of a run from the address of its result, since CliResult is used here
      // without a name.
      const QString otherDir = QString::fromStdString(Abs(other == &four  ? "four"
                                                          : other == &all ? "all"
                                                                          : "tight"));
      EXPECT_EQ(QDir(otherDir).entryList(QDir::Files), files) << command;
      for (const QString& file : files)
        EXPECT_EQ(ReadBytes((otherDir + "/" + file).toStdString()),
                  ReadBytes((oneDir + "/" + file).toStdString()))
            << command << " " << file.toStdString();
    }
    // The second command uses the same folder names; files left by the first would be counted with
    // its 19.
    QDir(QString::fromStdString(Abs("one"))).removeRecursively();
    QDir(QString::fromStdString(Abs("four"))).removeRecursively();
    QDir(QString::fromStdString(Abs("all"))).removeRecursively();
    QDir(QString::fromStdString(Abs("tight"))).removeRecursively();
  }
}

TEST_F(CliBatch, BigPictureGivesTheSameMatrixWithHelperThreads) {
  // Tall enough for the rows of one picture to be shared among the jobs.
  Bitmap p(123, 1000);
  // The colour depends on both x and y, so rows that are lost, repeated or put in the wrong place
  // change the matrix.
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      p.SetPixel(x, y, MakeColor((x * 7 + y) % 256, (x * y) % 256, (y * 3) % 256));
  WriteBmpFile(Abs("tall.bmp"), p);
  const CliResult one = RunCli({"matrix", "tall.bmp", "-j", "1"}, dir);
  const CliResult many = RunCli({"matrix", "tall.bmp", "-j", "7"}, dir);
  ASSERT_EQ(one.status, 0);
  // Each row is 123 digits and a two-byte line end, 125 bytes, for 1000 rows.
  EXPECT_EQ(one.out.size(), 125 * 1000);
  EXPECT_EQ(many.out, one.out);
}

// A device has to be written in place, because putting a finished temporary file over it would
// replace the device itself. Ordinary files are the opposite case: the old content stays until the
// new one is complete.
TEST_F(CliBatch, WritesStraightIntoDevicesAndKeepsFilesWhole) {
  for (const QStringList& args :
       {QStringList{"matrix", "a.bmp", "-o", "/dev/null"}, QStringList{"bw", "a.bmp", "-o", "/dev/null"},
        QStringList{"convert", "a.bmp", "-o", "/dev/null", "--format", "jpeg"}}) {
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << r.err.toStdString();
    EXPECT_EQ(r.err, "");
  }
  // A result replaces an existing file only when complete; a folder that cannot be written keeps its file.
  WriteText(Abs("m.txt"), "old");
  EXPECT_EQ(RunCli({"matrix", "b.bmp", "-o", "m.txt"}, dir).status, 0);
  EXPECT_EQ(ReadText(Abs("m.txt")), "0\r\n1\r\n");

  QDir().mkpath(QString::fromStdString(Abs("locked")));
  WriteText(Abs("locked/m.txt"), "old");
  // Without write permission no file can be created in the folder, though m.txt in it can still be
  // read.
  QFile::setPermissions(QString::fromStdString(Abs("locked")),
                        QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const CliResult locked = RunCli({"matrix", "a.bmp", "-o", "locked/m.txt"}, dir);
  // Restored before the checks, so the folder can be changed and removed again whatever they find.
  QFile::setPermissions(QString::fromStdString(Abs("locked")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(locked.err.startsWith("velmaro-cli: a.bmp: Cannot create file \""))
        << locked.err.toStdString();
    // The old file is untouched, although a direct write to it might have been allowed.
    EXPECT_EQ(ReadText(Abs("locked/m.txt")), "old");
  }
}

// Runs each kind of command through "-" and again on files holding the same bytes, and expects
// identical output.
TEST_F(CliBatch, DashReadsStandardInputAndWritesStandardOutputForEveryKind) {
  WriteText(Abs("m.txt"), "01\r\n11\r\n");
  const QByteArray picture = QByteArray::fromStdString(ReadText(Abs("b.bmp")));
  const QByteArray matrix = "01\r\n11\r\n";
  // Each pair: the command through "-", and the same on files, whose output file it must equal.
  const struct {
    // Standard output has no file name to take a kind from. The decode, bw and resize lines give
    // no --format and are compared with a .bmp file, so a bitmap is the default there; the lines
    // for other kinds of picture name theirs.
    QStringList piped;
    QByteArray input;
    QStringList onFiles;
    const char* output;
  } cases[] = {
      {{"matrix", "-"}, picture, {"matrix", "b.bmp", "-o", "f.txt"}, "f.txt"},
      {{"decode", "-", "-o", "-"}, matrix, {"decode", "m.txt", "-o", "f.bmp"}, "f.bmp"},
      {{"bw", "-", "-o", "-", "-t", "10"}, picture, {"bw", "b.bmp", "-o", "f.bmp", "-t", "10"}, "f.bmp"},
      {{"resize", "-", "-o", "-", "--width", "3"},
       picture,
       {"resize", "b.bmp", "-o", "f.bmp", "--width", "3"},
       "f.bmp"},
      {{"convert", "-", "-o", "-", "--format", "jpeg"},
       picture,
       {"convert", "b.bmp", "-o", "f.jpg"},
       "f.jpg"},
      {{"clues", "-", "--format", "non"},
       matrix,
       {"clues", "m.txt", "--format", "non", "-o", "f.non"},
       "f.non"},
      {{"sheet", "-", "-o", "-", "--format", "svg"}, matrix, {"sheet", "m.txt", "-o", "f.svg"}, "f.svg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piped.join(' ').toStdString());
    const CliResult piped = RunCli(c.piped, dir, c.input);
    EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_EQ(piped.err, "");
    // Must succeed before its output is read; otherwise the comparison below would have nothing
    // valid to compare with.
    ASSERT_EQ(RunCli(c.onFiles, dir).status, 0);
    EXPECT_EQ(piped.out, QByteArray::fromStdString(ReadText(Abs(c.output))));
  }
  const CliResult check = RunCli({"check", "-"}, dir, matrix);
  EXPECT_EQ(check.status, 0);
  // The clues are 1 and 2 for the rows and 1 and 2 for the columns. The second row and second
  // column are full, which settles the rest, so the answer is unique.
  EXPECT_TRUE(check.out.startsWith("unique, line-solvable")) << check.out.toStdString();
  // Standard input in a batch: its result is named after it, its errors too.
  const CliResult batch = RunCli({"matrix", "-", "a.bmp", "-o", "out"}, dir, "not a picture");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, "velmaro-cli: -: JPEG error #53. Not a JPEG file: it has no start-of-image marker.\n");
  EXPECT_EQ(ReadText(Abs("out/a.txt")), "10\r\n");
  EXPECT_EQ(RunCli({"matrix", "-", "-o", "out"}, dir, picture).status, 0);
  // A result from standard input has no input name to borrow, so in a folder it is called "stdin".
  EXPECT_EQ(ReadText(Abs("out/stdin.txt")), "0\r\n1\r\n");
}

// A size outside the limits is moved to the nearest allowed value and reported on the error
// stream, while the command still succeeds.
TEST_F(CliBatch, ResizeSaysWhenARangeChangedTheSizeAskedFor) {
  WriteBmpFile(Abs("wide.bmp"), Solid(227, 149, kWhite));
  const struct {
    QStringList size;
    int width, height;
    // The expected error text in full. For width 16000 the height would be 16000 * 149 / 227,
    // about 10502, and is cut to 9000. Height 99999 becomes 9000 first, and the width follows from
    // that: 9000 * 227 / 149, about 13711. With both sizes given, proportions are not mentioned,
    // because the user chose them.
    const char* said;  // empty: nothing
  } cases[] = {
      {{"--width", "454"}, 454, 298, ""},
      {{"--width", "16000"},
       16000,
       9000,
       "velmaro-cli: wide.bmp: 16000 x 9000 does not keep the proportions of 227 x 149: the height would be "
       "10502 (heights are 1 to 9000)\n"},
      {{"--width", "0"},
       1,
       1,
       "velmaro-cli: wide.bmp: --width 0 is taken as 1 (widths are 1 to 16000)\n"
       "velmaro-cli: wide.bmp: 1 x 1 does not keep the proportions of 227 x 149: the height would be 0 "
       "(heights are 1 to 9000)\n"},
      {{"--height", "99999"},
       13711,
       9000,
       "velmaro-cli: wide.bmp: --height 99999 is taken as 9000 (heights are 1 to 9000)\n"},
      {{"--width", "5", "--height", "-3"},
       5,
       1,
       "velmaro-cli: wide.bmp: --height -3 is taken as 1 (heights are 1 to 9000)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.join(' ').toStdString());
    const CliResult r = RunCli(QStringList{"resize", "wide.bmp", "-o", "r.bmp"} + c.size, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.said);
    // The written picture is measured too, so the message and the real size cannot drift apart.
    const Bitmap result = ReadBmpFile(Abs("r.bmp"));
    EXPECT_EQ(result.Width(), c.width);
    EXPECT_EQ(result.Height(), c.height);
  }
}

}  // namespace
}  // namespace velmaro::test
