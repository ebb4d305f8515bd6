// Publishing a puzzle from the command line: the interchange formats, and printable sheets checked
// with programs we did not write (poppler's pdftotext and pdftoppm, Pattern's generator).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "puzzle/Grid.h"
#include "sheet/SheetLayout.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace velmaro::test {
namespace {

std::string Sample(const std::string& name) { return TestData("puzzles/" + name); }

// No working directory is set, so a relative file argument would resolve against the test
// process's own directory; callers pass paths built from `dir`. A program given without a slash is
// looked up on PATH.
QByteArray RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // ASSERT macros can't be used in a function that returns a value, so a failure here is only
  // recorded. The caller still gets whatever was printed and goes on. False means a timeout of 60
  // seconds or a program that didn't start.
  EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " "
                                   << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// The clue numbers as the text lines give them: rows, then columns, "0" for an empty line.
QList<QByteArray> ClueNumbers(const QByteArray& cluesText) {
  // The text "3 1\n2\n--\n1 1\n" gives 3, 1, 2, 1, 1: the line boundaries are lost and only the
  // order is kept. The final newline leaves an empty last piece, which the isEmpty test drops.
  QList<QByteArray> numbers;
  for (const QByteArray& line : cluesText.split('\n')) {
    if (line == "--") continue;
    for (const QByteArray& n : line.split(' '))
      if (!n.isEmpty()) numbers.push_back(n);
  }
  return numbers;
}

// GoogleTest constructs a new fixture object for each test, so TempDir() is called anew and `dir`
// isn't carried from one test to the next.
class Publish : public ::testing::Test {
 protected:
  std::string dir = TempDir();
};

TEST_F(Publish, EveryFormatRoundTripsItsCluesAndItsSolution) {
  for (const char* sample : {"webpbn-00001-dancer.txt", "gnono-kde.txt", "rand-15x15-p50-s1.txt"}) {
    const std::string matrix = Sample(sample);
    // The plain clue text is the reference that each format, once read back, has to reproduce.
    const CliResult text = RunCli({"clues", matrix.c_str()}, dir);
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    for (const char* format : {"non", "xml", "g", "sgt", "pbm"}) {
      SCOPED_TRACE(std::string(sample) + " " + format);
      const std::string file = std::string("p.") + format;
      const CliResult written =
          RunCli({"clues", matrix.c_str(), "--format", format, "-o", file.c_str()}, dir);
      // A fatal check, because the steps below read the file this command should have written.
      ASSERT_EQ(written.status, 0) << written.err.toStdString();
      // Read back by content alone, whatever the name says.
      const std::string unnamed = std::string("unnamed-") + format;
      WriteText(dir + "/" + unnamed, ReadText(dir + "/" + file));
      const CliResult back = RunCli({"clues", unnamed.c_str()}, dir);
      EXPECT_EQ(back.status, 0) << back.err.toStdString();
      EXPECT_EQ(back.out, text.out);
      // The same file written again from itself is the same file.
      EXPECT_EQ(RunCli({"clues", unnamed.c_str(), "--format", format}, dir).out,
                QByteArray::fromStdString(ReadText(dir + "/" + file)));
    }
    // Where the format holds the solution, the puzzle's solution is the matrix itself.
    for (const char* format : {"non", "xml", "pbm"}) {
      // These are the files the loop above left behind for this sample; the next sample overwrites
      // them, so this loop has to stay inside the outer one. The g and sgt files are left out
      // here.
      const std::string file = std::string("p.") + format;
      // Turning both sides into PBM compares the filled cells themselves. Equal clues wouldn't be
      // enough, since different pictures can share them.
      EXPECT_EQ(RunCli({"clues", file.c_str(), "--format", "pbm"}, dir).out,
                RunCli({"clues", matrix.c_str(), "--format", "pbm"}, dir).out)
          << sample << " " << format;
    }
  }
}

TEST_F(Publish, SignedNonAndXmlKeepTheirLines) {
  const std::string matrix = Sample("webpbn-00001-dancer.txt");
  const CliResult non = RunCli({"clues", matrix.c_str(), "--format", "non", "--title", "Dancer", "--author",
                                "Jan", "--copyright", "\xC2\xA9 2004", "--license", "CC-BY-3.0"},
                               dir);
  ASSERT_EQ(non.status, 0) << non.err.toStdString();
  EXPECT_TRUE(non.out.startsWith(
      "title \"Dancer\"\nby \"Jan\"\ncopyright \"\xC2\xA9 2004\"\nlicense \"CC-BY-3.0\"\n"))
      << non.out.toStdString();
  WriteText(dir + "/d.non", non.out.toStdString());
  // Carried from .non into the XML, and replaced where an option says otherwise.
  const CliResult xml = RunCli({"clues", "d.non", "--format", "xml", "--author", "J. Wolter"}, dir);
  EXPECT_NE(xml.out.indexOf(
                "<title>Dancer</title>\n<author>J. Wolter</author>\n<copyright>\xC2\xA9 2004</copyright>"),
            -1)
      << xml.out.toStdString();

  // A PBM of clues alone needs their solution, found only when it is unique.
  WriteText(dir + "/two.sgt", "2x2:1/1/1/1\n");
  // Each row and column of the 2 x 2 puzzle has the clue 1, which both diagonals satisfy: 10/01
  // and 01/10. With two answers there is no single picture to write.
  const CliResult two = RunCli({"clues", "two.sgt", "--format", "pbm", "-o", "two.pbm"}, dir);
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err.toStdString(),
            "velmaro-cli: two.sgt: The puzzle's solution is not known (several solutions)\n");
  EXPECT_FALSE(Exists(dir + "/two.pbm"));
  // A bad option value ends with status 2, whereas the puzzle that couldn't be solved uniquely
  // above ended with status 1.
  const CliResult usage = RunCli({"clues", matrix.c_str(), "--format", "png"}, dir);
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(
      usage.err.startsWith("velmaro-cli: --format must be text, non, xml, g, sgt or pbm, not 'png'\n"))
      << usage.err.toStdString();
}

TEST_F(Publish, PatternGameIdsCheckAndWriteBack) {
  // Ten ids come back, one per line. Trimming removes the last newline first; otherwise split
  // would add an empty eleventh entry and the size check would fail.
  const QList<QByteArray> ids =
      RunTool("/usr/games/sgt-pattern", {"--generate", "10", "20x20"}).trimmed().split('\n');
  ASSERT_EQ(ids.size(), 10);
  for (const QByteArray& id : ids) {
    WriteText(dir + "/id.txt", id.toStdString() + "\n");
    const CliResult check = RunCli({"check", "id.txt"}, dir);
    // The ids are generated while the test runs, so the message carries the id: without it a
    // failing puzzle couldn't be tried again.
    EXPECT_EQ(check.status, 0) << id.toStdString();
    EXPECT_TRUE(check.out.startsWith("unique, line-solvable\n")) << check.out.toStdString();
    EXPECT_EQ(RunCli({"clues", "id.txt", "--format", "sgt"}, dir).out, id + "\n");
  }
}

TEST_F(Publish, PdfSheetHoldsTheCluesAsTextInOrder) {
  const std::string matrix = Sample("gnono-kde.txt");
  const CliResult sheet = RunCli({"sheet", matrix.c_str(), "-o", "kde.pdf", "--title", "Kay Dee Ee",
                                  "--author", "Someone", "--solution"},
                                 dir);
  ASSERT_EQ(sheet.status, 0) << sheet.err.toStdString();
  const QString pdf = QString::fromStdString(dir + "/kde.pdf");
  // Two pages, because --solution adds a page after the puzzle.
  EXPECT_TRUE(QString::fromUtf8(RunTool("pdfinfo", {pdf})).contains(QRegularExpression("Pages: +2\n")));
  // Page by page, in the order the page draws its text.
  const QByteArray page = RunTool("pdftotext", {"-raw", "-f", "1", "-l", "1", pdf, "-"});
  EXPECT_TRUE(page.startsWith("Kay Dee Ee\nSomeone\n")) << page.toStdString();
  QList<QByteArray> numbers;
  // simplified() turns line breaks and runs of spaces into single spaces, so the split yields
  // words. Only words made wholly of digits are kept. The title and author contain none, and any
  // other number printed on the page would enter the list and break the comparison below.
  for (const QByteArray& word : page.simplified().split(' '))
    if (QRegularExpression("^[0-9]+$").match(QString::fromLatin1(word)).hasMatch()) numbers.push_back(word);
  EXPECT_EQ(numbers, ClueNumbers(RunCli({"clues", matrix.c_str()}, dir).out));
  EXPECT_TRUE(RunTool("pdftotext", {"-raw", "-f", "2", "-l", "2", pdf, "-"}).contains("Solution"));
}

// A grey picture (P5) as pdftoppm writes it.
struct Gray {
  int width = 0, height = 0;
  QByteArray pixels;
  // Pixels are stored row by row, one byte each. The cast matters where char is signed: a light
  // 200 would read as -56 and count as dark. Coordinates aren't checked, so callers must stay
  // inside the picture.
  bool Dark(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 128; }
};

Gray ReadPgm(const std::string& path) {
  const QByteArray bytes = QByteArray::fromStdString(ReadText(path));
  // The header is looked for in the first 64 bytes only, and Latin-1 maps each byte to one
  // character. Requiring 255 as the maximum guarantees one byte per pixel.
  const QRegularExpressionMatch m =
      QRegularExpression("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s").match(QString::fromLatin1(bytes.left(64)));
  EXPECT_TRUE(m.hasMatch());
  Gray g{m.captured(1).toInt(), m.captured(2).toInt(), {}};
  // The samples are taken from the end of the file, so the header's length needn't be known. The
  // cast makes the product a qsizetype rather than an int.
  g.pixels = bytes.right(static_cast<qsizetype>(g.width) * g.height);
  return g;
}

// The widths of the dark runs along a line of pixels.
std::vector<int> DarkRuns(const Gray& g, bool across, int at) {
  std::vector<int> runs;
  int run = 0;
  const int length = across ? g.width : g.height;
  // The loop runs one step past the last pixel. That step counts as light and closes a run
  // touching the edge; the test of i before Dark keeps it from reading outside the picture. For
  // dark, dark, light, dark the result is 2, 1.
  for (int i = 0; i <= length; ++i) {
    const bool dark = i < length && (across ? g.Dark(i, at) : g.Dark(at, i));
    if (dark) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

TEST_F(Publish, RenderedPageHasAThickLineEveryFiveCells) {
  // 12 x 7, nothing filled: every dark run across the grid is a line.
  std::string text;
  // The matrix matters only for its clues, as the sheet is made without --solution. Rows get "1 1"
  // except the fourth, which gets 12; the outer columns get 7 and the inner ones 1.
  for (int y = 0; y < 7; ++y) text += (y == 3 ? "111111111111" : std::string("100000000001")) + "\r\n";
  WriteText(dir + "/m.txt", text);
  ASSERT_EQ(RunCli({"sheet", "m.txt", "-o", "m.pdf"}, dir).status, 0);
  // With -singlefile the output is page.pgm, without a page number in its name.
  RunTool("pdftoppm", {"-r", "300", "-gray", "-singlefile", QString::fromStdString(dir + "/m.pdf"),
                       QString::fromStdString(dir + "/page")});
  const Gray page = ReadPgm(dir + "/page.pgm");
  ASSERT_EQ(page.width, 2480);  // A4 at 300 dpi

  // The grid is the last thing on a line through it, from the left and from the top; find one of its
  // rows and columns from the middle of the page's dark pixels.
  int top = page.height, bottom = 0, left = page.width, right = 0;
  // The bounds start inside out, so the first dark pixel sets all four of them.
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.Dark(x, y))
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
        right = std::max(right, x);
  const int cell = 5 * 300 * 10 / 254;   // 5 mm in pixels, about 59
  // Half a cell, 29 pixels, in from the lowest dark pixel. This relies on the grid's outer lines
  // being the lowest and rightmost ink on the page and on cells of the full 5 mm.
  const int rowY = bottom - cell / 2;    // the middle of the last row
  const int columnX = right - cell / 2;  // the middle of the last column
  // Twelve cells across are bounded by 13 lines, seven cells down by 8.
  for (const auto& [across, at, lines] : {std::tuple{true, rowY, 13}, std::tuple{false, columnX, 8}}) {
    std::vector<int> runs = DarkRuns(page, across, at);
    // This must hold before the erase below, which would otherwise compute an iterator before the
    // start of the vector. The erase drops the runs of the clue digits, which lie before the grid.
    ASSERT_GE(static_cast<int>(runs.size()), lines);
    runs.erase(runs.begin(), runs.end() - lines);
    // The widest thin line is set against the narrowest thick one, so a single wrong line is
    // enough to fail. Both start at extremes that the first measured run replaces.
    int thin = 0, thick = 1000;
    for (int i = 0; i < lines; ++i) {
      const bool shouldBeThick = i % 5 == 0 || i == lines - 1;
      if (shouldBeThick)
        thick = std::min(thick, runs[i]);
      else
        thin = std::max(thin, runs[i]);
    }
    EXPECT_GE(thick, 2 * thin) << (across ? "across" : "down") << " thin " << thin << " thick " << thick;
    EXPECT_GE(thin, 1);
  }
  (void)top;
  (void)left;
}

TEST_F(Publish, SvgAndPngSheetsWithTheirSolutionFiles) {
  const std::string matrix = Sample("webpbn-00001-dancer.txt");
  // Unlike the PDF, which takes the solution as a second page, an SVG sheet puts it in a file of
  // its own, named after the output with "-solution" added.
  const CliResult svg = RunCli({"sheet", matrix.c_str(), "-o", "d.svg", "--solution"}, dir);
  ASSERT_EQ(svg.status, 0) << svg.err.toStdString();
  const std::string svgText = ReadText(dir + "/d.svg");
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("width=\"210mm\" height=\"297mm\""), std::string::npos) << svgText.substr(0, 600);
  EXPECT_EQ(svgText.find("href"), std::string::npos);  // one file: nothing linked
  // A clue must remain a text element and not become drawn outlines.
  EXPECT_NE(svgText.find(">7</text>"), std::string::npos);
  EXPECT_TRUE(Exists(dir + "/d-solution.svg"));

  const CliResult png =
      RunCli({"sheet", matrix.c_str(), "-o", "d.png", "--dpi", "100", "--page", "letter"}, dir);
  ASSERT_EQ(png.status, 0) << png.err.toStdString();
  const std::string bytes = ReadText(dir + "/d.png");
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // PNG stores its width at byte 16 and its height at byte 20, most significant byte first. The
  // casts stop bytes above 127 from being sign-extended and spoiling the other bits.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 850);   // 8.5 in at 100 dpi
  EXPECT_EQ(be32(20), 1100);  // 11 in
  EXPECT_FALSE(Exists(dir + "/d-solution.png"));
}

// The cells drawn filled, read at their centres from the PNG at 100 dpi, where the layout puts them.
puzzle::Grid DarkCells(const std::string& png, const puzzle::Grid& like) {
  const QImage image(QString::fromStdString(png));
  EXPECT_FALSE(image.isNull()) << png;
  // The layout is worked out again here, so page, cell size and the absent title must match what
  // the sheet command used. A sheet made with other options would be sampled in the wrong places.
  const sheet::SheetLayout layout = sheet::LayOut(puzzle::CluesOf(like), {}, {sheet::FindPage("a4"), 5.0});
  puzzle::Grid dark(like.width, like.height);
  for (int y = 0; y < like.height; ++y) {
    for (int x = 0; x < like.width; ++x) {
      // Adding 0.5 aims at the middle of the cell, away from the grid lines. Dividing by 25.4 and
      // multiplying by 100 turns millimetres into pixels at 100 dpi.
      const double mmX = layout.gridLeft + (x + 0.5) * layout.cell,
                   mmY = layout.gridTop + (y + 0.5) * layout.cell;
      dark.Set(
          y, x,
          qGray(image.pixel(static_cast<int>(mmX * 100 / 25.4), static_cast<int>(mmY * 100 / 25.4))) < 128);
    }
  }
  return dark;
}

TEST_F(Publish, GivensAndTheSolutionAreDrawnInTheirCells) {
  // One given (row 1, column 1, filled) makes this puzzle line-solvable.
  const std::string matrix = Sample("tiny-tatham-4x4.txt");
  const CliResult r =
      RunCli({"sheet", matrix.c_str(), "-o", "t.png", "--dpi", "100", "--givens", "--solution"}, dir);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const puzzle::Grid solution = puzzle::Grid::FromRows({"1001", "1100", "0010", "0010"});
  // The puzzle page may show only the given cell. The solution is still passed as the second
  // argument, because its clues and size determine where the cells lie.
  EXPECT_EQ(DarkCells(dir + "/t.png", solution), puzzle::Grid::FromRows({"1000", "0000", "0000", "0000"}));
  EXPECT_EQ(DarkCells(dir + "/t-solution.png", solution), solution);
}

TEST_F(Publish, SheetShrinksCellsOrRefusesThePage) {
  std::string big, huge;
  // Forty cells of 5 mm take 200 mm, which leaves 10 mm of A4's 210 mm side for margins and clues,
  // so the cells have to shrink.
  for (int y = 0; y < 40; ++y) big += std::string(20, '1') + std::string(20, '0') + "\r\n";
  // With 120 cells in both directions, even the bare 210 mm side of A4 allows no more than 1.75 mm
  // a cell.
  for (int y = 0; y < 120; ++y) huge += std::string(120, '1') + "\r\n";
  WriteText(dir + "/big.txt", big);
  WriteText(dir + "/huge.txt", huge);
  const CliResult russian = RunCli({"sheet", "big.txt", "-o", "big.pdf", "--lang", "ru"}, dir);
  EXPECT_TRUE(QString::fromUtf8(russian.err).contains(QStringLiteral("Клетки по ")))
      << russian.err.toStdString();
  const CliResult shrunk = RunCli({"sheet", "big.txt", "-o", "big.pdf"}, dir);
  // Shrinking is reported on standard error, but the sheet is still made and the command succeeds.
  EXPECT_EQ(shrunk.status, 0);
  EXPECT_TRUE(
      QRegularExpression("^velmaro-cli: big.pdf: Cells of [0-9.]+ mm instead of 5.0 mm, so that the puzzle "
                         "fits on A4( \\(landscape\\))?\\.\n$")
          .match(QString::fromUtf8(shrunk.err))
          .hasMatch())
      << shrunk.err.toStdString();

  // The old content shows whether a refused sheet leaves an existing file untouched.
  WriteText(dir + "/huge.pdf", "old");
  const CliResult refused = RunCli({"sheet", "huge.txt", "-o", "huge.pdf"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(
      refused.err.startsWith("velmaro-cli: huge.txt: The clue numbers would be smaller than 2.0 mm on A4"))
      << refused.err.toStdString();
  EXPECT_TRUE(refused.err.endsWith("the smallest page that holds the puzzle is A2 (--page a2)\n"))
      << refused.err.toStdString();
  EXPECT_EQ(ReadText(dir + "/huge.pdf"), "old");
  // At 6 mm the grid is 720 mm wide, which fits the 841 mm of A0 with room for the clues.
  EXPECT_EQ(RunCli({"sheet", "huge.txt", "-o", "huge.pdf", "--page", "a0", "--cell", "6"}, dir).status, 0);

  // big.txt is a valid puzzle, so each of these commands fails because of its options alone.
  const struct {
    QStringList args;
    const char* error;
  } usage[] = {
      {{"sheet", "big.txt"}, "velmaro-cli: sheet needs -o OUT.pdf, OUT.svg or OUT.png\n"},
      {{"sheet", "big.txt", "-o", "x.jpg"},
       "velmaro-cli: sheet: 'x.jpg' ends in none of .pdf, .svg and .png; --format says which\n"},
      {{"sheet", "big.txt", "-o", "x.pdf", "--cell", "0.5"},
       "velmaro-cli: --cell must be 1 to 50 millimetres, not '0.5'\n"},
      {{"sheet", "big.txt", "-o", "x.pdf", "--lang", "de"},
       "velmaro-cli: --lang must be en or ru, not 'de'\n"},
      {{"sheet", "big.txt", "-o", "x.pdf", "--page", "b5"},
       "velmaro-cli: --page must be a4, letter, legal, tabloid, a3, a2, a1 or a0, not 'b5'\n"},
      {{"sheet", "big.txt", "-o", "x.png", "--dpi", "5"}, "velmaro-cli: --dpi must be 30 to 2400, not 5\n"},
      {{"check", "big.txt", "--solution"}, "velmaro-cli: check takes no --solution option\n"},
  };
  for (const auto& u : usage) {
    const CliResult r = RunCli(u.args, dir);
    EXPECT_EQ(r.status, 2) << u.args.join(' ').toStdString();
    // Only the beginning is compared, so text after the first message doesn't matter.
    EXPECT_TRUE(r.err.startsWith(u.error)) << r.err.toStdString();
  }
}

}  // namespace
}  // namespace velmaro::test
