#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/Errors.h"
#include "puzzle/Check.h"
#include "puzzle/PuzzleFile.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::puzzle {
namespace {

using test::ReadMathProgClues;
using test::ReadMatrixGrid;
using test::ReadText;
using test::TestData;

Verdict FromText(const std::string& text) {
  for (const Verdict v : {Verdict::kUniqueLineSolvable, Verdict::kUniqueNeedsSearch, Verdict::kSeveral}) {
    if (VerdictText(v) == text) return v;
  }
  throw std::runtime_error("unknown verdict " + text);
}

bool IsUnique(Verdict v) { return v == Verdict::kUniqueLineSolvable || v == Verdict::kUniqueNeedsSearch; }

// What every decided result must hold, whatever its verdict.
void ExpectConsistent(const Clues& clues, const CheckResult& result) {
  ASSERT_TRUE(Satisfies(result.solution, clues));
  if (result.verdict == Verdict::kSeveral) {
    EXPECT_TRUE(Satisfies(result.second, clues));
    EXPECT_NE(result.second, result.solution);
    EXPECT_EQ(result.differences, DifferingCells(result.solution, result.second));
  }
}

// The givens lead line solving alone to the solution, each given agrees with it, and none of them is
// implied by the others.
void ExpectGivensWork(const Clues& clues, const CheckResult& result) {
  ASSERT_TRUE(result.givensFound);
  if (result.verdict == Verdict::kUniqueLineSolvable) {
    EXPECT_TRUE(result.givens.empty());
    return;
  }
  ASSERT_FALSE(result.givens.empty());
  for (const Given& g : result.givens) EXPECT_EQ(g.filled, result.solution.Filled(g.row, g.column));
  const LineSolveResult solved = SolveByLines(clues, result.givens);
  ASSERT_TRUE(solved.complete);
  for (std::size_t i = 0; i < solved.states.size(); ++i) {
    ASSERT_EQ(solved.states[i] == kFilled, result.solution.cells[i] != 0) << "cell " << i;
  }
  for (std::size_t drop = 0; drop < result.givens.size(); ++drop) {
    std::vector<Given> fewer = result.givens;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(drop));
    EXPECT_FALSE(SolveByLines(clues, fewer).complete) << "given " << drop << " is not needed";
  }
}

struct Sample {
  std::string name;
  Verdict verdict;
};

std::vector<Sample> Samples() {
  std::istringstream index(ReadText(TestData("puzzles/INDEX.tsv")));
  std::vector<Sample> samples;
  std::string line;
  std::getline(index, line);  // header
  while (std::getline(index, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string name, size, verdict;
    std::getline(fields, name, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, verdict, '\t');
    samples.push_back({name, FromText(verdict)});
  }
  return samples;
}

TEST(Check, SamplePuzzlesHaveTheirKnownVerdicts) {
  const std::vector<Sample> samples = Samples();
  ASSERT_EQ(samples.size(), 16u);
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const Grid matrix = ReadMatrixGrid(TestData("puzzles/" + s.name + ".txt"));
    const Puzzle non = ParseNon(ReadText(TestData("puzzles/" + s.name + ".non")));
    ASSERT_TRUE(non.goal.has_value());
    EXPECT_EQ(*non.goal, matrix);
    EXPECT_EQ(non.clues, CluesOf(matrix));

    // From the clues alone, and from the matrix (which then is the first solution).
    const CheckResult fromClues = Check(non.clues);
    EXPECT_EQ(fromClues.verdict, s.verdict);
    ExpectConsistent(non.clues, fromClues);
    if (IsUnique(s.verdict)) {
      EXPECT_EQ(fromClues.solution, matrix);
    }

    const CheckResult fromMatrix = Check(matrix, {std::chrono::seconds(60), true});
    EXPECT_EQ(fromMatrix.verdict, s.verdict);
    EXPECT_EQ(fromMatrix.solution, matrix);
    ExpectConsistent(non.clues, fromMatrix);
    ExpectGivensWork(non.clues, fromMatrix);
    EXPECT_EQ(fromMatrix.difficulty.probes > 0, s.verdict != Verdict::kUniqueLineSolvable);
    // Asking for givens does not change how hard the puzzle is.
    const CheckResult withoutGivens = Check(matrix, {std::chrono::seconds(60), false});
    EXPECT_EQ(withoutGivens.difficulty.lineSolves, fromMatrix.difficulty.lineSolves);
    EXPECT_EQ(withoutGivens.difficulty.probes, fromMatrix.difficulty.probes);
  }
}

// Verdicts confirmed once with glpsol on pbn.mod (a second solve with the first solution excluded is
// unsatisfiable for every one), and line-solvability as the table in pbn.tex marks it.
TEST(Check, GlpkExamplesHaveTheirKnownVerdicts) {
  const std::string folder = "/usr/share/doc/glpk-utils/examples/pbn/";
  const Sample examples[] = {
      {"9dom.dat", Verdict::kUniqueNeedsSearch},    {"bucks.dat", Verdict::kUniqueNeedsSearch},
      {"cat.dat", Verdict::kUniqueLineSolvable},    {"dancer.dat", Verdict::kUniqueLineSolvable},
      {"disney.dat", Verdict::kUniqueLineSolvable}, {"dragon.dat", Verdict::kUniqueLineSolvable},
      {"edge.dat", Verdict::kUniqueNeedsSearch},    {"forever.dat", Verdict::kUniqueNeedsSearch},
      {"knot.dat", Verdict::kUniqueLineSolvable},   {"light.dat", Verdict::kUniqueNeedsSearch},
      {"mum.dat", Verdict::kUniqueNeedsSearch},     {"petro.dat", Verdict::kUniqueNeedsSearch},
      {"skid.dat", Verdict::kUniqueLineSolvable},   {"swing.dat", Verdict::kUniqueLineSolvable},
      {"pbn.mod", Verdict::kUniqueLineSolvable},  // the model's own 10 x 10 example
  };
  for (const Sample& e : examples) {
    SCOPED_TRACE(e.name);
    const Clues clues = ReadMathProgClues(folder + e.name);
    const CheckResult result = Check(clues, {std::chrono::seconds(60), true});
    EXPECT_EQ(result.verdict, e.verdict);
    ExpectConsistent(clues, result);
    ExpectGivensWork(clues, result);
    // The same puzzle given with its grid: the grid is the first solution.
    EXPECT_EQ(Check(result.solution).verdict, e.verdict);
  }
}

// Clues made from a grid and solved back give that grid whenever the solution is unique.
TEST(Check, RandomGridsRoundTrip) {
  struct Case {
    int width, height;
    double fill;
    int count;
  };
  const Case cases[] = {{2, 2, 0.5, 40},   {5, 4, 0.5, 60},  {8, 8, 0.6, 60},    {15, 10, 0.5, 30},
                        {20, 20, 0.7, 20}, {25, 25, 0.5, 6}, {30, 20, 0.85, 10}, {70, 10, 0.6, 6}};
  int counts[5] = {};
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<unsigned>(c.width * 100 + c.height));
    std::bernoulli_distribution filled(c.fill);
    for (int t = 0; t < c.count; ++t) {
      Grid grid(c.width, c.height);
      for (auto& cell : grid.cells) cell = filled(rng);
      const Clues clues = CluesOf(grid);
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " #" << t);
      const CheckResult result = Check(clues, {std::chrono::seconds(60), true});
      ++counts[static_cast<int>(result.verdict)];
      ASSERT_NE(result.verdict, Verdict::kUndecided);
      ASSERT_NE(result.verdict, Verdict::kNoSolution);
      ExpectConsistent(clues, result);
      if (IsUnique(result.verdict)) {
        EXPECT_EQ(result.solution, grid);
      }
      ExpectGivensWork(clues, result);

      const CheckResult withGrid = Check(grid, {std::chrono::seconds(60), true});
      EXPECT_EQ(withGrid.verdict, result.verdict);
      EXPECT_EQ(withGrid.solution, grid);
      ExpectGivensWork(clues, withGrid);
    }
  }
  // The table reaches every verdict but the undecided ones.
  EXPECT_GT(counts[static_cast<int>(Verdict::kUniqueLineSolvable)], 0);
  EXPECT_GT(counts[static_cast<int>(Verdict::kUniqueNeedsSearch)], 0);
  EXPECT_GT(counts[static_cast<int>(Verdict::kSeveral)], 0);
}

TEST(Check, CluesWithoutSolution) {
  const Clues byLines{2, 2, {{2}, {}}, {{}, {2}}};
  const Clues byProbing{4, 4, {{1, 1}, {1, 1}, {2}, {2}}, {{2}, {2}, {1, 1}, {2}}};
  for (const Clues& clues : {byLines, byProbing}) {
    const CheckResult result = Check(clues, {std::chrono::seconds(10), true});
    EXPECT_EQ(result.verdict, Verdict::kNoSolution);
    EXPECT_EQ(ExitStatus(result.verdict), 6);
    EXPECT_FALSE(result.givensFound);
    EXPECT_TRUE(result.solution.cells.empty());
  }
}

TEST(Check, RefusesAGoalThatDoesNotSolveTheClues) {
  const Grid grid = Grid::FromRows({"10", "01"});
  const Grid other = Grid::FromRows({"11", "00"});
  EXPECT_THROW(Check(CluesOf(grid), {}, &other), Error);
}

TEST(Check, TimeoutAndSizeEndUndecided) {
  const Clues hard = ReadMathProgClues("/usr/share/doc/glpk-utils/examples/pbn/9dom.dat");
  const CheckResult result = Check(hard, {std::chrono::seconds(0), true});
  EXPECT_EQ(result.verdict, Verdict::kUndecided);
  EXPECT_EQ(result.undecidedReason, UndecidedReason::kTimeout);
  EXPECT_FALSE(result.givensFound);
  EXPECT_EQ(ExitStatus(result.verdict), 5);
  EXPECT_EQ(VerdictLine(result), "undecided within the timeout");

  // Larger than one check may hold in memory: refused before anything is allocated for it.
  const Clues huge{5000, 5000, std::vector<Runs>(5000), std::vector<Runs>(5000)};
  const CheckResult large = Check(huge);
  EXPECT_EQ(large.verdict, Verdict::kUndecided);
  EXPECT_EQ(large.undecidedReason, UndecidedReason::kTooLarge);
  EXPECT_EQ(VerdictLine(large), "undecided: too large to search");
}

TEST(Check, ReportShowsSecondSolutionAndGivens) {
  const Grid grid = Grid::FromRows({"10", "01"});
  const CheckResult result = Check(grid, {std::chrono::seconds(10), true});
  ASSERT_EQ(result.verdict, Verdict::kSeveral);
  EXPECT_EQ(ExitStatus(result.verdict), 4);
  EXPECT_EQ(result.second, Grid::FromRows({"01", "10"}));
  EXPECT_EQ(result.givens, (std::vector<Given>{{0, 0, true}}));
  EXPECT_EQ(FormatCheckReport(result, true),
            "several solutions\n"
            "line solver runs: " +
                std::to_string(result.difficulty.lineSolves) +
                ", probes: 1, search nodes: 0\n"
                "second solution (# filled, . empty; X filled and o empty where it differs from the first, 4 "
                "cells):\n"
                "oX\nXo\n"
                "givens: 1 (row, column, value; counted from 1)\n"
                "1 1 1\n"
                "grid with the givens marked (# filled, . empty; X filled and o empty for a given):\n"
                "X.\n.#\n");
  EXPECT_EQ(FormatCheckReport(result, false).find("givens"), std::string::npos);

  const CheckResult good = Check(Grid::FromRows({"11", "01"}), {std::chrono::seconds(10), true});
  EXPECT_EQ(ExitStatus(good.verdict), 0);
  EXPECT_EQ(FormatCheckReport(good, true),
            "unique, line-solvable\nline solver runs: " + std::to_string(good.difficulty.lineSolves) +
                ", probes: 0, search nodes: 0\ngivens: none needed\n");
  EXPECT_EQ(ExitStatus(Verdict::kUniqueNeedsSearch), 3);
}

TEST(Check, GivensOutsideTheGridAreRefused) {
  const Clues clues = CluesOf(Grid::FromRows({"10", "01"}));
  const std::vector<Given> outside = {{2, 0, true}};
  EXPECT_THROW(SolveByLines(clues, outside), Error);
  const std::vector<Given> clash = {{0, 0, true}, {0, 0, false}};
  EXPECT_TRUE(SolveByLines(clues, clash).contradiction);
}

}  // namespace
}  // namespace velmaro::puzzle
