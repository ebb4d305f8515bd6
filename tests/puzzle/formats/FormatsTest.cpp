// The puzzle file formats: each writes what it reads, refuses what is malformed by naming the line, and
// reads the files other programs write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "core/Errors.h"
#include "puzzle/Check.h"
#include "puzzle/formats/PuzzleFile.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::puzzle {
namespace {

// 5 x 3, with an empty row and an empty column (the last one, which a careless writer drops).
Grid Fixture() { return Grid::FromRows({"11010", "00000", "01010"}); }

Puzzle Signed(const Grid& grid) {
  return {CluesOf(grid), grid, {"Fix & <ture>", "A. Maker", "\xC2\xA9 2026 A. Maker", "CC0-1.0"}};
}

constexpr PuzzleFormat kFormats[] = {PuzzleFormat::kNon, PuzzleFormat::kXml, PuzzleFormat::kG,
                                     PuzzleFormat::kSgt, PuzzleFormat::kPbm};

// The other two, kG and kSgt, store clues without a picture, so a puzzle read back from them has
// no goal even though the writer was given one.
bool CarriesGoal(PuzzleFormat f) {
  return f == PuzzleFormat::kNon || f == PuzzleFormat::kXml || f == PuzzleFormat::kPbm;
}

TEST(PuzzleFormats, EachRoundTripsAndIsRecognised) {
  std::mt19937 rng(3);
  std::vector<Grid> grids = {Fixture(), Grid::FromRows({"1"}), Grid::FromRows({"0"}),
                             Grid::FromRows({"0000", "0000"})};
  Grid wide(75, 2);  // PBM lines wrap at 70 characters
  for (auto& c : wide.cells) c = rng() % 2;
  grids.push_back(wide);
  for (const Grid& grid : grids) {
    for (const PuzzleFormat f : kFormats) {
      SCOPED_TRACE(std::string(FormatName(f)) + " " + std::to_string(grid.width) + "x" +
                   std::to_string(grid.height));
      const std::string text = WritePuzzle(f, Signed(grid));
      // Detection gets the text and no file name, so the output of each writer must be
      // distinguishable from that of the other four, even for a single blank cell.
      EXPECT_EQ(DetectPuzzleFormat(text), f) << text;
      const Puzzle back = ParsePuzzle(f, text);
      EXPECT_EQ(back.clues, CluesOf(grid));
      if (CarriesGoal(f)) {
        EXPECT_EQ(back.goal, grid);
      } else {
        EXPECT_FALSE(back.goal.has_value());
      }
      if (f == PuzzleFormat::kNon) {
        EXPECT_EQ(back.info, Signed(grid).info);
      }
      if (f == PuzzleFormat::kXml) {
        EXPECT_EQ(back.info, (PuzzleInfo{"Fix & <ture>", "A. Maker", "\xC2\xA9 2026 A. Maker", ""}));
      }
    }
  }
}

TEST(PuzzleFormats, WriteTheirLayouts) {
  const Puzzle p = Signed(Fixture());
  // Columns come first, then rows, with a slash between clues and a dot between runs. Empty clues
  // leave slashes side by side: 1, 1.1, none, 1.1, none are the five columns and 2.1, none, 1.1
  // the three rows, eight clues in all.
  EXPECT_EQ(WriteSgt(p), "5x3:1/1.1//1.1//2.1//1.1\n");
  // Each clue has its own line, and a blank line is an empty clue. The blank line before ": end"
  // is column 5; without that closing colon it would be taken for trailing space and the puzzle
  // would lose a column.
  EXPECT_EQ(WriteG(p),
            "Title: Fix & <ture>\nAuthor: A. Maker\nCopyright: \xC2\xA9 2026 A. Maker\nLicense: CC0-1.0\n"
            ": rows\n2 1\n\n1 1\n: columns\n1\n1 1\n\n1 1\n\n: end\n");
  EXPECT_EQ(WritePbm(*p.goal), "P1\n5 3\n11010\n00000\n01010\n");
  const std::string xml = WriteXml(p);
  EXPECT_NE(xml.find("<title>Fix &amp; &lt;ture&gt;</title>"), std::string::npos) << xml;
  // The empty second row still gets its line element; dropping it would leave two rows instead of
  // three.
  EXPECT_NE(xml.find("<clues type=\"rows\">\n<line><count>2</count><count>1</count></line>\n<line></line>\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<image>\n|XX.X.|\n|.....|\n|.X.X.|\n</image>"), std::string::npos) << xml;
  // PBM holds a picture and no clues, so a puzzle without a goal cannot be written in it even
  // though its clues are known.
  EXPECT_THROW(WritePuzzle(PuzzleFormat::kPbm, {CluesOf(Fixture()), {}, {}}), Error);
}

// Files in the shapes other programs write them.
TEST(PuzzleFormats, ReadOtherWritersFiles) {
  const Clues expected = CluesOf(Fixture());
  // One file with many quirks: a byte order mark, mixed line ends, a "]>" inside a quoted DTD
  // default that must not end the DOCTYPE, columns before rows, and spaces around a count. The
  // picture uses # and - because the color elements declare them. A count marked black is accepted
  // since black is the default colour here. The saved solution and the second puzzle must not
  // disturb the first puzzle's goal and clues.
  const char* xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE pbn SYSTEM \"http://webpbn.com/pbn-0.3.dtd\" [\n"
      "<!ATTLIST source note CDATA \"]>\">]>\n<!-- exported -->\n<puzzleset>\n<source>webpbn.com</source>\n"
      "<puzzle type='grid' defaultcolor='black'>\n<title>Caf&#233; &copy; &x;</title>\n<id>#1</id>\n"
      "<color name=\"white\" char=\"-\">fff</color><color name=\"black\" char=\"#\">000</color>\n"
      "<clues type=\"columns\"><line><count>1</count></line><line><count>1</count><count>1</count></line>"
      "<line/><line><count> 1 </count><count>1</count></line><line></line></clues>\n"
      "<clues type=\"rows\"><line><count>2</count><count>1</count></line><line/>"
      "<line><count color=\"black\">1</count><count>1</count></line></clues>\n"
      "<solution type=\"goal\"><image>\n|##-#-|\n|-----|\n|-#-#-|\n</image></solution>\n"
      "<solution type=\"saved\"><image>|?????|</image></solution>\n"
      "</puzzle>\n<puzzle type=\"grid\"><clues type=\"rows\"/></puzzle></puzzleset>\n";
  const Puzzle fromXml = ParseXml(xml);
  EXPECT_EQ(fromXml.clues, expected);
  EXPECT_EQ(fromXml.goal, Fixture());
  EXPECT_EQ(fromXml.info.title, "Caf\xC3\xA9 \xC2\xA9 &x;");  // the external DTD's entities stay as written

  // Comments before the first colon, tabs, "0" for an empty line, text after the closing colon.
  const char* g =
      "This is a task.\n\nrows and columns follow\n: rows (ignored)\r\n2\t1\n0\n 1 1\n"
      ": columns\n1\n1 1\n\n1 1\n0\n: END\n5\n";
  EXPECT_EQ(ParseG(g).clues, expected);
  // Without the closing colon the trailing blank lines are not columns.
  EXPECT_EQ(ParseG(": r\n1\n: c\n1\n\n\n").clues, CluesOf(Grid::FromRows({"1"})));

  EXPECT_EQ(ParseSgt("  5x3:1/1.1//1.1//2.1//1.1\n").clues, expected);
  // Pixels count, not lines: after 11010 and 00000, the pieces 010 and 10 together form the third
  // row. With 15 digits the picture is complete, and the second P1 image is left unread.
  EXPECT_EQ(ParsePbm("P1 # made by hand\n5 3\n1 1 0 1 0\n00000 010\n10\nP1\n1 1\n1\n").goal, Fixture());
}

TEST(PuzzleFormats, RefuseMalformedFilesNamingTheLine) {
  // Sides of 60000 each stay below the limit of 65536, but their product is refused. It is
  // 3,600,000,000, more than a signed 32-bit int holds, so a size check has to multiply in a wider
  // type. Some faults of the puzzle as a whole, such as rows that fill 2 cells against columns
  // that fill 1, are reported without a line.
  const struct {
    PuzzleFormat format;
    std::string text;
    const char* message;
  } cases[] = {
      {PuzzleFormat::kSgt, "5x3#123", "Puzzle file, line 1: \"5x3#123\" is a random seed, not a game ID"},
      {PuzzleFormat::kSgt, "5x:1", "Puzzle file, line 1: a game ID starts with its size, as in 10x10:"},
      {PuzzleFormat::kSgt, "2x2:1/1/1",
       "Puzzle file, line 1: the game ID has 3 clues, its 2 x 2 cells need 4"},
      {PuzzleFormat::kSgt, "2x2:1/1/1/1/1",
       "Puzzle file, line 1: the game ID has more clues than its 2 x 2 cells need"},
      {PuzzleFormat::kSgt, "2x2:1./1/1/1", "Puzzle file, line 1: the clue of column 1 ends in \".\""},
      {PuzzleFormat::kSgt, "2x2:1/1/0/1",
       "Puzzle file, line 1: the clue of row 1 holds a run that is not a positive number"},
      {PuzzleFormat::kSgt, "2x2:1/1/1/1,a", "Puzzle file, line 1: \",a\" is not part of a game ID"},
      {PuzzleFormat::kSgt, "60000x60000:1",
       "Puzzle file, line 1: a puzzle of 60000 x 60000 cells is not supported"},
      {PuzzleFormat::kSgt, "9000x9000:1/2",
       "Puzzle file, line 1: the game ID has fewer clues than its 9000 x 9000 cells need"},
      {PuzzleFormat::kSgt, "2x2:3/1/1/1",
       "Puzzle file: The clue of column 1 (3) needs 3 cells, the column has 2"},
      {PuzzleFormat::kPbm, "P1\n2\n", "Puzzle file, line 3: the picture ends before its height"},
      {PuzzleFormat::kPbm, "P1\n2 -2\n",
       "Puzzle file, line 2: the height \"-\" is not a positive number of at most 65536"},
      {PuzzleFormat::kPbm, "P1\n# c\n99999 1\n",
       "Puzzle file, line 3: the width \"99999\" is not a positive number of at most 65536"},
      {PuzzleFormat::kPbm, "P1\n60000 60000\n1",
       "Puzzle file, line 2: a picture of 60000 x 60000 pixels is too large for a puzzle"},
      {PuzzleFormat::kPbm, "P1\n3 3\n1", "Puzzle file, line 2: the picture ends before its 9 pixels"},
      {PuzzleFormat::kPbm, "P1\n2 2\n10\n\n\n  \n1",
       "Puzzle file, line 7: the picture ends after 3 of its 4 pixels"},
      {PuzzleFormat::kPbm, "P1\n2 2\n10\n12\n", "Puzzle file, line 4: \"2\" is not a pixel"},
      {PuzzleFormat::kG, "1 2\n", "Puzzle file: no line starts with \":\" before the row clues"},
      {PuzzleFormat::kG, "x\n: rows\n1\n",
       "Puzzle file, line 2: no line starts with \":\" before the column clues"},
      {PuzzleFormat::kG, "#d\n1:* black\n: rows\n1\n: c\n1\n",
       "Puzzle file, line 1: colour, triangle and triddler puzzles are not supported"},
      {PuzzleFormat::kG, ": rows\n1a 2b\n: c\n1\n",
       "Puzzle file, line 2: \"1a 2b\": colour puzzles are not supported"},
      {PuzzleFormat::kG, ": rows\n1,2\n: c\n1\n", "Puzzle file, line 2: \",2\" is not a run length"},
      {PuzzleFormat::kG, ": rows\n1\n1\n: c\n1\n",
       "Puzzle file: The row clues fill 2 cells and the column clues 1: the puzzle has no solution"},
      {PuzzleFormat::kXml, "<puzzleset><puzzle><clues type=\"rows\"><line><count>x</count></line></clues>",
       "Puzzle file, line 1: the count \"x\" is not a positive number"},
      {PuzzleFormat::kXml, "<puzzleset>\n<puzzle>\n</puzzleset>",
       "Puzzle file, line 3: </puzzleset> closes <puzzle>"},
      {PuzzleFormat::kXml, "<puzzleset>\n<puzzle>\n", "Puzzle file, line 3: the file ends inside <puzzle>"},
      {PuzzleFormat::kXml, "<puzzleset><puzzle a='1' a='2'>", "Puzzle file, line 1: duplicate attribute"},
      // Entities are never expanded: a small file must not grow into a large one.
      {PuzzleFormat::kXml, "<!DOCTYPE p [\n<!ENTITY a \"aaaa\">\n<!ENTITY b \"&a;&a;\">]>\n<puzzle/>",
       "Puzzle file, line 2: the file declares the entity \"a\"; entity declarations are not read"},
      {PuzzleFormat::kXml, "<puzzle><title>&copy;</title></puzzle>", "Puzzle file, line 1: undefined entity"},
      {PuzzleFormat::kXml, "<puzzleset>\n<puzzle type=\"triddler\">",
       "Puzzle file, line 2: a puzzle of type \"triddler\" is not a grid"},
      {PuzzleFormat::kXml, "<puzzleset><puzzle\n a=1>",
       "Puzzle file, line 2: not well-formed (invalid token)"},
      {PuzzleFormat::kXml, "<puzzleset><!-- never closed",
       "Puzzle file, line 1: the file ends inside a comment"},
      {PuzzleFormat::kXml, "<html></html>", "Puzzle file, line 1: <html> is not a webpbn puzzle set"},
      {PuzzleFormat::kXml, "<puzzleset></puzzleset>", "Puzzle file: no <puzzle> in the file"},
      {PuzzleFormat::kXml,
       "<puzzle><clues type=\"rows\"><line><count color=\"red\">1</count></line></clues></puzzle>",
       "Puzzle file, line 1: colour puzzles are not supported (a count of red)"},
      {PuzzleFormat::kXml, "<puzzle><clues type=\"rows\"></clues><clues type=\"rows\"></clues></puzzle>",
       "Puzzle file, line 1: a second block of rows clues"},
      {PuzzleFormat::kXml, "<puzzle><clues type=\"rows\"><line/></clues></puzzle>",
       "Puzzle file: the column clues are missing"},
      // A nested element of the same name does not end the clue block around the count.
      {PuzzleFormat::kXml,
       "<puzzle><clues type=\"rows\"><line><count>1<x><clues/></x></count></line></clues></puzzle>",
       "Puzzle file: the column clues are missing"},
      {PuzzleFormat::kXml, "<puzzle>\n<solution><image>\n|X.|\n|XO|\n</image></solution></puzzle>",
       "Puzzle file, line 4: the image holds \"O\", which is neither the puzzle's colour nor its background"},
      {PuzzleFormat::kXml, "<puzzle>\n<solution><image>\n|X.|\n|X|\n</image></solution></puzzle>",
       "Puzzle file, line 2: the image: Matrix line 2 has 1 cells, the first line has 2"},
      {PuzzleFormat::kXml,
       "<puzzle><clues type=\"rows\"><line><count>1</count></line></clues><clues "
       "type=\"columns\"><line><count>1</count></line>"
       "</clues>\n<solution><image>|.|</image></solution></puzzle>",
       "Puzzle file, line 2: the goal does not match the clues"},
  };
  for (const auto& c : cases) {
    try {
      // The format is passed in, not detected, so a text too damaged to be recognised still
      // reaches the parser under test.
      ParsePuzzle(c.format, c.text);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

using test::ErrorOf;

// The text in UTF-16 (surrogate pairs past U+FFFF) or UTF-32, in either byte order.
std::string Encoded(std::u32string_view text, int unit, bool little) {
  // unit is the number of bytes in a code unit: 2 gives UTF-16, 4 gives UTF-32. No mark is added
  // here; callers put U+FEFF in front of the text, so it is encoded in the same byte order.
  std::string out;
  auto put = [&](std::uint32_t v) {
    // Little endian emits the lowest byte first, big endian the highest: U+00E9 in two bytes
    // becomes E9 00 or 00 E9.
    for (int k = 0; k < unit; ++k) out += static_cast<char>(v >> (8 * (little ? k : unit - 1 - k)));
  };
  for (const char32_t c : text) {
    // Such a character is split into two units that carry ten bits each. U+1D11E less 0x10000 is
    // 0xD11E; its upper part 0x34 gives D834 and its lower ten bits 0x11E give DD1E.
    if (unit == 2 && c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

TEST(PuzzleFormats, ReadTheTextsEncoding) {
  // A lone E9 byte is not valid UTF-8, so the title comes out right only if the declared encoding
  // is obeyed. The file has no clues: a goal picture is enough to make a puzzle.
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<puzzle><title>Caf\xE9</title>"
      "<solution><image>|X|</image></solution></puzzle>";
  EXPECT_EQ(ParsePuzzle(DetectPuzzleFormat(latin1), latin1).info.title, "Caf\xC3\xA9");
  // Other encodings of one byte a character through iconv: "Кот" in windows-1251 and KOI8-R.
  for (const auto& [encoding, cat] :
       {std::pair{"windows-1251", "\xCA\xEE\xF2"}, {"KOI8-R", "\xEB\xCF\xD4"}}) {
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                             "\"?><puzzle><title>" + cat +
                             "</title><solution><image>|X|</image></solution></puzzle>";
    EXPECT_EQ(ParseXml(text).info.title, "\xD0\x9A\xD0\xBE\xD1\x82") << encoding;
  }
  EXPECT_EQ(ErrorOf([] { ParseXml("<?xml version=\"1.0\" encoding=\"no-such\"?><puzzle/>"); }),
            "Puzzle file, line 1: unknown encoding");

  // The declaration says UTF-16 even where the loop below encodes the text in UTF-32, so the
  // actual byte layout has to win over the declared name.
  const std::u32string xml =
      U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<puzzle><title>Caf\u00E9 \U0001D11E</title>"
      U"<solution><image>|X|</image></solution></puzzle>";
  const std::u32string non = U"title \"Caf\u00E9 \U0001D11E\"\nwidth 1\nheight 1\nrows\n1\ncolumns\n1\n";
  for (const int unit : {2, 4}) {
    for (const bool little : {true, false}) {
      for (const bool mark : {true, false}) {
        SCOPED_TRACE(std::to_string(unit) + (little ? " LE" : " BE") + (mark ? " with a mark" : ""));
        const std::u32string prefix = mark ? U"\uFEFF" : U"";
        const std::string wideXml = Encoded(prefix + xml, unit, little);
        ASSERT_EQ(DetectPuzzleFormat(wideXml), PuzzleFormat::kXml);
        EXPECT_EQ(ParsePuzzle(PuzzleFormat::kXml, wideXml).info.title, "Caf\xC3\xA9 \xF0\x9D\x84\x9E");
        if (!mark) continue;  // only XML is recognised without one, by its "<"
        const std::string wideNon = Encoded(prefix + non, unit, little);
        ASSERT_EQ(DetectPuzzleFormat(wideNon), PuzzleFormat::kNon);
        EXPECT_EQ(ParsePuzzle(PuzzleFormat::kNon, wideNon).info.title, "Caf\xC3\xA9 \xF0\x9D\x84\x9E");
      }
    }
  }
  // The bytes 00 D8 are the unit D800 in little endian, the first half of a surrogate pair whose
  // second half never comes. The explicit length 2 is needed because the string starts with a zero
  // byte.
  EXPECT_EQ(ErrorOf([] {
              ParsePuzzle(PuzzleFormat::kNon,
                          Encoded(U"\uFEFFtitle \"", 2, true) + std::string("\x00\xD8", 2));
            }),
            "Puzzle file: the UTF-16LE text holds a code that is no character");
  // Ten characters of four bytes make 40, and the extra zero byte makes 41, which is no multiple
  // of 4.
  EXPECT_EQ(ErrorOf([] {
              ParsePuzzle(PuzzleFormat::kXml, Encoded(U"\uFEFF<puzzle/>", 4, false) + std::string(1, 0));
            }),
            "Puzzle file: the UTF-32BE text ends inside a character");
}

// A title reaches terminals and other files: control characters in it are refused where they are read
// and never written.
TEST(PuzzleFormats, TitlesHoldPrintableTextOnly) {
  // Completes each XML case to a one-cell puzzle and closes the element the case opened, so the
  // forbidden character is the one reason to refuse it.
  const std::string goal = "<solution><image>|X|</image></solution></puzzle>";
  // Two rules are at work. XML itself forbids the references to 1B and to the surrogate D800, and
  // the message quotes them. It permits U+009B, so a separate check of the text has to catch that
  // one, as it does the raw 1B and 7F in the NON files.
  const struct {
    PuzzleFormat format;
    std::string text;
    const char* message;
  } cases[] = {
      {PuzzleFormat::kXml, "<puzzle>\n<title>&#x1B;]0;x&#x7;&#x1B;[2J</title>" + goal,
       "Puzzle file, line 2: \"&#x1B;\" is a character XML does not allow"},
      {PuzzleFormat::kXml, "<puzzle><author>&#xD800;</author>" + goal,
       "Puzzle file, line 1: \"&#xD800;\" is a character XML does not allow"},
      {PuzzleFormat::kXml, "<puzzle>\n\n<copyright>a&#x9B;1m</copyright>" + goal,
       "Puzzle file, line 3: the text holds the control character U+009B"},
      {PuzzleFormat::kNon, "width 1\nheight 1\ntitle \"\x1B[2J\"\nrows\n1\ncolumns\n1\n",
       "Puzzle file, line 3: the text holds the control character U+001B"},
      {PuzzleFormat::kNon, "by A\x7F\nwidth 1\nheight 1\nrows\n1\ncolumns\n1\n",
       "Puzzle file, line 1: the text holds the control character U+007F"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { ParsePuzzle(c.format, c.text); }), c.message) << c.text;

  // What another program put in a puzzle: never a control character, and XML stays well-formed even
  // for bytes of another encoding.
  Puzzle odd = Signed(Fixture());
  odd.info = {"a\x1B[2Jb\xC2\x9B", "Caf\xE9", "\xED\xA0\x80", "x\ay"};
  for (const PuzzleFormat f : {PuzzleFormat::kNon, PuzzleFormat::kXml, PuzzleFormat::kG}) {
    const std::string text = WritePuzzle(f, odd);
    EXPECT_EQ(text.find_first_of("\x1B\x07"), std::string::npos) << text;
    // The character is searched for as its two-byte pair, since a 9B byte alone can be a proper
    // part of another UTF-8 character.
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
  }
  const Puzzle back = ParseXml(WriteXml(odd));
  // The control characters vanish, while the printable rest of the escape sequence stays as
  // ordinary text.
  EXPECT_EQ(back.info.title, "a[2Jb");
  // A byte that is not valid UTF-8 turns into U+FFFD, which is EF BF BD: one for E9 here, and
  // three for the three bytes of the encoded surrogate below.
  EXPECT_EQ(back.info.author, "Caf\xEF\xBF\xBD");
  EXPECT_EQ(back.info.copyright, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PuzzleFormats, SolutionOfCluesAloneNeedsAUniqueOne) {
  // A game ID carries no goal, so SolutionOf has to solve the clues here and cannot return a
  // stored picture.
  const Puzzle unique = ParseSgt(WriteSgt(Signed(Fixture())));
  EXPECT_EQ(SolutionOf(unique), Fixture());
  try {
    // With a 1 for both rows and both columns either diagonal fits, so there is no single solution
    // to return.
    SolutionOf(ParseSgt("2x2:1/1/1/1"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "The puzzle's solution is not known (several solutions)");
  }
}

// Pattern's own generator makes puzzles its solver finishes by logic alone: our check must agree, and
// our game ID of the clues must be the generator's, character for character.
TEST(PuzzleFormats, PatternGameIdsAreLineSolvableAndWriteBackUnchanged) {
  const char* kPattern = "/usr/games/sgt-pattern";
  // A missing generator fails the test instead of skipping it, so the suite needs the program at
  // exactly this path.
  ASSERT_EQ(access(kPattern, X_OK), 0) << "sgt-puzzles is not installed (scripts/setup.sh test)";
  int ids = 0;
  // 125 IDs in all. Sizes with unequal sides, such as 15x8, reveal swapped rows and columns, which
  // a square could hide.
  const std::pair<int, const char*> batches[] = {{50, "20x20"}, {20, "5x5"},   {20, "10x10"},
                                                 {20, "15x8"},  {10, "30x25"}, {5, "40x30"}};
  int expected = 0;
  for (const auto& [count, size] : batches) {
    expected += count;
    const std::string command =
        std::string(kPattern) + " --generate " + std::to_string(count) + " " + size + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // fgets would cut a longer line in pieces, and each would be parsed as an ID. A clue's text is
    // no longer than its line of cells, so even 40x30 stays near 40 * 31 + 30 * 41 = 2470
    // characters.
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string id(buffer);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
      SCOPED_TRACE(id);
      ASSERT_EQ(DetectPuzzleFormat(id), PuzzleFormat::kSgt);
      const Puzzle puzzle = ParseSgt(id);
      EXPECT_EQ(Check(puzzle.clues).verdict, Verdict::kUniqueLineSolvable);
      EXPECT_EQ(WriteSgt(puzzle), id + "\n");
      ++ids;
    }
    pclose(pipe);
  }
  // Without this count a generator that prints nothing would pass, since the loop body would not
  // run and its error output is discarded.
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace velmaro::puzzle
