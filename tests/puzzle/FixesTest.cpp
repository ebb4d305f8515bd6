/*
 * Compares FindFixes with an exhaustive search on small grids. BruteFixes flips each cell and each
 * pair of cells and asks BruteLineSolvable about the outcome; the fixes found must be the same
 * sets, in order of size and distance. A second test covers the limit on results, cancelling and
 * the printed text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "puzzle/Fixes.h"
#include "puzzle/formats/MatrixGrid.h"
#include "tests/puzzle/BruteForce.h"
#include "tests/puzzle/PuzzleFiles.h"
#include "tests/support/TestSupport.h"

namespace velmaro::puzzle {
namespace {

using CellSet = std::set<std::pair<int, int>>;

// Every minimal set of one or two changed cells after which the grid is line-solvable.
std::set<CellSet> BruteFixes(const Grid& grid) {
  std::set<CellSet> fixes;
  const int n = static_cast<int>(grid.cells.size());
  std::vector<bool> single(static_cast<std::size_t>(n), false);
  auto works = [&](std::initializer_list<int> cells) {
    Grid changed = grid;
    // Cells hold 0 or 1, so the XOR turns a filled cell empty and an empty one filled.
    for (const int c : cells) changed.cells[c] ^= 1;
    return BruteLineSolvable(changed);
  };
  auto place = [&](int c) { return std::pair(c / grid.width, c % grid.width); };
  for (int a = 0; a < n; ++a) {
    if (works({a})) {
      single[a] = true;
      fixes.insert({place(a)});
    }
  }
  // The pairs need a loop of their own: b runs ahead of a, so single must be settled for all cells
  // first. A pair with a cell that works alone is not minimal and is left out.
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      if (!single[a] && !single[b] && works({a, b})) fixes.insert({place(a), place(b)});
  return fixes;
}

TEST(FixesTest, FindsExactlyTheMinimalFixesOfSmallGrids) {
  int several = 0, needsSearch = 0, withPairs = 0;
  // Random grids, and a sample whose one solution needs search.
  std::vector<Grid> grids = {test::ReadMatrixGrid(test::TestData("puzzles/tiny-tatham-4x4.txt"))};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    const int width = 3 + static_cast<int>(seed % 4);
    const int height = 3 + static_cast<int>(seed / 4 % 3);
    grids.push_back(Random(width, height, seed % 2 ? 0.5 : 0.6, seed));
  }
  for (unsigned seed = 0; seed < grids.size(); ++seed) {
    const Grid& grid = grids[seed];
    FixOptions options;
    // High enough to cut nothing off: the largest grid here, 6 x 5, has 30 single cells and 435
    // pairs, 465 candidates in all.
    options.max = 1000;
    options.threads = 1 + seed % 3;  // the answer is the same on any number of threads
    const FixSearch search = FindFixes(grid, options);
    ASSERT_TRUE(search.complete);
    if (BruteLineSolvable(grid)) {
      EXPECT_EQ(search.verdict, Verdict::kUniqueLineSolvable);
      EXPECT_TRUE(search.fixes.empty());
      continue;
    }
    several += search.verdict == Verdict::kSeveral;
    needsSearch += search.verdict == Verdict::kUniqueNeedsSearch;
    std::set<CellSet> found;
    for (const Fix& fix : search.fixes) {
      CellSet cells;
      for (const Given& g : fix.cells) {
        EXPECT_NE(g.filled, grid.Filled(g.row, g.column)) << "a fix changes its cells";
        cells.emplace(g.row, g.column);
      }
      found.insert(cells);
    }
    const std::set<CellSet> expected = BruteFixes(grid);
    withPairs +=
        std::any_of(expected.begin(), expected.end(), [](const CellSet& s) { return s.size() == 2; });
    EXPECT_EQ(found, expected) << "seed " << seed << "\n" << FormatFixes(search);
    EXPECT_TRUE(std::is_sorted(search.fixes.begin(), search.fixes.end(), [](const Fix& a, const Fix& b) {
      return std::pair(a.cells.size(), a.distance) < std::pair(b.cells.size(), b.distance);
    })) << "fewest cells first, then nearest to where it goes wrong";
  }
  // The grids cover what the search treats apart.
  EXPECT_GT(several, 5);
  EXPECT_GT(needsSearch, 0);
  EXPECT_GT(withPairs, 3);
}

TEST(FixesTest, KeepsTheBestAndSaysWhenItDidNotEnd) {
  // The sample with two solutions: each of its four cells alone fixes it.
  const Grid grid = Grid::FromRows({"01", "10"});
  FixOptions options;
  // Two of the four possible fixes are kept. Cell 1,1 is empty in the grid, so its fix prints the
  // new value 1; cell 1,2 is filled and prints 0.
  options.max = 2;
  FixSearch search = FindFixes(grid, options);
  EXPECT_EQ(search.verdict, Verdict::kSeveral);
  ASSERT_EQ(search.fixes.size(), 2u);
  EXPECT_EQ(FormatFixes(search), "fixes: 2 (row, column, value; counted from 1)\n1 1 1\n1 2 0\n");

  // Set before the search starts, so the outcome does not depend on timing.
  const std::atomic<bool> cancelled{true};
  options.cancel = &cancelled;
  search = FindFixes(Random(12, 12, 0.5, 7), options);
  EXPECT_FALSE(search.complete);
  EXPECT_EQ(search.stopped, UndecidedReason::kCancelled);
  EXPECT_EQ(FormatFixes(search), "fixes: the search did not end within the timeout\n");

  // Row 1 and column 1 are full and the other clues are 1, so line logic settles every cell and
  // there is nothing to fix.
  EXPECT_EQ(FormatFixes(FindFixes(Grid::FromRows({"11", "10"}))), "fixes: none needed\n");
}

}  // namespace
}  // namespace velmaro::puzzle
