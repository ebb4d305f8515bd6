#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>

#include "core/Errors.h"
#include "puzzle/Check.h"
#include "puzzle/SatSearch.h"
#include "puzzle/formats/PuzzleFile.h"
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

// Large random grids, which line solving leaves mostly open: another solution is found near the grid,
// without probing, and it solves the clues.
TEST(Check, LargeRandomGridsFindAnotherSolutionNearTheirGrid) {
  struct Case {
    int width, height;
    double fill;
  };
  for (const Case c : {Case{200, 200, 0.5}, Case{200, 200, 0.6}, Case{130, 90, 0.5}}) {
    std::mt19937 rng(static_cast<unsigned>(c.width + c.height));
    std::bernoulli_distribution filled(c.fill);
    Grid grid(c.width, c.height);
    for (auto& cell : grid.cells) cell = filled(rng);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.fill);
    const CheckResult result = Check(grid);
    ASSERT_EQ(result.verdict, Verdict::kSeveral);
    EXPECT_EQ(result.solution, grid);
    ExpectConsistent(CluesOf(grid), result);
    EXPECT_EQ(result.difficulty.probes, 0);
  }
}

// The runs of the low `length` bits of `bits`, lowest bit first.
Runs BitRuns(unsigned bits, int length) {
  Runs runs;
  int run = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && (bits >> i & 1)) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

// Counts the grids that fit the clues, stopping at `limit`, by trying every filling of each row that
// fits its clue and comparing the columns once all rows are set: no line logic, nothing shared with
// Check. Small grids only (a row is the bits of an unsigned).
int CountSolutions(const Clues& clues, int limit) {
  std::vector<std::vector<unsigned>> rowFillings(static_cast<std::size_t>(clues.height));
  for (int r = 0; r < clues.height; ++r)
    for (unsigned bits = 0; bits < (1u << clues.width); ++bits)
      if (BitRuns(bits, clues.width) == clues.rows[static_cast<std::size_t>(r)])
        rowFillings[static_cast<std::size_t>(r)].push_back(bits);
  std::vector<unsigned> rows(static_cast<std::size_t>(clues.height));
  int found = 0;
  auto place = [&](auto& self, int r) -> void {
    if (found >= limit) return;
    if (r == clues.height) {
      for (int c = 0; c < clues.width; ++c) {
        unsigned column = 0;
        for (int y = 0; y < clues.height; ++y) column |= (rows[static_cast<std::size_t>(y)] >> c & 1) << y;
        if (BitRuns(column, clues.height) != clues.columns[static_cast<std::size_t>(c)]) return;
      }
      ++found;
      return;
    }
    for (unsigned bits : rowFillings[static_cast<std::size_t>(r)]) {
      rows[static_cast<std::size_t>(r)] = bits;
      self(self, r + 1);
    }
  };
  place(place, 0);
  return found;
}

// Check's verdict against the count of solutions, over every grid up to 4 x 4 and random grids up to
// 5 x 5 at several densities.
TEST(Check, VerdictsAgreeWithCountingEverySolution) {
  std::vector<Grid> grids;
  for (int w = 1; w <= 4; ++w)
    for (int h = 1; h <= 4; ++h)
      for (unsigned bits = 0; bits < (1u << (w * h)); ++bits) {
        Grid grid(w, h);
        for (int i = 0; i < w * h; ++i) grid.cells[static_cast<std::size_t>(i)] = bits >> i & 1;
        grids.push_back(grid);
      }
  std::mt19937 rng(11);
  for (int w = 2; w <= 5; ++w)
    for (int h = 5 - (w == 5); h <= 5; ++h)
      for (const double fill : {0.3, 0.5, 0.7})
        for (int t = 0; t < 300; ++t) {
          std::bernoulli_distribution filled(fill);
          Grid grid(w, h);
          for (auto& cell : grid.cells) cell = filled(rng);
          grids.push_back(grid);
        }
  int several = 0, needsSearch = 0;
  for (const Grid& grid : grids) {
    const Clues clues = CluesOf(grid);
    const int count = CountSolutions(clues, 2);
    const CheckResult result = Check(clues);
    SCOPED_TRACE(testing::PrintToString(grid.Rows()));
    ASSERT_GE(count, 1);
    if (count == 1) {
      ASSERT_TRUE(IsUnique(result.verdict));
      EXPECT_EQ(result.solution, grid);
    } else {
      ASSERT_EQ(result.verdict, Verdict::kSeveral);
      ++several;
    }
    needsSearch += result.verdict == Verdict::kUniqueNeedsSearch;
  }
  EXPECT_GT(several, 100);
  EXPECT_GT(needsSearch, 0);
}

// Clues made up line by line, most of which no grid fits: "no solution" exactly when none exists.
TEST(Check, NoSolutionAgreesWithCountingEverySolution) {
  std::mt19937 rng(12);
  int none = 0, some = 0;
  for (int t = 0; t < 3000; ++t) {
    const int w = 2 + static_cast<int>(rng() % 4), h = 2 + static_cast<int>(rng() % 4);
    Clues clues{w, h, {}, {}};
    for (int r = 0; r < h; ++r) clues.rows.push_back(BitRuns(rng() % (1u << w), w));
    for (int c = 0; c < w; ++c) clues.columns.push_back(BitRuns(rng() % (1u << h), h));
    const int count = CountSolutions(clues, 2);
    SCOPED_TRACE(FormatCluesText(clues));
    Verdict verdict;
    try {
      verdict = Check(clues).verdict;
    } catch (const Error&) {
      // Rows and columns that fill different numbers of cells are refused before the check.
      ASSERT_EQ(count, 0);
      continue;
    }
    if (count == 0) {
      ASSERT_EQ(verdict, Verdict::kNoSolution);
      ++none;
    } else {
      if (count == 1) {
        ASSERT_TRUE(IsUnique(verdict));
      } else {
        ASSERT_EQ(verdict, Verdict::kSeveral);
      }
      ++some;
    }
  }
  EXPECT_GT(none, 20);
  EXPECT_GT(some, 20);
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

// The search over a whole grid that line solving leaves open is refused before the solver allocates for
// it; a search near a known solution takes variables for its open cells only, whatever the grid's size.
TEST(Check, TheSearchsMemoryIsBounded) {
  std::mt19937 rng(5);
  Grid grid(2400, 1000);
  for (auto& c : grid.cells) c = rng() % 2;
  const Clues clues = CluesOf(grid);
  const Deadline deadline(std::chrono::seconds(10));
  Counters counters;
  LineSolver lineSolver;
  const States open(grid.cells.size(), kUnknown);
  SatSearch whole(clues, deadline, counters);
  EXPECT_EQ(whole.Encode(open, lineSolver, SatSearch::Goal::kAny), SatSearch::Status::kTooLarge);

  // The known grid with one row of 24 cells opened: found again, or another, at once.
  States near(grid.cells.size());
  for (std::size_t i = 0; i < near.size(); ++i) near[i] = grid.cells[i] ? kFilled : kEmpty;
  for (int x = 100; x < 124; ++x) near[static_cast<std::size_t>(500) * grid.width + x] = kUnknown;
  SatSearch window(clues, deadline, counters);
  ASSERT_EQ(window.Encode(near, lineSolver, SatSearch::Goal::kAnother), SatSearch::Status::kFound);
  States solution;
  ASSERT_EQ(window.Solve(solution), SatSearch::Status::kFound);
  Grid found(grid.width, grid.height);
  for (std::size_t i = 0; i < solution.size(); ++i) found.cells[i] = solution[i] == kFilled;
  EXPECT_TRUE(Satisfies(found, clues));
}

// A cancel ends a check as its own clock would, wherever it runs: on a hard puzzle from another thread,
// and on the givens too.
TEST(Check, ACancelEndsTheCheckUndecided) {
  const Clues hard = ReadMathProgClues("/usr/share/doc/glpk-utils/examples/pbn/9dom.dat");
  const std::atomic<bool> set{true};
  CheckOptions options{std::chrono::seconds(600), true, std::chrono::seconds(600)};
  options.cancel = &set;
  const CheckResult result = Check(hard, options);
  EXPECT_EQ(result.verdict, Verdict::kUndecided);
  EXPECT_EQ(result.undecidedReason, UndecidedReason::kCancelled);
  EXPECT_FALSE(result.givensFound);
  EXPECT_EQ(VerdictLine(result), "undecided: cancelled");

  std::atomic<bool> later{false};
  options.cancel = &later;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    later = true;
  });
  const CheckResult ended = Check(hard, options);
  canceller.join();
  // It may have ended on its own first; if not, it ended for the cancel, well before its 600 s.
  if (ended.verdict == Verdict::kUndecided) {
    EXPECT_EQ(ended.undecidedReason, UndecidedReason::kCancelled);
  }
  EXPECT_LT(ended.elapsed, std::chrono::seconds(600));
}

// The givens never take the verdict's time: out of their own time they say so and the verdict stands;
// and a verdict out of time still leaves givens that lead to a known goal.
TEST(Check, GivensHaveTheirOwnTime) {
  const Grid grid = Grid::FromRows({"10", "01"});
  for (const Grid* goal : {&grid, static_cast<const Grid*>(nullptr)}) {
    SCOPED_TRACE(goal ? "with the grid" : "clues only");
    const CheckResult result =
        Check(CluesOf(grid), {std::chrono::seconds(60), true, std::chrono::seconds(0)}, goal);
    EXPECT_EQ(result.verdict, Verdict::kSeveral);
    EXPECT_FALSE(result.givensFound);
    EXPECT_TRUE(result.givensTimedOut);
    EXPECT_TRUE(result.givens.empty());
    const std::string report = FormatCheckReport(result, true);
    EXPECT_EQ(report.substr(0, report.find('\n')), "several solutions");
    EXPECT_NE(report.find("\ngivens: not found within their timeout\n"), std::string::npos) << report;
  }

  const Clues hard = ReadMathProgClues("/usr/share/doc/glpk-utils/examples/pbn/9dom.dat");
  const Grid solution = Check(hard, {std::chrono::seconds(60)}).solution;
  const CheckResult late = Check(solution, {std::chrono::seconds(0), true, std::chrono::seconds(60)});
  EXPECT_EQ(late.verdict, Verdict::kUndecided);
  EXPECT_FALSE(late.givensTimedOut);
  ExpectGivensWork(hard, late);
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
