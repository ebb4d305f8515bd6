// The grid as drawn: clue numbers that stay apart and readable at every zoom, a grid that stays under the
// pointer when its clues change, and marks large enough to see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "ui/puzzle_window/GridView.h"
#include "ui/puzzle_window/PuzzleModel.h"
#include "ui/puzzle_window/SolveModel.h"

namespace velmaro::test {
namespace {

puzzle::Grid GridOf(int width, int height, const std::function<bool(int, int)>& filled) {
  puzzle::Grid grid;
  grid.width = width;
  grid.height = height;
  grid.cells.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grid.Set(y, x, filled(y, x));
  return grid;
}

struct Shown {
  explicit Shown(puzzle::Grid grid, QSize size = {800, 600}) : model(std::move(grid)), view(model) {
    view.resize(size);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  QImage Shot() { return view.viewport()->grab().toImage(); }
  ui::PuzzleModel model;
  ui::GridView view;
};

bool Dark(QRgb pixel) { return qGray(pixel) < 160; }

TEST(GridViewTest, TwoDigitColumnCluesKeepAGapOrShowInTheBand) {
  // Every column's clue is "44"; the top row is empty.
  Shown s(GridOf(20, 45, [](int y, int) { return y > 0; }));
  for (const double cell : {9.0, 10.0, 12.0, 14.0, 18.0, 30.0}) {
    SCOPED_TRACE(cell);
    s.view.SetCellSize(cell);
    s.view.horizontalScrollBar()->setValue(0);
    s.view.verticalScrollBar()->setValue(0);
    const QImage shot = s.Shot();
    const QPoint corner =
        s.view.CellCentre(0, 0) - QPoint(static_cast<int>(cell / 2), static_cast<int>(cell / 2));
    if (s.view.CluesBeside()) {
      // Between two columns' numbers the pixels next to the cell border stay clear, all the way up.
      int inked = 0;
      for (int c = 1; c < 20; ++c) {
        const int x = s.view.CellCentre(0, c).x() - static_cast<int>(cell / 2);
        if (x >= shot.width()) break;
        for (int y = 0; y < corner.y() - 1; ++y) {
          EXPECT_FALSE(Dark(shot.pixel(x, y)) || Dark(shot.pixel(x - 1, y)))
              << "column border " << c << " at y " << y;
          for (int dx = 2; dx < cell - 2; ++dx) inked += Dark(shot.pixel(x + dx, y));
        }
      }
      EXPECT_GT(inked, 0) << "the numbers are drawn";
    } else {
      // Too small to read beside the grid: the band above it names the lines under the pointer.
      QTest::mouseMove(s.view.viewport(), s.view.CellCentre(7, 3));
      EXPECT_EQ(s.view.HoveredClues(),
                (QStringList{QStringLiteral("строка 8: 20"), QStringLiteral("столбец 4: 44")}));
      const QImage band = s.Shot().copy(0, 0, shot.width(), corner.y());
      int inked = 0;
      for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) inked += Dark(band.pixel(x, y));
      EXPECT_GT(inked, 20) << "the band shows them";
    }
  }
  s.view.SetCellSize(12);
  EXPECT_TRUE(s.view.CluesBeside()) << "two digits fit a cell of 12 pixels";
}

TEST(GridViewTest, TheCluesFollowTheCellSize) {
  Shown s(GridOf(4, 4, [](int y, int x) { return x == y; }));
  // The height of the ink of the row clues, left of the grid.
  auto digitHeight = [&](double cell) {
    s.view.SetCellSize(cell);
    s.view.horizontalScrollBar()->setValue(0);
    s.view.verticalScrollBar()->setValue(0);
    const QImage shot = s.Shot();
    const int left = s.view.CellCentre(0, 0).x() - static_cast<int>(cell / 2);
    const int rowTop = s.view.CellCentre(0, 0).y() - static_cast<int>(cell / 2);
    int top = shot.height(), bottom = -1;
    for (int y = rowTop; y < rowTop + cell; ++y)
      for (int x = 0; x < left - 1; ++x)
        if (Dark(shot.pixel(x, y))) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top + 1;
  };
  const int small = digitHeight(16), large = digitHeight(48);
  EXPECT_GE(large, 2.4 * small) << small << " and " << large << " pixels";
}

TEST(GridViewTest, TheGridStaysUnderThePointerWhenItsCluesChange) {
  Shown s(GridOf(10, 10, [](int, int) { return false; }));
  s.view.SetCellSize(20);
  s.view.horizontalScrollBar()->setValue(0);
  s.view.verticalScrollBar()->setValue(0);
  const QPoint before = s.view.CellCentre(5, 5);
  // A column of three runs and a row of three runs deepen both margins; undoing makes them shallow again.
  ASSERT_TRUE(s.model.SetCells({{0, 0, true}, {2, 0, true}, {4, 0, true}, {0, 2, true}, {0, 4, true}}));
  s.view.ModelChanged();
  EXPECT_EQ(s.view.CellCentre(5, 5), before);
  EXPECT_EQ(s.view.CellAt(before), std::make_optional(std::pair(5, 5)));
  s.model.Undo();
  s.view.ModelChanged();
  EXPECT_EQ(s.view.CellCentre(5, 5), before);
}

TEST(GridViewTest, GivensAreLargeEnoughToSeeOnSmallCells) {
  Shown s(GridOf(30, 30, [](int, int) { return false; }));
  ASSERT_TRUE(s.model.SetGivens(s.model.Version(), {{3, 3, true}}));
  s.view.SetCellSize(7.6);
  const QImage shot = s.Shot();
  const QPoint centre = s.view.CellCentre(3, 3);
  int green = 0;
  for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
    for (int x = centre.x() - 4; x <= centre.x() + 4; ++x) {
      const QColor c = shot.pixelColor(x, y);
      green += c.green() > 100 && c.red() < 100 && c.blue() < 120;
    }
  EXPECT_GE(green, 12) << "a dot of some 4 pixels across";
}

// The regions each paint event covers.
class PaintRegions : public QObject {
 public:
  QRegion last;
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      last = static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    return false;
  }
};

// A click in solving repaints only its cell and the clues of its two lines, and what that repaints is
// what a repaint of the whole view would show, clues turned grey included.
TEST(GridViewTest, ASolvingClickRepaintsItsCellAndTheCluesOfItsLines) {
  // The corner cell is a row's and a column's whole clue "1": filling it satisfies both.
  Shown s(GridOf(12, 10, [](int y, int x) { return (y == 0 && x == 0) || (y > 2 && x > 2 && (x + y) % 3); }));
  ui::SolveModel solve(s.model.Grid());
  s.view.SetSolving(&solve);
  s.view.SetCellSize(24);
  ASSERT_TRUE(s.view.AllCluesShown());
  s.view.setFocus();
  QCoreApplication::processEvents();
  const QSize size = s.view.viewport()->size();
  const auto paintAll = [&] {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    s.view.PaintArea(painter, image.rect());
    return image;
  };
  PaintRegions regions;
  s.view.viewport()->installEventFilter(&regions);
  for (const auto& [row, column] : {std::pair(0, 0), std::pair(5, 7)}) {
    SCOPED_TRACE(row * 100 + column);
    QImage shown = paintAll();
    const int paints = regions.paints;
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, s.view.CellCentre(row, column));
    for (int i = 0; i < 50 && regions.paints == paints; ++i) QCoreApplication::processEvents();
    ASSERT_GT(regions.paints, paints);
    EXPECT_TRUE(regions.last.contains(s.view.CellCentre(row, column)));
    long pixels = 0;
    for (const QRect& r : regions.last) pixels += static_cast<long>(r.width()) * r.height();
    EXPECT_LT(pixels, static_cast<long>(size.width()) * size.height() / 4) << "not the whole view";
    // Each region painted alone, kept inside its bounds as the paint event's clip keeps it.
    for (const QRect& r : regions.last) {
      QImage part(size, QImage::Format_RGB32);
      {
        QPainter painter(&part);
        s.view.PaintArea(painter, r);
      }
      QPainter painter(&shown);
      painter.drawImage(r.topLeft(), part, r);
    }
    EXPECT_EQ(shown, paintAll());
  }
  EXPECT_EQ(solve.RowDone(0), std::vector<bool>{true}) << "the clue it greys";
  s.view.SetSolving(nullptr);
}

}  // namespace
}  // namespace velmaro::test
