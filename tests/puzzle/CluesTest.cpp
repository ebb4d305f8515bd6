/*
 * Checks how a grid becomes clues and how puzzle files are written, read and recognised. CluesOf
 * takes the run lengths from a grid; they go out as plain text or through WriteNon and come back
 * through ParseNon. The tests that need a good puzzle share one small grid. The failure tables pin
 * the exact wording of each Error, so a changed message breaks them. The last test feeds randomly
 * damaged files to the reader.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/Errors.h"
#include "puzzle/Grid.h"
#include "puzzle/formats/PuzzleFile.h"

namespace velmaro::puzzle {
namespace {

// 5 x 3, with an empty row and an empty column.
Grid Fixture() { return Grid::FromRows({"11010", "00000", "01091"}); }

// The 9 in the last row must count as filled: Rows() gives it back as 1, and it is one of the 6
// filled cells among 15.
TEST(Grid, AnyDigitButZeroIsFilled) {
  const Grid grid = Fixture();
  EXPECT_EQ(grid.width, 5);
  EXPECT_EQ(grid.height, 3);
  EXPECT_EQ(grid.Rows(), (std::vector<std::string>{"11010", "00000", "01011"}));
  EXPECT_DOUBLE_EQ(grid.FilledShare(), 6.0 / 15.0);
}

TEST(Grid, RefusesWhatIsNoMatrix) {
  const std::vector<std::vector<std::string>> bad = {{}, {""}, {"101", "10"}, {"101", "1a1"}, {"1 1"}};
  for (const auto& rows : bad) EXPECT_THROW(Grid::FromRows(rows), Error) << rows.size();
  try {
    Grid::FromRows({"101", "1011"});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Matrix line 2 has 4 cells, the first line has 3");
  }
}

TEST(Clues, TextFormatHasRowsThenColumns) {
  const Clues clues = CluesOf(Fixture());
  // An empty line is an empty list of runs here; the 0 appears when the clues are written as text,
  // and a stored run of 0 is a fault to ValidateClues.
  EXPECT_EQ(clues.rows, (std::vector<Runs>{{2, 1}, {}, {1, 2}}));
  EXPECT_EQ(clues.columns, (std::vector<Runs>{{1}, {1, 1}, {}, {1, 1}, {1}}));
  EXPECT_EQ(FormatCluesText(clues), "2 1\n0\n1 2\n--\n1\n1 1\n0\n1 1\n1\n");
  EXPECT_NO_THROW(ValidateClues(clues));
}

TEST(Clues, ValidationNamesTheFault) {
  struct Case {
    Clues clues;
    const char* message;
  };
  // A clue needs its runs plus one gap between neighbours, so 2,1 takes 2 + 1 + 1 = 4 cells. The
  // second entry also has unequal sums, 2 against 3, yet the column that is too short is what must
  // be reported.
  const Case cases[] = {
      {{2, 1, {{2, 1}}, {{1}, {1}}}, "The clue of row 1 (2,1) needs 4 cells, the row has 2"},
      {{2, 1, {{2}}, {{1}, {2}}}, "The clue of column 2 (2) needs 2 cells, the column has 1"},
      {{2, 1, {{1}}, {{1}, {1}}},
       "The row clues fill 1 cells and the column clues 2: the puzzle has no solution"},
      {{2, 1, {{0}}, {{}, {}}}, "The clue of row 1 holds a run of 0"},
      {{2, 2, {{1}}, {{1}, {}}}, "The puzzle has 1 row clues and 2 column clues for 2 x 2 cells"},
      {{0, 0, {}, {}}, "A puzzle of 0 x 0 cells is not supported"},
  };
  for (const Case& c : cases) {
    try {
      ValidateClues(c.clues);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(NonFormat, WritesTheCommonLayoutWithItsProperties) {
  const Grid grid = Fixture();
  const Puzzle puzzle{CluesOf(grid), grid, {"Fix\"ture", "A. Maker", "(c) 2026 A.\nMaker", "CC-BY-4.0"}};
  EXPECT_EQ(WriteNon(puzzle),
            "title \"Fixture\"\nby \"A. Maker\"\ncopyright \"(c) 2026 A.Maker\"\nlicense \"CC-BY-4.0\"\n"
            "width 5\nheight 3\n\nrows\n2,1\n0\n1,2\n\ncolumns\n1\n1,1\n0\n1,1\n1\n\n"
            "goal \"110100000001011\"\n");
  const Puzzle back = ParseNon(WriteNon(puzzle));
  EXPECT_EQ(back.clues, CluesOf(grid));
  EXPECT_EQ(back.goal, grid);
  EXPECT_EQ(back.info, (PuzzleInfo{"Fixture", "A. Maker", "(c) 2026 A.Maker", "CC-BY-4.0"}));
  EXPECT_FALSE(ParseNon(WriteNon({CluesOf(grid), {}, {}})).goal.has_value());
}

TEST(NonFormat, ReadsLeniently) {
  const Clues expected = CluesOf(Fixture());
  // All variants describe the fixture. The second has no size lines, so its 5 x 3 has to come from
  // the number of clue lines in the blocks.
  const char* variants[] = {
      // CR LF, byte-order mark, other keywords, blank lines inside blocks, spaces around everything.
      "\xEF\xBB\xBF"
      "catalogue \"x\"\r\nby someone\r\nwidth 5\r\nheight 3\r\n\r\nrows\r\n2,1\r\n\r\n0\r\n1,2\r\n"
      "columns\r\n1\r\n  1, 1  \r\n0\r\n1,1\r\n1\r\ngoal \"110100000001011\"\r\n",
      // Upper case, space separators, no width and height, an unquoted goal, blocks in the other order.
      "COLUMNS\n1\n1 1\n0\n1 1\n1\nRows\n2 1\n0\n1 2\nGoal 110100000001011",
      // No goal, trailing spaces, a licence line after the blocks.
      "width 5 \nheight 3\nrows\n2,1\n0\n1,2\ncolumns\n1\n1,1\n0\n1,1\n1\nlicense CC0\n",
  };
  for (const char* text : variants) {
    const Puzzle puzzle = ParseNon(text);
    EXPECT_EQ(puzzle.clues, expected) << text;
    if (puzzle.goal) {
      EXPECT_EQ(*puzzle.goal, Fixture());
    }
  }
  EXPECT_EQ(ParseNon(variants[0]).info.title, "x");
  EXPECT_EQ(ParseNon(variants[0]).info.author, "someone");
}

TEST(NonFormat, RefusesMalformedPuzzles) {
  const std::string head = "width 2\nheight 2\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // A wrong number of clue lines is reported at the block's header, a bad clue at its own line.
  // The x in the third case ends the rows block after one clue, so the message is about the count.
  // Where all clues are 1, the goal 1100 is refused for its run of 2 in row 1, while 1001 fits.
  const Case cases[] = {
      {head + "rows\n1\n1\ncolumns\n1\n",
       "Puzzle file, line 6: the columns block has 1 lines, the width is 2"},
      {head + "rows\n1\n1\n1\ncolumns\n1\n1\n",
       "Puzzle file, line 3: the rows block has 3 lines, the height is 2"},
      {head + "rows\n1\nx\ncolumns\n1\n1\n",
       "Puzzle file, line 3: the rows block has 1 lines, the height is 2"},
      {head + "rows\n1,\n1\ncolumns\n1\n1\n", "Puzzle file, line 4: a run length is missing in \"1,\""},
      {head + "rows\n1,,1\n1\ncolumns\n1\n1\n", "Puzzle file, line 4: a run length is missing in \"1,,1\""},
      {head + "rows\n1,0\n1\ncolumns\n1\n1\n", "Puzzle file, line 4: a run of 0 cells in \"1,0\""},
      {head + "rows\n-1\n1\ncolumns\n1\n1\n", "Puzzle file, line 4: \"-1\" is not a run length"},
      {head + "rows\n1a\n1\ncolumns\n1\n1\n", "Puzzle file, line 4: \"a\" is not a run length"},
      {head + "rows\n9999999\n1\ncolumns\n1\n1\n",
       "Puzzle file, line 4: the run length 9999999 is too large"},
      {"1\n" + head, "Puzzle file, line 1: a clue outside the rows and columns blocks"},
      {head + "width 3\n", "Puzzle file, line 3: a second width"},
      {"width two\n", "Puzzle file, line 1: the width \"two\" is not a positive number"},
      {"height 0\n", "Puzzle file, line 1: the height \"0\" is not a positive number"},
      {head + "columns\n1\n1\n", "Puzzle file: the rows block is missing"},
      {head + "rows\n1\n1\n", "Puzzle file: the columns block is missing"},
      {head + "rows\n1\n1\nrows\n", "Puzzle file, line 6: a second rows block"},
      {head + "rows 2\n", "Puzzle file, line 3: unexpected \"2\" after rows"},
      {head + "rows\n3\n1\ncolumns\n1\n1\n",
       "Puzzle file: The clue of row 1 (3) needs 3 cells, the row has 2"},
      {head + "rows\n2\n1\ncolumns\n1\n1\n",
       "Puzzle file: The row clues fill 3 cells and the column clues 2: the puzzle has no solution"},
      {head + "rows\n1\n1\ncolumns\n1\n1\ngoal \"100\"\n",
       "Puzzle file, line 9: the goal has 3 cells, the puzzle 4"},
      {head + "rows\n1\n1\ncolumns\n1\n1\ngoal \"10x1\"\n", "Puzzle file, line 9: the goal holds \"x\""},
      {head + "rows\n1\n1\ncolumns\n1\n1\ngoal \"1100\"\n",
       "Puzzle file, line 9: the goal does not match the clues"},
      {head + "rows\n1\n1\ncolumns\n1\n1\ngoal \"1001\"\ngoal \"1001\"\n",
       "Puzzle file, line 10: a second goal"},
      {"", "Puzzle file: the rows block is missing"},
  };
  for (const Case& c : cases) {
    try {
      ParseNon(c.text);
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(PuzzleFormats, RecognisedByContent) {
  // A keyword has to stand as a whole word: rowsx and widthless do not make a file kNon, and P10
  // is not the P1 header. Text that matches nothing, even the empty one, falls to kMatrix.
  const struct {
    std::string text;
    PuzzleFormat format;
  } cases[] = {
      {"width 2\n", PuzzleFormat::kNon},
      {"\xEF\xBB\xBFtitle \"a\"\r\n  Rows\r\n", PuzzleFormat::kNon},
      {WriteNon({CluesOf(Fixture()), {}, {}}), PuzzleFormat::kNon},
      {"0110\r\n1001\r\n", PuzzleFormat::kMatrix},
      {"", PuzzleFormat::kMatrix},
      {"rowsx 1\nwidthless\n", PuzzleFormat::kMatrix},
      {"\n  <?xml version=\"1.0\"?><puzzleset/>", PuzzleFormat::kXml},
      {"10x5:1/2", PuzzleFormat::kSgt},
      {"10x5#1234", PuzzleFormat::kSgt},  // a random seed, which the reader names as such
      {"P1\n2 2\n", PuzzleFormat::kPbm},
      {"P1#c\n2 2\n", PuzzleFormat::kPbm},
      {"P10", PuzzleFormat::kMatrix},
      {"rows and columns follow\n: rows\n1\n: columns\n1\n", PuzzleFormat::kG},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectPuzzleFormat(c.text), c.format) << c.text;
}

// Bytes that are no puzzle end in an Error, never in a crash or a huge allocation.
TEST(NonFormat, SurvivesMutatedInput) {
  const Grid grid = Fixture();
  const std::string seed = WriteNon({CluesOf(grid), grid, {}});
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789,\n\r \"abcgoalrwsidthe-";
  for (int round = 0; round < 20000; ++round) {
    // Each round starts again from the well-formed file. Damage carried over from round to round
    // would soon leave nothing that parses, and the checks on accepted puzzles would not run.
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may be one past the last character, which suits an insertion but not the
      // other two edits, hence their bounds checks. The + 1 also keeps the modulus above zero if
      // the text is empty.
      const std::size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0:
          text.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text[at] = alphabet[rng() % alphabet.size()];
      }
    }
    // Both outcomes are fine, but an accepted text must give clues that validate and a goal that
    // satisfies them. An exception of another type is not caught and fails the test.
    try {
      const Puzzle puzzle = ParseNon(text);
      EXPECT_NO_THROW(ValidateClues(puzzle.clues));
      if (puzzle.goal) {
        EXPECT_TRUE(Satisfies(*puzzle.goal, puzzle.clues));
      }
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace velmaro::puzzle
