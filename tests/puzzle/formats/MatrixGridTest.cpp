// The grid of a matrix text: decoding's refusals, from any line, before the grid's own.
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "puzzle/formats/MatrixGrid.h"

namespace velmaro::puzzle {
namespace {

std::string Ones(std::size_t count) { return std::string(count, '1'); }

Grid GridOf(std::string text) {
  MatrixText matrix;
  matrix.SetText(std::move(text));
  return MatrixGrid(std::move(matrix));
}

TEST(MatrixGrid, RefusesAsDecodingDoesFirstThenAsTheGridDoes) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string wide = Ones(4100);  // decoding reads 4096 cells of every line
  const std::vector<Case> cases = {
      {"", texts::kNoMatrix},
      {"\r\n", "The matrix has no cells"},
      {"01\r\n0a\r\n", "'a' is not a valid integer value"},
      {"011\r\n01\r\n", "'\r' is not a valid integer value"},
      {"01\r\n0", "'' is not a valid integer value"},
      {"01\r\n011\r\n", "Matrix line 2 has 3 cells, the first line has 2"},
      {Ones(70000), "The matrix is too large for a puzzle: 70000 x 1 cells"},
      {wide + "\r\n" + Ones(4096) + "x111\r\n", "Matrix line 2, cell 4097 is not a digit"},
      // A later line's decoding refusal wins over the grid's refusal of an earlier line or of the size.
      {wide + "\r\n" + Ones(4098) + "\r\n" + "1a\r\n", "'a' is not a valid integer value"},
      {wide + "\r\n" + Ones(4096) + "x111\r\n" + "11\r\n", "'\r' is not a valid integer value"},
      {Ones(70000) + "\r\n1x\r\n", "'x' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      GridOf(c.text);
      ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST(MatrixGrid, TakesEveryLineWhole) {
  EXPECT_EQ(GridOf("01\r\n20"), Grid::FromRows({"01", "10"}));
  const std::string wide = Ones(4097) + "\r\n" + std::string(4096, '0') + "1\r\n";
  const Grid grid = GridOf(wide);
  ASSERT_EQ(grid.width, 4097);
  EXPECT_TRUE(grid.Filled(0, 4096));
  EXPECT_FALSE(grid.Filled(1, 4095));
  EXPECT_TRUE(grid.Filled(1, 4096));
}

}  // namespace
}  // namespace velmaro::puzzle
