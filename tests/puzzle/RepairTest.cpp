#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>

#include "core/Errors.h"
#include "files/PictureFiles.h"
#include "puzzle/Fixes.h"
#include "puzzle/Repair.h"
#include "puzzle/formats/MatrixGrid.h"
#include "puzzle/formats/PuzzleFile.h"
#include "tests/puzzle/BruteForce.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::puzzle {
namespace {

std::vector<std::pair<int, int>> Places(const std::vector<Given>& cells) { return CellsOf(cells); }

// What every result must hold, good or not: the changes are exactly the cells that differ, the steps
// lead from the input to the result, and the verdict is the result's own.
void ExpectConsistent(const Grid& input, const RepairResult& result, const RepairOptions& options) {
  EXPECT_EQ(Places(result.changes), DifferingCells(input, result.grid));
  for (const Given& cell : result.changes) EXPECT_EQ(cell.filled, result.grid.Filled(cell.row, cell.column));
  EXPECT_LE(static_cast<int>(result.changes.size()), options.maxChanges);
  Grid stepped = input;
  for (const RepairStep& step : result.steps)
    for (const Given& cell : step.cells) stepped.Set(cell.row, cell.column, cell.filled);
  EXPECT_EQ(stepped, result.grid);
  EXPECT_EQ(result.verdict, Check(result.grid).verdict);
  EXPECT_FALSE(result.openAlong.empty());
}

TEST(RepairTest, MakesSmallGridsGoodAsTheBruteForceOracleSeesIt) {
  int repaired = 0, alreadyGood = 0, withOneCell = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    const int width = 3 + static_cast<int>(seed % 4);
    const int height = 3 + static_cast<int>(seed / 4 % 3);
    const Grid grid = Random(width, height, seed % 2 ? 0.5 : 0.6, seed);
    RepairOptions options;
    options.threads = 1 + seed % 3;  // the choice is the same on any number of threads
    const RepairResult result = Repair(grid, {}, options);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectConsistent(grid, result, options);
    ASSERT_TRUE(result.Good());
    EXPECT_TRUE(BruteLineSolvable(result.grid));
    EXPECT_EQ(result.openAlong.front(), BruteOpenCells(grid));
    EXPECT_EQ(result.openAlong.back(), 0);
    if (!result.steps.empty()) {
      EXPECT_EQ(result.steps.back().openAfter, 0);
    }
    if (BruteLineSolvable(grid)) {
      ++alreadyGood;
      EXPECT_TRUE(result.changes.empty());
      continue;
    }
    ++repaired;
    // Where one cell is enough, one cell is what the repair changes.
    bool single = false;
    for (std::size_t cell = 0; cell < grid.cells.size() && !single; ++cell) {
      Grid changed = grid;
      changed.cells[cell] ^= 1;
      single = BruteLineSolvable(changed);
    }
    if (single) {
      ++withOneCell;
      EXPECT_EQ(result.changes.size(), 1u);
    }
    // No change may be taken back while the grid stays good: each one is needed.
    for (const Given& cell : result.changes) {
      Grid without = result.grid;
      without.Set(cell.row, cell.column, !cell.filled);
      EXPECT_FALSE(BruteLineSolvable(without))
          << "an unnecessary change at " << cell.row << "," << cell.column;
    }
  }
  EXPECT_GT(repaired, 30);
  EXPECT_GT(alreadyGood, 5);
  EXPECT_GT(withOneCell, 10);
}

TEST(RepairTest, ScatteredDotsTakeNoMoreCellsThanTheFewestThatDo) {
  // Dots scattered as a photo's noise at the threshold leaves them. Steps chosen each for the open cells
  // it takes away need four or five cells here; three are enough, and no one or two cells are.
  for (const auto& [size, seed] : {std::pair{9, 20u}, {9, 41u}, {10, 17u}}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Grid grid = Random(size, size, 0.3, seed);
    const FixSearch fixes = FindFixes(grid);
    ASSERT_TRUE(fixes.complete);
    ASSERT_TRUE(fixes.fixes.empty());
    RepairOptions one;
    one.threads = 1;
    const RepairResult result = Repair(grid, {}, one);
    ExpectConsistent(grid, result, one);
    ASSERT_TRUE(result.Good());
    EXPECT_TRUE(BruteLineSolvable(result.grid));
    EXPECT_EQ(result.changes.size(), 3u);
    EXPECT_EQ(result.steps.back().openAfter, 0);
    RepairOptions four;
    four.threads = 4;
    EXPECT_EQ(Repair(grid, {}, four).grid, result.grid) << "the same on any number of threads";
  }
}

TEST(RepairTest, TheGreyNearestTheThresholdIsTheCellThatChanges) {
  // Two solutions; each of the four cells alone makes the grid good.
  const Grid grid = Grid::FromRows({"01", "10"});
  struct Case {
    std::vector<std::uint8_t> greys;
    std::pair<int, int> changed;
  };
  const Case cases[] = {
      {{}, {0, 0}},                  // all cost the same: the first cell
      {{250, 20, 10, 130}, {1, 1}},  // 130 sits next to 127
      {{0, 100, 255, 0}, {0, 1}},    // 100 is the nearest
  };
  for (const Case& c : cases) {
    const RepairResult result = Repair(grid, {c.greys, 127});
    ASSERT_TRUE(result.Good());
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(Places(result.changes).front(), c.changed);
    EXPECT_EQ(result.cost,
              c.greys.empty() ? 1 : std::abs(c.greys[c.changed.first * 2 + c.changed.second] - 127));
  }
  const std::vector<std::uint8_t> three(3, 0);
  EXPECT_THROW(Repair(grid, {three, 127}), Error);
}

TEST(RepairTest, StopsAtItsLimitsWithTheBestGridReached) {
  const Grid grid = Random(20, 20, 0.5, 11);
  ASSERT_GT(OpenCells(grid), 0);

  RepairOptions none;
  none.maxChanges = 0;
  RepairResult result = Repair(grid, {}, none);
  EXPECT_EQ(result.stop, RepairStop::kMaxChanges);
  EXPECT_TRUE(result.changes.empty());
  EXPECT_EQ(result.verdict, Verdict::kSeveral);

  RepairOptions two;
  two.maxChanges = 2;
  std::vector<RepairProgress> told;
  result = Repair(grid, {}, two, [&](const RepairProgress& p) { told.push_back(p); });
  ExpectConsistent(grid, result, two);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().changes, 0);
  EXPECT_EQ(told.front().open, OpenCells(grid));
  for (std::size_t i = 1; i < told.size(); ++i)
    EXPECT_LT(told[i].open, told[i - 1].open) << "every step helps";
  EXPECT_EQ(told.back().open, OpenCells(result.grid));

  const std::atomic<bool> cancelled{true};
  RepairOptions cancel;
  cancel.cancel = &cancelled;
  result = Repair(grid, {}, cancel);
  EXPECT_EQ(result.stop, RepairStop::kCancelled);
  EXPECT_EQ(result.grid, grid);
  EXPECT_EQ(result.verdict, Verdict::kUndecided);
}

TEST(RepairTest, PhotoGridsAreRepairedInAFewCellsNearTheThreshold) {
  for (const char* name : {"photo-a-30", "photo-b-30", "photo-a-50", "photo-b-50", "kart-50"}) {
    SCOPED_TRACE(name);
    const Bitmap picture = OpenPictureByContent(test::TestData(std::string("photos/") + name + ".bmp"), 1);
    const Grid grid = PictureGrids(picture)(127);
    const std::vector<std::uint8_t> greys = PictureGreys(picture);
    ASSERT_NE(Check(grid).verdict, Verdict::kUniqueLineSolvable);
    const RepairResult result = Repair(grid, {greys, 127});
    ExpectConsistent(grid, result, {});
    EXPECT_TRUE(result.Good());
    EXPECT_LE(result.changes.size(), 10u);
    EXPECT_LE(result.MeanCost(), 32.0);
  }
}

// Pattern's solver (sgt-puzzles) finishes a game ID by line logic or says "solve error"; its generating
// mode with --test-solve takes a given ID and answers by its exit status.
struct PatternAnswer {
  int status = -1;
  std::string output;
};
PatternAnswer AskPattern(const char* pattern, const Grid& grid) {
  std::string id = WriteSgt({CluesOf(grid), std::nullopt, {}});
  while (!id.empty() && id.back() == '\n') id.pop_back();
  const std::string command = std::string(pattern) + " --generate 1 --test-solve '" + id + "' 2>&1";
  PatternAnswer answer;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return answer;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) answer.output += buffer;
  const int status = pclose(pipe);
  answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return answer;
}

// An outside judge of the repaired photo grids. It must also refuse each grid before its repair, or its
// approval would prove nothing.
TEST(RepairTest, PatternsSolverFinishesTheRepairedPhotoGridsOnly) {
  const char* kPattern = "/usr/games/sgt-pattern";
  if (access(kPattern, X_OK) != 0) GTEST_SKIP() << "sgt-puzzles is not installed (scripts/setup.sh test)";
  for (const char* name : {"photo-a-30", "photo-b-30", "photo-a-50", "photo-b-50"}) {
    SCOPED_TRACE(name);
    const Bitmap picture = OpenPictureByContent(test::TestData(std::string("photos/") + name + ".bmp"), 1);
    const Grid grid = PictureGrids(picture)(127);
    const std::vector<std::uint8_t> greys = PictureGreys(picture);
    const PatternAnswer before = AskPattern(kPattern, grid);
    EXPECT_EQ(before.status, 1) << before.output;
    EXPECT_NE(before.output.find("solve error"), std::string::npos) << before.output;
    const RepairResult result = Repair(grid, {greys, 127});
    ASSERT_TRUE(result.Good());
    const PatternAnswer after = AskPattern(kPattern, result.grid);
    EXPECT_EQ(after.status, 0) << after.output;
    // It echoes the ID it was given: it judged ours, not one of its own making.
    EXPECT_EQ(after.output, WriteSgt({CluesOf(result.grid), std::nullopt, {}}));
  }
}

TEST(RepairTest, TheMapGivesEachCellsOpenCellsAsTheOracleCounts) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Grid grid = Random(3 + seed % 4, 3 + seed / 4 % 3, 0.5, seed);
    MapOptions options;
    options.threads = 1 + seed % 3;
    std::vector<int> told(grid.cells.size(), 0);
    std::vector<std::int32_t> values(grid.cells.size(), kNotScored);
    const OpenMap map = OpenCellsMap(grid, options, [&](int cell, std::int32_t open) {
      ++told[cell];
      values[cell] = open;
    });
    EXPECT_EQ(values, map.open);
    ASSERT_TRUE(map.complete);
    EXPECT_EQ(map.openNow, BruteOpenCells(grid));
    for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
      Grid changed = grid;
      changed.cells[cell] ^= 1;
      EXPECT_EQ(map.open[cell], BruteOpenCells(changed)) << "seed " << seed << " cell " << cell;
      EXPECT_EQ(told[cell], 1);
    }
  }
  // On larger grids line solving settles cells through long chains, which a change partly undoes:
  // each count must still be the changed grid's own, solved from nothing.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Grid grid = Random(12 + 3 * seed, 30 - 2 * seed, seed % 2 ? 0.5 : 0.6, seed);
    const OpenMap map = OpenCellsMap(grid);
    ASSERT_TRUE(map.complete);
    EXPECT_EQ(map.openNow, OpenCells(grid));
    for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
      Grid changed = grid;
      changed.cells[cell] ^= 1;
      EXPECT_EQ(map.open[cell], OpenCells(changed)) << "seed " << seed << " cell " << cell;
    }
  }
  const std::atomic<bool> cancelled{true};
  MapOptions cancel;
  cancel.cancel = &cancelled;
  const OpenMap map = OpenCellsMap(Random(10, 10, 0.5, 3), cancel);
  EXPECT_FALSE(map.complete);
  EXPECT_EQ(map.open.size(), 100u);
}

}  // namespace
}  // namespace velmaro::puzzle
