// The model under the puzzle window: edits, undo and redo, clues that follow them, and the matrix text
// that "Применить" writes.
#include <gtest/gtest.h>

#include "puzzle/formats/MatrixGrid.h"
#include "ui/puzzle_window/PuzzleModel.h"

namespace velmaro::ui {
namespace {

using puzzle::Given;
using puzzle::Grid;
using puzzle::Runs;

Grid Rows(const std::vector<std::string>& rows) { return Grid::FromRows(rows); }

void Stroke(PuzzleModel& model, bool fill, const std::vector<std::pair<int, int>>& cells) {
  model.BeginStroke(fill);
  for (const auto& [row, column] : cells) model.Paint(row, column);
  model.EndStroke();
}

TEST(PuzzleModelTest, StrokesUndoAndRedoAsWholeEditsWithoutLimit) {
  PuzzleModel model(Rows({"000", "011"}));
  EXPECT_FALSE(model.CanUndo());
  Stroke(model, true, {{0, 0}, {0, 1}, {0, 1}, {0, 2}});
  Stroke(model, false, {{1, 1}, {1, 0}});  // (1, 0) is empty already
  EXPECT_EQ(model.MatrixText(), "111\r\n001\r\n");
  EXPECT_TRUE(model.Modified());

  model.Undo();
  EXPECT_EQ(model.MatrixText(), "111\r\n011\r\n");
  model.Undo();
  EXPECT_EQ(model.MatrixText(), "000\r\n011\r\n");
  EXPECT_FALSE(model.CanUndo());
  EXPECT_FALSE(model.Modified()) << "back where the window opened";
  model.Redo();
  model.Redo();
  EXPECT_EQ(model.MatrixText(), "111\r\n001\r\n");
  EXPECT_FALSE(model.CanRedo());

  // A stroke that changes nothing is no edit; a new edit after an undo drops what was undone.
  Stroke(model, true, {{0, 0}});
  model.Undo();
  EXPECT_EQ(model.MatrixText(), "111\r\n011\r\n");
  Stroke(model, true, {{1, 0}});
  EXPECT_FALSE(model.CanRedo());
  EXPECT_EQ(model.MatrixText(), "111\r\n111\r\n");

  // Far more edits than any fixed history would keep all come back.
  for (int i = 0; i < 3000; ++i) Stroke(model, i % 2 == 0 ? false : true, {{0, 0}});
  for (int i = 0; i < 3000; ++i) model.Undo();
  EXPECT_EQ(model.MatrixText(), "111\r\n111\r\n");
}

TEST(PuzzleModelTest, AppliedStateIsWhatUndoAndRedoCompareWith) {
  PuzzleModel model(Rows({"01"}));
  Stroke(model, true, {{0, 0}});
  model.MarkApplied();
  EXPECT_FALSE(model.Modified());
  model.Undo();
  EXPECT_TRUE(model.Modified()) << "the matrix holds the applied grid, not this one";
  model.Redo();
  EXPECT_FALSE(model.Modified());
  // Coming back to the same cells by another edit is still another state than the one applied.
  Stroke(model, false, {{0, 0}});
  Stroke(model, true, {{0, 0}});
  EXPECT_EQ(model.MatrixText(), "11\r\n");
  EXPECT_TRUE(model.Modified());
}

TEST(PuzzleModelTest, CluesAndTheirMarginsFollowEveryEdit) {
  PuzzleModel model(Rows({"10101", "00000", "11011"}));
  EXPECT_EQ(model.RowRuns(0), (Runs{1, 1, 1}));
  EXPECT_EQ(model.RowRuns(1), Runs{});
  EXPECT_EQ(model.ColumnRuns(0), (Runs{1, 1}));
  EXPECT_EQ(model.MostRowRuns(), 3);
  EXPECT_EQ(model.MostColumnRuns(), 2);

  Stroke(model, true, {{0, 1}, {0, 3}});  // row 0 becomes one run of 5
  EXPECT_EQ(model.RowRuns(0), Runs{5});
  EXPECT_EQ(model.ColumnRuns(1), (Runs{1, 1}));
  EXPECT_EQ(model.MostRowRuns(), 2) << "the longest clue shrank";
  Stroke(model, true, {{1, 0}});
  EXPECT_EQ(model.ColumnRuns(0), Runs{3});
  EXPECT_EQ(model.MostColumnRuns(), 2);
  model.Undo();
  model.Undo();
  EXPECT_EQ(model.RowRuns(0), (Runs{1, 1, 1}));
  EXPECT_EQ(model.MostRowRuns(), 3);
  EXPECT_EQ(puzzle::CluesOf(model.Grid()), puzzle::CluesOf(Rows({"10101", "00000", "11011"})));
}

TEST(PuzzleModelTest, FixesAndNewGridsAreOneEditEach) {
  PuzzleModel model(Rows({"00", "00"}));
  EXPECT_TRUE(model.SetCells({Given{0, 0, true}, Given{1, 1, true}, Given{0, 1, false}}));
  EXPECT_EQ(model.MatrixText(), "10\r\n01\r\n");
  EXPECT_FALSE(model.SetCells({Given{0, 0, true}})) << "nothing changes";
  model.ReplaceGrid(Rows({"111"}));
  EXPECT_EQ(model.Width(), 3);
  EXPECT_EQ(model.MatrixText(), "111\r\n");
  model.Undo();
  EXPECT_EQ(model.MatrixText(), "10\r\n01\r\n");
  model.Undo();
  EXPECT_EQ(model.MatrixText(), "00\r\n00\r\n");
  model.Redo();
  model.Redo();
  EXPECT_EQ(model.Height(), 1);
}

TEST(PuzzleModelTest, MarksBelongToTheGridTheyWereFoundFor) {
  PuzzleModel model(Rows({"10", "01"}));
  const std::uint64_t checked = model.Version();
  model.BeginStroke(true);
  model.Paint(0, 1);
  EXPECT_FALSE(model.SetVerdictMarks(checked, {0, 1, 2, 3}, {})) << "found for the grid before the edit";
  const std::uint64_t now = model.Version();
  EXPECT_TRUE(model.SetVerdictMarks(now, {0, 3}, {1}));
  EXPECT_TRUE(model.SetGivens(now, {Given{1, 0, false}}));
  EXPECT_EQ(model.Marks(0, 0), kMarkAmbiguous);
  EXPECT_EQ(model.Marks(0, 1), kMarkOpen);
  EXPECT_EQ(model.Marks(1, 0), kMarkGiven);
  EXPECT_EQ(model.Givens().size(), 1u);
  model.Paint(1, 0);  // the same stroke goes on: the marks and givens are gone with the grid they held for
  model.EndStroke();
  EXPECT_FALSE(model.HasMarks());
  EXPECT_EQ(model.Marks(0, 0), 0);
  EXPECT_TRUE(model.Givens().empty());
}

TEST(PuzzleModelTest, ApplyTextReadsBackAsTheSameGrid) {
  const Grid grid = Rows({"1011", "0000", "1111"});
  PuzzleModel model(grid);
  MatrixText text;
  text.SetText(model.MatrixText());
  EXPECT_EQ(puzzle::MatrixGrid(text), grid);
}

}  // namespace
}  // namespace velmaro::ui
