// Solving a puzzle as a player: the clue numbers line logic says are done, the check against the maker's
// grid, hints held against the line solver, strokes with undo and redo, and what counts as solved.
#include <gtest/gtest.h>

#include <string>

#include "puzzle/LineSolver.h"
#include "ui/puzzle_window/SolveModel.h"

namespace velmaro::test {
namespace {

using ui::SolveModel;

// "#" filled, "." marked empty, "?" open.
void Play(SolveModel& model, int row, const std::string& cells) {
  for (int x = 0; x < static_cast<int>(cells.size()); ++x) {
    const std::uint8_t value = cells[x] == '#'   ? SolveModel::kFilled
                               : cells[x] == '.' ? SolveModel::kEmpty
                                                 : SolveModel::kOpen;
    if (model.Cell(row, x) == value) continue;
    model.BeginStroke(row, x, value == SolveModel::kOpen ? model.Cell(row, x) : value);
    model.Paint(row, x);
    model.EndStroke();
  }
}

TEST(SolveModelTest, ACluesNumberIsDoneWhereLineLogicPlacesItOnFilledCells) {
  struct Case {
    std::string cells;
    std::vector<bool> done;  // of the row's clue "2 1"
  };
  const Case cases[] = {
      {"?????", {false, false}}, {"##???", {true, false}},  // the 2 can only be here; the 1 may be at 3 or 4
      {"?##??", {true, false}},                             // the 1 must be at 4, but is not filled
      {"##.#.", {true, true}},   {"##?#?", {true, true}},   // nothing else fits
      {"###??", {false, false}},                            // no placement: nothing is done
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    SolveModel model(puzzle::Grid::FromRows({"11010"}));
    Play(model, 0, c.cells);
    EXPECT_EQ(model.RowDone(0), c.done);
  }
  SolveModel model(puzzle::Grid::FromRows({"11010"}));
  EXPECT_EQ(model.ColumnDone(2), std::vector<bool>{true})
      << "an empty column's 0 holds while nothing is filled";
  Play(model, 0, "??#??");
  EXPECT_EQ(model.ColumnDone(2), std::vector<bool>{false});
}

TEST(SolveModelTest, TheCheckNamesTheCellsAgainstTheMakersGridAndAnySolutionSolves) {
  // Two solutions: the maker's and its mirror.
  SolveModel model(puzzle::Grid::FromRows({"01", "10"}));
  EXPECT_FALSE(model.Solved());
  Play(model, 0, "#.");
  EXPECT_EQ(model.WrongCells(), (std::vector<int>{0, 1}));
  Play(model, 1, "?#");
  EXPECT_TRUE(model.Solved()) << "the clues hold, whichever solution";
  EXPECT_EQ(model.WrongCells(), (std::vector<int>{0, 1, 3}));
  model.Undo();
  EXPECT_FALSE(model.Solved());
}

TEST(SolveModelTest, HintsAreStepsOfTheLineSolverAndEndInTheSolution) {
  const puzzle::Grid grid = puzzle::Grid::FromRows({"01110", "11011", "10001", "11011", "01110", "00100"});
  SolveModel model(grid);
  puzzle::LineSolver solver;
  int hints = 0;
  while (const auto hint = model.FindHint()) {
    ASSERT_FALSE(hint->contradiction);
    ASSERT_FALSE(hint->cells.empty());
    // The same cells as the line solver settles on that line, from the player's cells.
    const int length = hint->isRow ? model.Width() : model.Height();
    std::vector<std::uint8_t> line(length);
    auto at = [&](int i) {
      return hint->isRow ? hint->line * model.Width() + i : i * model.Width() + hint->line;
    };
    for (int i = 0; i < length; ++i) line[i] = model.Cell(at(i) / model.Width(), at(i) % model.Width());
    const puzzle::Runs& runs =
        hint->isRow ? model.Clues().rows[hint->line] : model.Clues().columns[hint->line];
    ASSERT_TRUE(solver.Solve(runs, line));
    std::vector<std::pair<int, std::uint8_t>> expected;
    for (int i = 0; i < length; ++i) {
      const int cell = at(i);
      if (model.Cell(cell / model.Width(), cell % model.Width()) == SolveModel::kOpen &&
          line[i] != SolveModel::kOpen)
        expected.emplace_back(cell, line[i]);
    }
    EXPECT_EQ(hint->cells, expected);
    model.ApplyHint(*hint);
    ASSERT_LT(++hints, 100);
  }
  EXPECT_TRUE(model.Solved());
  EXPECT_TRUE(model.WrongCells().empty());
  // A wrong cell makes its line contradict its clue: the hint says so.
  SolveModel wrong(grid);
  Play(wrong, 5, "#####");
  const auto hint = wrong.FindHint();
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->contradiction);
  EXPECT_TRUE(hint->isRow);
  EXPECT_EQ(hint->line, 5);
}

TEST(SolveModelTest, AStrokeIsOneMoveAndASecondClickClears) {
  SolveModel model(puzzle::Grid::FromRows({"0000", "0000"}));
  model.BeginStroke(0, 0, SolveModel::kFilled);
  for (int x = 0; x < 4; ++x) model.Paint(0, x);
  model.EndStroke();
  model.BeginStroke(1, 1, SolveModel::kEmpty);
  model.Paint(1, 1);
  model.EndStroke();
  model.BeginStroke(0, 2, SolveModel::kFilled);  // on a filled cell: the stroke clears
  model.Paint(0, 2);
  model.Paint(0, 3);
  model.EndStroke();
  auto row = [&](int y) {
    std::string s;
    for (int x = 0; x < 4; ++x)
      s += model.Cell(y, x) == SolveModel::kFilled ? '#' : model.Cell(y, x) == SolveModel::kEmpty ? '.' : '?';
    return s;
  };
  EXPECT_EQ(row(0) + row(1), "##???.??");
  model.Undo();
  EXPECT_EQ(row(0) + row(1), "####?.??");
  model.Undo();
  model.Undo();
  EXPECT_EQ(row(0) + row(1), "????????");
  EXPECT_FALSE(model.CanUndo());
  model.Redo();
  EXPECT_EQ(row(0) + row(1), "####????");
}

}  // namespace
}  // namespace velmaro::test
