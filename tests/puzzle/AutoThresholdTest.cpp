#include <gtest/gtest.h>

#include <vector>

#include "puzzle/AutoThreshold.h"

namespace velmaro::puzzle {
namespace {

// A 4 x 4 grid whose cells fill at the thresholds given, 256 never.
imaging::CellGreys Cells(std::vector<std::uint16_t> fillAt, int otsu) {
  imaging::CellGreys cells;
  cells.width = cells.height = 4;
  cells.fillAt = std::move(fillAt);
  cells.mean.assign(cells.fillAt.size(), 0.0f);
  cells.otsu = otsu;
  return cells;
}

constexpr std::uint16_t N = 256;

TEST(AutoThresholdTest, NearestGoodGridToOtsus) {
  // At Otsu's 100 two diagonal cells: two solutions. From 110 an L of three cells: line-solvable. One
  // cell alone (below 100) fills too little.
  const imaging::CellGreys cells = Cells({50, 110, N, N,  //
                                          N, 100, N, N,   //
                                          N, N, N, N,     //
                                          N, N, N, N},
                                         100);
  const AutoThreshold chosen = ChooseThreshold(cells, {2});
  EXPECT_EQ(chosen.threshold, 110);
  EXPECT_TRUE(chosen.good);
  EXPECT_EQ(chosen.moved, 1);
  EXPECT_EQ(GridAt(cells, 110).Rows(), (std::vector<std::string>{"1100", "0100", "0000", "0000"}));
}

TEST(AutoThresholdTest, WithoutAGoodGrid) {
  // A diagonal pair, then a diagonal of four: both have several solutions; line solving leaves the pair's
  // 4 cells open, and all 16 of the four's.
  const imaging::CellGreys checker = Cells({90, N, N, N,   //
                                            N, 90, N, N,   //
                                            N, N, 150, N,  //
                                            N, N, N, 150},
                                           90);
  AutoThreshold chosen = ChooseThreshold(checker, {1});
  EXPECT_FALSE(chosen.good);
  EXPECT_EQ(chosen.threshold, 90);
  EXPECT_EQ(chosen.open, 4);
  // Nothing fills 10 % to 80 %: Otsu's threshold stands.
  chosen = ChooseThreshold(Cells(std::vector<std::uint16_t>(16, 0), 77));
  EXPECT_FALSE(chosen.good);
  EXPECT_EQ(chosen.threshold, 77);
}

}  // namespace
}  // namespace velmaro::puzzle
