// velmaro-cli clues, check and suggest.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <algorithm>

#include "puzzle/Check.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/cli/CliRunner.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

std::string Puzzle(const std::string& name) { return TestData("puzzles/" + name); }

class CliPuzzle : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(CliPuzzle, CluesAsTextAndAsNon) {
  // Any digit but "0" is filled; LF line ends and a missing last break are read as the window reads them.
  WriteText(dir + "/m.txt", "0290\n1001\n0000");
  const QByteArray text = "2\n1 1\n0\n--\n1\n1\n1\n1\n";
  const QByteArray non =
      "width 4\nheight 3\n\nrows\n2\n1,1\n0\n\ncolumns\n1\n1\n1\n1\n\ngoal \"011010010000\"\n";

  const CliResult plain = RunCli({"clues", "m.txt"}, dir);
  EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
  EXPECT_EQ(plain.out, text);
  EXPECT_EQ(RunCli({"clues", "m.txt", "--format", "text", "-o", "-"}, dir).out, text);
  // The format may come before the subcommand, as every option may.
  EXPECT_EQ(RunCli({"--format=NON", "clues", "m.txt"}, dir).out, non);

  WriteText(dir + "/c.non", "old");
  const CliResult toFile = RunCli({"clues", "m.txt", "--format", "non", "-o", "c.non"}, dir);
  EXPECT_EQ(toFile.status, 0) << toFile.err.toStdString();
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadText(dir + "/c.non"), non.toStdString());
}

TEST_F(CliPuzzle, NonFilesAreReadWhereverAMatrixIs) {
  // Matrix -> .non -> the same clues and the same verdict, for each kind of verdict.
  struct Case {
    const char* matrix;
    int status;
  };
  for (const Case c :
       {Case{"webpbn-00006-cat.txt", 0}, Case{"tiny-tatham-4x4.txt", 3}, Case{"tiny-ambiguous-2x2.txt", 4}}) {
    const std::string matrix = Puzzle(c.matrix);
    ASSERT_EQ(RunCli({"clues", matrix.c_str(), "--format", "non", "-o", "p.non"}, dir).status, 0);
    const CliResult fromMatrix = RunCli({"check", matrix.c_str()}, dir);
    const CliResult fromNon = RunCli({"check", "p.non"}, dir);
    EXPECT_EQ(fromMatrix.status, c.status) << c.matrix;
    EXPECT_EQ(fromNon.status, c.status) << c.matrix;
    EXPECT_EQ(fromNon.out, fromMatrix.out) << c.matrix;
    EXPECT_EQ(RunCli({"clues", "p.non"}, dir).out, RunCli({"clues", matrix.c_str()}, dir).out) << c.matrix;
  }

  // A hand-written puzzle without a goal, CR LF and other keywords included; its clues keep the title.
  WriteText(dir + "/hand.non",
            "title \"L\"\r\nwidth 2\r\nheight 2\r\nrows\r\n1\r\n2\r\ncolumns\r\n2\r\n1\r\n");
  const CliResult hand = RunCli({"check", "hand.non"}, dir);
  EXPECT_EQ(hand.status, 0) << hand.err.toStdString();
  EXPECT_TRUE(hand.out.startsWith("unique, line-solvable\n")) << hand.out.toStdString();
  EXPECT_EQ(RunCli({"clues", "hand.non", "--format", "non"}, dir).out,
            "title \"L\"\nwidth 2\nheight 2\n\nrows\n1\n2\n\ncolumns\n2\n1\n");

  // Clues that contradict each other, which only a .non file can hold.
  WriteText(dir + "/none.non", "width 3\nheight 3\nrows\n1 1\n3\n0\ncolumns\n1 1\n1\n2\n");
  const CliResult none = RunCli({"check", "none.non"}, dir);
  EXPECT_EQ(none.status, 6);
  EXPECT_TRUE(none.out.startsWith("no solution\n")) << none.out.toStdString();
}

TEST_F(CliPuzzle, CheckExitsWithItsVerdict) {
  struct Case {
    const char* puzzle;
    QStringList options;
    int status;
    QByteArray verdict;
  };
  const Case cases[] = {
      {"webpbn-00001-dancer.txt", {}, 0, "unique, line-solvable"},
      {"gnono-42.non", {}, 0, "unique, line-solvable"},
      {"tiny-tatham-4x4.txt", {}, 3, "unique, needs search"},
      {"tiny-ambiguous-2x2.txt", {}, 4, "several solutions"},
      {"rand-20x20-p50-s1.txt", {}, 4, "several solutions"},
      // No time at all: the check stops before its first line.
      {"rand-20x20-p50-s1.txt", {"--timeout", "0"}, 5, "undecided within the timeout"},
      {"webpbn-00001-dancer.txt", {"--timeout=0.000"}, 5, "undecided within the timeout"},
      {"tiny-tatham-4x4.txt", {"--timeout", "2.5"}, 3, "unique, needs search"},
  };
  for (const Case& c : cases) {
    const std::string name = (QStringList{c.puzzle} + c.options).join(' ').toStdString();
    const CliResult r = RunCli(QStringList{"check", Puzzle(c.puzzle).c_str()} + c.options, dir);
    EXPECT_EQ(r.status, c.status) << name << r.err.toStdString();
    EXPECT_EQ(r.err, "") << name;
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 2) << name;
    EXPECT_EQ(lines[0], c.verdict) << name;
    EXPECT_TRUE(lines[1].startsWith("line solver runs: ")) << name;
  }

  // Several solutions: the second one, marked where it differs from the matrix.
  const QByteArray two = RunCli({"check", Puzzle("tiny-ambiguous-2x2.txt").c_str()}, dir).out;
  EXPECT_TRUE(two.endsWith("4 cells):\nXo\noX\n")) << two.toStdString();

  // A search whose clauses the solver refutes at once: its own messages stay out of the report.
  const puzzle::Grid disney =
      puzzle::Check(ReadMathProgClues("/usr/share/doc/glpk-utils/examples/pbn/disney.dat")).solution;
  puzzle::Grid tiled(disney.width * 2, disney.height * 2);
  for (int y = 0; y < tiled.height; ++y)
    for (int x = 0; x < tiled.width; ++x) tiled.Set(y, x, disney.Filled(y % disney.height, x % disney.width));
  WriteText(dir + "/tiled.txt", puzzle::MatrixTextOf(tiled));
  const CliResult search = RunCli({"check", "tiled.txt"}, dir);
  EXPECT_EQ(search.status, 3);
  EXPECT_TRUE(search.out.startsWith("unique, needs search\nline solver runs: "))
      << search.out.left(200).toStdString();
  // The verdict, the difficulty and the grade, nothing more.
  EXPECT_EQ(search.out.count('\n'), 3) << search.out.left(200).toStdString();
}

TEST_F(CliPuzzle, GivensAreListedAndMarked) {
  const CliResult search = RunCli({"check", Puzzle("tiny-tatham-4x4.txt").c_str(), "--givens"}, dir);
  EXPECT_EQ(search.status, 3);
  const QList<QByteArray> lines = search.out.split('\n');
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [](const QByteArray& line) { return line.startsWith("givens: "); });
  ASSERT_NE(found, lines.end()) << search.out.toStdString();
  const qsizetype at = found - lines.begin();
  const int count = lines[at].split(' ')[1].toInt();
  ASSERT_GE(count, 1) << search.out.toStdString();
  // Then one line per given, a caption, and the matrix with exactly those cells marked.
  ASSERT_EQ(lines.size(), at + 1 + count + 1 + 4 + 1) << search.out.toStdString();
  const QList<QByteArray> grid = lines.mid(at + count + 2, 4);
  QByteArray unmarked = grid.join('\n');
  EXPECT_EQ(unmarked.count('X') + unmarked.count('o'), count);
  unmarked.replace('X', '#').replace('o', '.');
  QByteArray matrix = QByteArray::fromStdString(ReadText(Puzzle("tiny-tatham-4x4.txt")));
  matrix = matrix.replace("\r", "").replace('1', '#').replace('0', '.').trimmed();
  EXPECT_EQ(unmarked, matrix);
  for (const QByteArray& line : lines.mid(at + 1, count)) {
    const QList<QByteArray> given = line.split(' ');  // row, column (from 1), value
    ASSERT_EQ(given.size(), 3) << line.toStdString();
    const QByteArray row = grid.value(given[0].toInt() - 1);
    const int column = given[1].toInt() - 1;
    const char cell = column >= 0 && column < row.size() ? row[column] : '?';
    EXPECT_EQ(cell, given[2] == "1" ? 'X' : 'o') << line.toStdString();
  }

  const CliResult good = RunCli({"check", Puzzle("webpbn-00001-dancer.txt").c_str(), "--givens"}, dir);
  EXPECT_EQ(good.status, 0);
  EXPECT_TRUE(good.out.endsWith("givens: none needed\n")) << good.out.toStdString();
}

TEST_F(CliPuzzle, FixesAreListedOneALineCountedFromOne) {
  // Two solutions; each cell alone makes them one. Best first: nearest the cells that differ (all are), then
  // easiest, then by place.
  const CliResult two =
      RunCli({"check", Puzzle("tiny-ambiguous-2x2.txt").c_str(), "--fixes", "--max", "3"}, dir);
  EXPECT_EQ(two.status, 4);
  EXPECT_TRUE(two.out.endsWith("oX\nfixes: 3 (row, column, value; counted from 1)\n1 1 1\n1 2 0\n2 1 0\n"))
      << two.out.toStdString();

  // A fix of two cells lists both on its line, and every fix listed makes the grid good.
  WriteText(dir + "/m.txt", "0110\r\n1001\r\n1001\r\n0110\r\n");
  const CliResult ring = RunCli({"check", "m.txt", "--fixes"}, dir);
  EXPECT_EQ(ring.status, 4) << ring.out.toStdString();
  const QList<QByteArray> lines = ring.out.split('\n');
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](const QByteArray& line) { return line.startsWith("fixes: "); });
  ASSERT_NE(header, lines.end()) << ring.out.toStdString();
  ASSERT_GT(header->split(' ')[1].toInt(), 0) << ring.out.toStdString();
  for (auto line = header + 1; line != lines.end() && !line->isEmpty(); ++line) {
    const QList<QByteArray> words = line->split(' ');
    ASSERT_EQ(words.size() % 3, 0) << line->toStdString();
    std::string matrix = ReadText(dir + "/m.txt");
    for (qsizetype i = 0; i < words.size(); i += 3)
      matrix[static_cast<std::size_t>((words[i].toInt() - 1) * 6 + words[i + 1].toInt() - 1)] =
          words[i + 2][0];
    WriteText(dir + "/fixed.txt", matrix);
    EXPECT_EQ(RunCli({"check", "fixed.txt"}, dir).status, 0) << line->toStdString();
  }

  const CliResult good = RunCli({"check", Puzzle("webpbn-00001-dancer.txt").c_str(), "--fixes"}, dir);
  EXPECT_EQ(good.status, 0);
  EXPECT_TRUE(good.out.endsWith("fixes: none needed\n")) << good.out.toStdString();
}

TEST_F(CliPuzzle, MatricesThatCannotBePuzzlesAreRefused) {
  struct Case {
    std::string text;
    QByteArray error;
  };
  const Case cases[] = {
      // Decoding's own refusals, with its texts.
      {"01\r\n0a\r\n", "'a' is not a valid integer value. It is cell 2 of matrix line 2."},
      {"01\r\n0\r\n",
       "'\\r' is not a valid integer value. Matrix line 2 ends after 1 cell, short of the first line."},
      {"01\r\n\r\n10\r\n",
       "'\\r' is not a valid integer value. Matrix line 2 ends after 0 cells, short of the first line."},
      {"", "The matrix is empty."},
      // Decoding would ignore the extra cell: a puzzle cannot.
      {"01\r\n011\r\n", "Matrix line 2 has 3 cells, the first line has 2."},
      {"\r\n\r\n", "The matrix has no cells."},
  };
  for (const Case& c : cases) {
    WriteText(dir + "/m.txt", c.text);
    WriteText(dir + "/out.txt", "old");
    const CliResult clues = RunCli({"clues", "m.txt", "-o", "out.txt"}, dir);
    EXPECT_EQ(clues.status, 1) << c.text;
    EXPECT_EQ(clues.err, "velmaro-cli: m.txt: " + c.error + "\n") << c.text;
    EXPECT_EQ(ReadText(dir + "/out.txt"), "old") << c.text;  // a failed input writes nothing
    const CliResult check = RunCli({"check", "m.txt"}, dir);
    EXPECT_EQ(check.status, 1) << c.text;
    EXPECT_EQ(check.out, "") << c.text;
    EXPECT_EQ(check.err, clues.err) << c.text;
  }

  // A zero byte ends a matrix text, and its reading: the endless device is an empty matrix at once.
  const CliResult zeros = RunCli({"check", "/dev/zero"}, dir);
  EXPECT_EQ(zeros.status, 1);
  EXPECT_EQ(zeros.err, "velmaro-cli: /dev/zero: The matrix is empty.\n");

  const CliResult missing = RunCli({"check", "missing.txt"}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.startsWith("velmaro-cli: missing.txt: Cannot open file"))
      << missing.err.toStdString();
}

TEST_F(CliPuzzle, MatrixLinesAreTakenWhole) {
  // Trailing empty lines are no rows, as in decoding; a row past the 4096 cells a decoded row keeps is
  // still the puzzle's row.
  WriteText(dir + "/tail.txt", "10\r\n01\r\n\r\n");
  EXPECT_EQ(RunCli({"clues", "tail.txt"}, dir).out, "1\n1\n--\n1\n1\n");
  const std::string wide = std::string(5000, '1');
  WriteText(dir + "/wide.txt", wide + "\r\n" + wide + "\r\n");
  const CliResult r = RunCli({"clues", "wide.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("5000\n5000\n--\n2\n")) << r.out.left(40).toStdString();
  EXPECT_EQ(r.out.count('\n'), 2 + 1 + 5000);
}

// Grey levels 50 and 100 on one diagonal, 150 and 200 on the other: up to 49 blank, then one cell
// (unique), the diagonal (two solutions, one given), three cells (unique), all filled.
class CliSuggest : public CliPuzzle {
 protected:
  void SetUp() override {
    const auto grey = [](int g) { return MakeColor(g, g, g); };
    WriteBmpFile(dir + "/pic.bmp", Picture({{grey(50), grey(150)}, {grey(200), grey(100)}}));
  }
};

TEST_F(CliSuggest, TableOfEveryThresholdAndTheSuggestion) {
  const CliResult r = RunCli({"suggest", "pic.bmp"}, dir);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  const QList<QByteArray> lines = r.out.split('\n');
  ASSERT_EQ(lines.size(), 1 + 255 + 1 + 1);  // header, thresholds, suggestion, the end of the last line
  EXPECT_TRUE(lines[0].startsWith("threshold  filled  verdict")) << lines[0].toStdString();
  EXPECT_EQ(lines[49], "       49    0.0%  unique, line-solvable                0       2       0");
  EXPECT_EQ(lines[50], "       50   25.0%  unique, line-solvable                0       1       0");
  EXPECT_EQ(lines[100], "      100   50.0%  several solutions                    1       0       1");
  EXPECT_EQ(lines[150], "      150   75.0%  unique, line-solvable                0       1       0");
  EXPECT_EQ(lines[255], "      255  100.0%  unique, line-solvable                0       2       0");
  // 150 is nearer to 127 than 99; the blank and the full matrix are never suggested.
  EXPECT_EQ(lines[256], "suggested threshold: 150");

  struct Case {
    QStringList range;
    QByteArray last;
    int rows;
  };
  for (const Case& c : {Case{{"--from", "60", "--to", "140"}, "suggested threshold: 99\n", 81},
                        // No good threshold: the fewest givens, nearest the default.
                        Case{{"--from=100", "--to=149"}, "suggested threshold: 127\n", 50},
                        Case{{"--from", "200", "-j", "1"}, "suggested threshold: none\n", 56},
                        Case{{"--to", "1", "--timeout", "30"}, "suggested threshold: none\n", 1}}) {
    const CliResult ranged = RunCli(QStringList{"suggest", "pic.bmp"} + c.range, dir);
    EXPECT_EQ(ranged.status, 0) << c.range.join(' ').toStdString() << ranged.err.toStdString();
    EXPECT_TRUE(ranged.out.endsWith(c.last)) << c.range.join(' ').toStdString() << ranged.out.toStdString();
    EXPECT_EQ(ranged.out.count('\n'), c.rows + 2) << c.range.join(' ').toStdString();
  }
}

TEST_F(CliSuggest, TheMatrixOfTheSuggestedThresholdChecksGood) {
  ASSERT_EQ(RunCli({"matrix", "pic.bmp", "-t", "150", "-o", "m.txt"}, dir).status, 0);
  EXPECT_EQ(RunCli({"check", "m.txt"}, dir).status, 0);
  ASSERT_EQ(RunCli({"matrix", "pic.bmp", "-o", "m.txt"}, dir).status, 0);
  EXPECT_EQ(RunCli({"check", "m.txt"}, dir).status, 4);  // 127: the diagonal
}

TEST_F(CliSuggest, PicturesItCannotOpenAreRefused) {
  WriteText(dir + "/m.txt", "01\r\n");
  const CliResult text = RunCli({"suggest", "m.txt"}, dir);
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.err.startsWith("velmaro-cli: m.txt: JPEG error #")) << text.err.toStdString();
  EXPECT_EQ(text.out, "");
}

// What scripts read: several verdicts with the worst status, and JSON parsed back by Python.
TEST_F(CliPuzzle, SeveralChecksAndJsonForScripts) {
  WriteText(dir + "/good.txt", "11\r\n10\r\n");
  WriteText(dir + "/two.txt", "10\r\n01\r\n");  // two solutions
  WriteText(dir + "/empty.txt", "");
  const CliResult lines = RunCli({"check", "good.txt", "two.txt"}, dir);
  EXPECT_EQ(lines.status, 4);
  EXPECT_EQ(lines.out, "good.txt: unique, line-solvable\ntwo.txt: several solutions\n");
  const CliResult failed = RunCli({"check", "two.txt", "empty.txt", "good.txt"}, dir);
  EXPECT_EQ(failed.status, 1);  // a failed input is worse than any verdict
  EXPECT_EQ(failed.out, "two.txt: several solutions\ngood.txt: unique, line-solvable\n");
  EXPECT_EQ(failed.err, "velmaro-cli: empty.txt: The matrix is empty.\n");

  // Every line a JSON object with the text's fields; Python reads them back.
  WriteBmpFile(dir + "/p.bmp", Picture({{kBlack, kWhite}, {kBlack, kBlack}}));
  const struct {
    QStringList args;
    int status;
    const char* fields;  // what Python prints of the objects, one line each
  } cases[] = {
      {{"check", "good.txt", "two.txt", "empty.txt", "--json"},
       1,
       "good.txt unique, line-solvable 0 None\ntwo.txt several solutions 4 [[1, 1], [1, 2], [2, 1], [2, 2]]\n"
       "empty.txt error The matrix is empty.\n"},
      {{"check", "two.txt", "--json", "--givens", "--fixes", "--max", "1"},
       4,
       "two.txt several solutions 4 [[1, 1], [1, 2], [2, 1], [2, 2]] givens [[1, 1, 1]] fixes [[[1, 1, "
       "0]]]\n"},
      {{"suggest", "p.bmp", "--json", "--from", "1", "--to", "2"},
       0,
       "p.bmp suggested 2 rows 2 [0, 0] [0, 0] [False, False]\n"},
  };
  const char* script =
      "import json, sys\n"
      "for line in sys.stdin:\n"
      "    o = json.loads(line)\n"
      "    if 'error' in o: print(o['input'], 'error', o['error'])\n"
      "    elif 'thresholds' in o: print(o['input'], 'suggested', o['suggested'], 'rows', "
      "len(o['thresholds']), *[[t[k] for t in o['thresholds']] for k in ('moved', 'fix_changes', "
      "'fix_more')])\n"
      "    else:\n"
      "        extra = ''\n"
      "        if 'givens' in o: extra += ' givens ' + json.dumps(o['givens'])\n"
      "        if 'fixes' in o: extra += ' fixes ' + json.dumps(o['fixes'])\n"
      "        print(o['input'], o['verdict'], o['status'], o.get('second_solution_differs'), end=extra + "
      "'\\n')\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliResult r = RunCli(c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    QProcess python;
    python.start("python3", {"-c", script});
    python.write(r.out);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString() << r.out.toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), c.fields);
  }
}

// -t auto is the threshold suggest picks: the kart picture at 20 cells wide has two solutions at 127,
// and suggest picks 128.
TEST_F(CliPuzzle, AutoThresholdIsSuggestsPick) {
  ASSERT_EQ(
      RunCli({"resize", TestData("jpeg/vgl_6434_0018a.bmp").c_str(), "--width", "20", "-o", "kart.bmp"}, dir)
          .status,
      0);
  EXPECT_TRUE(RunCli({"suggest", "kart.bmp"}, dir).out.endsWith("suggested threshold: 128\n"));
  for (const char* command : {"matrix", "bw"}) {
    SCOPED_TRACE(command);
    const CliResult automatic = RunCli({command, "kart.bmp", "-t", "auto", "-o", "auto.bmp"}, dir);
    ASSERT_EQ(automatic.status, 0) << automatic.err.toStdString();
    EXPECT_EQ(automatic.err, "velmaro-cli: kart.bmp: threshold 128, as suggest picks it\n");
    ASSERT_EQ(RunCli({command, "kart.bmp", "-t", "128", "-o", "fixed.bmp"}, dir).status, 0);
    EXPECT_EQ(ReadText(dir + "/auto.bmp"), ReadText(dir + "/fixed.bmp"));
  }
}

TEST_F(CliPuzzle, UsageErrorsExitWithTwo) {
  WriteText(dir + "/m.txt", "01\r\n10\r\n");
  WriteBmpFile(dir + "/p.bmp", Picture({{kBlack}}));
  QDir().mkpath(QString::fromStdString(dir + "/folder"));
  const QStringList cases[] = {
      {"clues"},
      {"clues", "m.txt", "m.txt"},
      {"check", "m.txt", "m.txt", "--givens"},  // several verdicts, one line each: givens for one
      {"check", "m.txt", "m.txt", "--fixes"},
      {"suggest", "p.bmp", "p.bmp"},
      {"clues", "m.txt", "--format", "bmp"},
      {"clues", "m.txt", "-o", "folder"},
      {"clues", "m.txt", "-o", "new/"},
      {"clues", "m.txt", "-q"},
      {"clues", "m.txt", "--givens"},
      {"check", "m.txt", "--format", "text"},
      {"check", "m.txt", "-o", "out.txt"},
      {"check", "m.txt", "-t", "100"},
      {"check", "m.txt", "-j", "2"},
      {"check", "m.txt", "--givens=yes"},
      {"check", "m.txt", "--max", "3"},
      {"check", "m.txt", "--fixes", "--max", "0"},
      {"check", "m.txt", "--fixes", "--max", "many"},
      {"suggest", "p.bmp", "--fixes"},
      {"check", "m.txt", "--timeout"},
      {"check", "m.txt", "--timeout", "-1"},
      {"check", "m.txt", "--timeout", "soon"},
      {"check", "m.txt", "--timeout", "1e3"},
      {"check", "m.txt", "--timeout", "inf"},
      {"check", "m.txt", "--timeout", "."},
      {"check", "m.txt", "--timeout", "1.2.3"},
      {"check", "m.txt", "--timeout", "1000001"},
      {"suggest", "p.bmp", "--from", "0"},
      {"suggest", "p.bmp", "--to", "256"},
      {"suggest", "p.bmp", "--from", "200", "--to", "100"},
      {"suggest", "p.bmp", "-t", "100"},
      {"suggest", "p.bmp", "--givens"},
      {"suggest", "p.bmp", "-o", "-"},
      {"matrix", "p.bmp", "--timeout", "3"},
      {"decode", "m.txt", "-o", "x.bmp", "--format", "non"},
  };
  for (const QStringList& args : cases) {
    const CliResult r = RunCli(args, dir);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("velmaro-cli: ")) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("Usage: velmaro-cli")) << args.join(' ').toStdString();
    EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
  }
  EXPECT_FALSE(Exists(dir + "/out.txt"));
  EXPECT_FALSE(Exists(dir + "/x.bmp"));
  EXPECT_FALSE(Exists(dir + "/new"));

  const CliResult help = RunCli({"--help"}, dir);
  for (const char* word :
       {"clues   MATRIX", "check   MATRIX...", "suggest PICTURE", "--givens", "--timeout", ".non"})
    EXPECT_TRUE(help.out.contains(word)) << word;
  // A subcommand's mistake shows that subcommand's usage; a line without one shows every subcommand's.
  const QByteArray clues = RunCli({"clues"}, dir).err;
  EXPECT_TRUE(clues.contains("Usage: velmaro-cli clues MATRIX")) << clues.toStdString();
  EXPECT_TRUE(clues.contains("velmaro-cli help clues"));
  EXPECT_FALSE(clues.contains("velmaro-cli suggest PICTURE"));
  EXPECT_TRUE(RunCli({"frobnicate"}, dir).err.contains("velmaro-cli suggest PICTURE"));
}

}  // namespace
}  // namespace velmaro::test
