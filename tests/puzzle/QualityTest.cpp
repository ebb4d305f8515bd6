/*
 * Checks the grade given to a puzzle and the warnings given for a grid. Check supplies a verdict
 * and a difficulty, and GradeOf turns them into a grade using the puzzle's size. Fixed numbers pin
 * the limits between grades, then generated and installed sample puzzles test them on real input,
 * so the second test needs both external packages.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "puzzle/Quality.h"
#include "puzzle/formats/PuzzleFile.h"
#include "tests/puzzle/PuzzleFiles.h"

namespace velmaro::puzzle {
namespace {

TEST(QualityTest, GradesFollowTheLineSolversWork) {
  struct Case {
    Verdict verdict;
    Difficulty difficulty;
    Grade grade;
  };
  // A 10 x 10 puzzle has 20 lines.
  const Case cases[] = {
      {Verdict::kUniqueLineSolvable, {100, 0, 0}, Grade::kEasy},
      {Verdict::kUniqueLineSolvable, {101, 0, 0}, Grade::kMedium},
      {Verdict::kUniqueNeedsSearch, {2000, 5, 0}, Grade::kHard},
      {Verdict::kUniqueNeedsSearch, {2001, 5, 0}, Grade::kVeryHard},
      {Verdict::kUniqueNeedsSearch, {50, 1, 1}, Grade::kVeryHard},
      {Verdict::kSeveral, {50, 1, 0}, Grade::kNone},
      {Verdict::kUndecided, {50, 1, 0}, Grade::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GradeOf(c.verdict, c.difficulty, 10, 10), c.grade) << c.difficulty.lineSolves;
}

// Puzzles whose difficulty is known: Pattern's generator makes only line-solvable ones, and the
// webpbn puzzles among glpk's samples that need more than line logic are the hard ones.
TEST(QualityTest, GradesAgreeWithPuzzlesOfKnownDifficulty) {
  const char* kPattern = "/usr/games/sgt-pattern";
  // Checked first because popen starts a shell and succeeds even when the program is missing.
  ASSERT_EQ(access(kPattern, X_OK), 0) << "sgt-puzzles is not installed (scripts/setup.sh test)";
  FILE* pipe = popen((std::string(kPattern) + " --generate 8 25x25 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int ids = 0;
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string id(buffer);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    const Clues clues = ParsePuzzle(DetectPuzzleFormat(id), id).clues;
    const CheckResult result = Check(clues);
    const Grade grade = GradeOf(result.verdict, result.difficulty, clues.width, clues.height);
    EXPECT_TRUE(grade == Grade::kEasy || grade == Grade::kMedium) << id;
    ++ids;
  }
  pclose(pipe);
  // The generator's error output is discarded, so if it printed nothing the loop would check
  // nothing; the count catches that.
  EXPECT_EQ(ids, 8);
  const std::string glpk = "/usr/share/doc/glpk-utils/examples/pbn/";
  for (const char* hard : {"bucks.dat", "edge.dat", "mum.dat", "petro.dat", "9dom.dat", "forever.dat"}) {
    const Clues clues = test::ReadMathProgClues(glpk + hard);
    const CheckResult result = Check(clues);
    const Grade grade = GradeOf(result.verdict, result.difficulty, clues.width, clues.height);
    EXPECT_TRUE(grade == Grade::kHard || grade == Grade::kVeryHard) << hard;
  }
  for (const char* easy : {"cat.dat", "knot.dat", "swing.dat", "disney.dat"}) {
    const Clues clues = test::ReadMathProgClues(glpk + easy);
    const CheckResult result = Check(clues);
    const Grade grade = GradeOf(result.verdict, result.difficulty, clues.width, clues.height);
    EXPECT_TRUE(grade == Grade::kEasy || grade == Grade::kMedium) << easy;
  }
}

TEST(QualityTest, WarnsAsPuzzleSitesDoBeforePublishing) {
  struct Case {
    std::vector<std::string> rows;
    std::string warnings;
  };
  // The shares follow from the cells: 1 of 30 is 3.3%, 19 of 20 is 95.0%. A grid with no filled
  // cell reports its border at the top and left, not a second time from the other sides. In the
  // last case 22 of 28 cells are filled, 78.6%, which stays under the 80% limit and leaves the
  // clue of 7 numbers as the one warning.
  const Case cases[] = {
      {{"0110", "1111", "0110"}, ""},
      {{"0000000000", "0000100000", "0000000000"},
       "warning: 3.3% of the cells are filled, under 10%\n"
       "warning: empty border: 1 row at the top, 1 row at the bottom, 4 columns on the left, 5 columns on "
       "the "
       "right\n"},
      {{"11111", "11111", "11011", "11111"}, "warning: 95.0% of the cells are filled, over 80%\n"},
      {{"0000", "0000"},
       "warning: 0.0% of the cells are filled, under 10%\nwarning: empty border: 2 rows at the "
       "top, 4 columns on the left\n"},
      {{"10101010101011", "11111111111111"},
       "warning: clues too long to print beside the grid: row 1 (7 numbers for 14 cells)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatWarnings(WarningsOf(Grid::FromRows(c.rows))), c.warnings);

  const Grid good = Grid::FromRows({"0110", "1111", "0110"});
  EXPECT_EQ(FormatQuality(Check(good), good), "grade: easy\n");
}

}  // namespace
}  // namespace velmaro::puzzle
