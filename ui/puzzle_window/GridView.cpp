/*
 * Draws the puzzle grid and its clues in a scrolling, zooming viewport, and turns mouse strokes
 * into changes of the edited model or, once SetSolving gives one, of the player's cells. Painting
 * and hit-testing share one geometry: cell_, the margins in metrics_ derived from it, and the
 * scroll bars' values, joined in Origin. So a new cell size or a changed model renews metrics_
 * first, then the scroll ranges, then the values. Each dirty rectangle is split into grid, clue
 * margins and band. Strokes run from press through moves to release, with drag_ holding their
 * state.
 */
#include "ui/puzzle_window/GridView.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/puzzle_window/WindowText.h"

namespace velmaro::ui {

namespace {

constexpr double kZoomStep = 1.25;
const QColor kFilled(0, 0, 0);
const QColor kEmpty(255, 255, 255);
const QColor kThinLine(190, 190, 190);
const QColor kThickLine(60, 60, 60);
const QColor kMargin(240, 240, 236);
const QColor kBand(226, 228, 236);
// Also the crosses on the wrong cells while solving.
const QColor kAmbiguous(220, 30, 30);
// Translucent, so that the cell's own black or white still shows through the mark.
const QColor kOpen(255, 190, 0, 120);
const QColor kShade(0, 150, 60);  // the map of changes: the stronger, the fewer cells a change leaves open
const QColor kGiven(0, 160, 60);
const QColor kPreview(30, 90, 255);
const QColor kHintLine(200, 220, 255);
const QColor kDot(90, 90, 90);
const QColor kDoneClue(175, 175, 175);

// 0 counts as one digit; 120 goes through 120, 12 and 1 and gives 3.
int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

GridView::GridView(PuzzleModel& model, QWidget* parent) : QAbstractScrollArea(parent), model_(model) {
  setObjectName("GridView");
  // Without tracking, moves arrive only while a button is held, and nothing would follow the
  // pointer for Hovered and the band.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the viewport before a paint, so PaintArea has to cover every rectangle it
  // is given; it fills each with the margin colour first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  metrics_ = MetricsFor(cell_);
  UpdateScrollBars();
}

// Depends on the cell size, the font, the model and the viewport's size, and changes no member:
// FitToWindow calls it for sizes it only tries out.
GridView::Metrics GridView::MetricsFor(double cell) const {
  Metrics m;
  // The band speaks in the widget's own font, whatever the zoom.
  const int bandLine = QFontMetrics(font()).height();
  m.font = font();
  // The clue numbers follow the cells, as on a printed sheet.
  const int px = std::min(40, static_cast<int>(std::lround(cell * 0.68)));
  // A cell of 20 px gives a font of 14 px (20 * 0.68 = 13.6), a cell of 100 px the upper bound of
  // 40. Below the minimum no clue is measured, and the band takes over.
  if (px >= kMinClueFontPx) {
    m.font.setPixelSize(px);
    const QFontMetrics fm(m.font);
    m.digitWidth = fm.horizontalAdvance(QLatin1Char('8'));
    m.gap = std::max(kMinClueGapPx, static_cast<int>(std::lround(px * 0.35)));
    m.lineHeight = fm.height();
    // A column's number of several digits is narrowed into its cell, down to 60 % of its width; below
    // that it no longer reads.
    const int digits = Digits(model_.Height());
    // No run of a column is longer than the grid is high, so the height bounds the digits. At a
    // height of 100 that is 3; with digits 8 px wide the number takes 24 px, narrowed 14.4, and
    // this must fit the cell less its gap.
    m.beside =
        m.lineHeight <= cell + 2 && (digits == 1 ? m.digitWidth <= cell - kMinClueGapPx
                                                 : digits * m.digitWidth * 0.6 <= cell - kMinClueGapPx);
  }
  if (m.beside) {
    m.left = model_.RowClueWidth(m.gap, m.digitWidth) + m.gap;
    // At least one line, as a column with no filled cell still shows a "0".
    m.top = std::max(1, model_.MostColumnRuns()) * m.lineHeight + m.gap;
    // A photo's lines hold hundreds of runs: their clues may not push the grid off the screen. The numbers
    // nearest the grid stay; the band gives the whole clue of the lines under the pointer.
    const int maxLeft = std::max(m.digitWidth * 3, viewport()->width() * 2 / 5);
    // Two fifths of the view: in a viewport 1000 px wide, row clues that need 520 px get 400. The
    // lower bound, three digits or two lines, keeps some numbers in a very small view.
    const int maxTop = std::max(m.lineHeight * 2, viewport()->height() * 2 / 5);
    // Taken before the two lines below cut the margins down: after them the overflow could no
    // longer be seen, and the band would not appear.
    m.clipped = m.left > maxLeft || m.top > maxTop;
    m.left = std::min(m.left, maxLeft);
    m.top = std::min(m.top, maxTop);
  }
  // Two lines, one for the row and one for the column, with 3 px above and 3 below; PaintBand
  // starts at that same 3.
  if (!m.beside || m.clipped) m.band = 2 * bandLine + 6;
  // From here on top includes the band, so the column clues have only top - band for themselves.
  m.top += m.band;
  return m;
}

void GridView::UpdateScrollBars(std::optional<QPoint> keep) {
  const QSize view = viewport()->size();
  const auto gridWidth = static_cast<int>(std::ceil(model_.Width() * cell_));
  const auto gridHeight = static_cast<int>(std::ceil(model_.Height() * cell_));
  // The 1 is for the last grid line. A margin of 100, 30 cells of 20 px and a view of 500 give 100
  // + 600 + 1 - 500 = 201; a grid that fits gives 0 and cannot scroll.
  const int maxX = std::max(0, metrics_.left + gridWidth + 1 - view.width());
  const int maxY = std::max(0, metrics_.top + gridHeight + 1 - view.height());
  // A position kept may lie outside the usual range (below 0 when the margins grew around a grid that
  // fits): the range holds it until the next zoom.
  horizontalScrollBar()->setRange(keep ? std::min(0, keep->x()) : 0, keep ? std::max(maxX, keep->x()) : maxX);
  verticalScrollBar()->setRange(keep ? std::min(0, keep->y()) : 0, keep ? std::max(maxY, keep->y()) : maxY);
  // The values come after the ranges, because a scroll bar clamps a value to the range it has at
  // that moment.
  if (keep) {
    horizontalScrollBar()->setValue(keep->x());
    verticalScrollBar()->setValue(keep->y());
  }
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(cell_ * 2)));
  verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(cell_ * 2)));
}

// Where the top left corner of cell (0, 0) lies in the viewport. It goes negative once the grid
// scrolls under the margin: a left margin of 100 scrolled by 250 gives -150.
QPointF GridView::Origin() const {
  return {static_cast<double>(metrics_.left - horizontalScrollBar()->value()),
          static_cast<double>(metrics_.top - verticalScrollBar()->value())};
}

// Zooms around the anchor, or around the middle of the view when there is none: the point of the
// grid under it stays under it, as far as the scroll ranges allow.
void GridView::SetCellSize(double size, std::optional<QPointF> anchor) {
  size = std::clamp(size, kMinCell, kMaxCell);
  const QPointF at = anchor.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
  const QPointF origin = Origin();
  // The anchor in cells, with its fraction. It must be taken while cell_ and metrics_ still
  // describe the picture on screen.
  const QPointF inCells((at.x() - origin.x()) / cell_, (at.y() - origin.y()) / cell_);
  cell_ = size;
  metrics_ = MetricsFor(cell_);
  UpdateScrollBars();
  // Origin solved for the scroll value. With a margin of 100 and cells of 10 px, a pointer at 250
  // is 15 cells in; at 20 px the value becomes 100 + 300 - 250 = 150, and cell 15 is again at -50
  // + 300 = 250.
  horizontalScrollBar()->setValue(
      static_cast<int>(std::lround(metrics_.left + inCells.x() * cell_ - at.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(metrics_.top + inCells.y() * cell_ - at.y())));
  viewport()->update();
  emit CellSizeChanged(cell_);
}

void GridView::ZoomIn() { SetCellSize(cell_ * kZoomStep); }
void GridView::ZoomOut() { SetCellSize(cell_ / kZoomStep); }

// Sets the largest cell size at which the whole grid and its margins are in view, within the zoom
// bounds, and scrolls back to the start.
void GridView::FitToWindow() {
  const QSize view = viewport()->size();
  // fit divides by both.
  if (model_.Width() == 0 || model_.Height() == 0) return;
  auto fit = [&](const Metrics& m) {
    // Of the 2 px, one is the last grid line that UpdateScrollBars counts and one is spare, so a
    // grid that fits leaves both ranges at 0.
    return std::min((view.width() - m.left - 2) / static_cast<double>(model_.Width()),
                    (view.height() - m.top - 2) / static_cast<double>(model_.Height()));
  };
  // The margins depend on the cell size: fit without them, then with the margins of that size.
  double cell = fit(Metrics{});
  // Larger cells bring larger margins, which leave less room for cells. The number of rounds is
  // fixed because the size need not settle: it may swing between one with clues beside the grid
  // and one without.
  for (int i = 0; i < 3; ++i) cell = fit(MetricsFor(cell));
  cell = std::clamp(cell, kMinCell, kMaxCell);
  cell_ = cell;
  metrics_ = MetricsFor(cell_);
  UpdateScrollBars();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
  emit CellSizeChanged(cell_);
}

void GridView::SetShowSecond(bool on) {
  showSecond_ = on;
  viewport()->update();
}

// Shown only outside solving and on cells of at least 3 px, since PaintCells draws it and
// PaintSampled does not.
void GridView::SetPreview(std::vector<puzzle::Given> cells) {
  preview_ = std::move(cells);
  viewport()->update();
}

// One opacity per cell, row by row, 0 for no shade.
void GridView::SetShading(std::vector<std::uint8_t> shade) {
  shade_ = std::move(shade);
  viewport()->update();
}

void GridView::ModelChanged() {
  // The clue margins may grow or shrink: the grid stays where it is on screen, under the pointer.
  const Metrics m = MetricsFor(cell_);
  // Origin is margin minus scroll, so the scroll takes up the margin's whole change. A left margin
  // growing from 80 to 95 at scroll 0 gives scroll 15, and the grid still starts at 80; shrinking
  // back from 95 to 80 at scroll 0 gives -15.
  const QPoint keep(horizontalScrollBar()->value() + m.left - metrics_.left,
                    verticalScrollBar()->value() + m.top - metrics_.top);
  metrics_ = m;
  UpdateScrollBars(keep);
  viewport()->update();
}

// Gives row, then column. A point over the clue margins or the band is no cell, even where the
// scrolled grid continues beneath them.
std::optional<std::pair<int, int>> GridView::CellAt(QPoint point) const {
  const QPointF origin = Origin();
  if (point.x() < metrics_.left || point.y() < metrics_.top) return std::nullopt;
  // Rounded down, not cut towards zero: half a cell before the grid is -0.5, which a plain cast
  // would turn into column 0.
  const double column = std::floor((point.x() - origin.x()) / cell_);
  const double row = std::floor((point.y() - origin.y()) / cell_);
  if (column < 0 || row < 0 || column >= model_.Width() || row >= model_.Height()) return std::nullopt;
  return std::pair(static_cast<int>(row), static_cast<int>(column));
}

// The inverse of CellAt, but for any cell: one scrolled out of view gives a point outside the
// viewport or under the margins.
QPoint GridView::CellCentre(int row, int column) const {
  const QPointF origin = Origin();
  return QPoint(static_cast<int>(std::floor(origin.x() + (column + 0.5) * cell_)),
                static_cast<int>(std::floor(origin.y() + (row + 0.5) * cell_)));
}

// Null goes back to editing. Only the pointer is kept, so the model has to outlive its use here.
// Marks and hint belong to the cells shown before, and a stroke begun on one model must not go on
// in the other.
void GridView::SetSolving(SolveModel* solve) {
  solve_ = solve;
  wrong_.clear();
  hint_.reset();
  drag_.reset();
  viewport()->update();
}

// Cells are given as row * width + column.
void GridView::SetWrong(std::vector<int> cells) {
  // Every move clears them: most moves find nothing to clear, and repaint only what they changed.
  if (cells.empty() && wrong_.empty()) return;
  wrong_ = std::move(cells);
  viewport()->update();
}

void GridView::SetHint(std::optional<SolveModel::Hint> hint) {
  if (!hint && !hint_) return;
  hint_ = std::move(hint);
  viewport()->update();
}

void GridView::UpdateCell(int row, int column) {
  // The cell with the lines around it, and the clues of its row and column, which may turn grey.
  const QPointF o = Origin();
  // Rounded outwards, then 2 px more on each side, since the thick lines are 2 px wide and lie
  // astride the cell's edge.
  const QRect cell = QRectF(o.x() + column * cell_, o.y() + row * cell_, cell_, cell_)
                         .toAlignedRect()
                         .adjusted(-2, -2, 2, 2);
  viewport()->update(cell);
  if (metrics_.beside) {
    viewport()->update(QRect(0, cell.top(), metrics_.left, cell.height()));
    viewport()->update(QRect(cell.left(), metrics_.band, cell.width(), metrics_.top - metrics_.band));
  }
}

// The one place that decides whether a cell is drawn black. The player's cells come before the
// edited grid; the second solution is not stored but made by inverting the ambiguous cells, which
// are those where it differs.
bool GridView::CellValue(int row, int column) const {
  if (solve_) return solve_->Cell(row, column) == SolveModel::kFilled;
  const bool filled = model_.Filled(row, column);
  if (showSecond_ && (model_.Marks(row, column) & kMarkAmbiguous)) return !filled;
  return filled;
}

void GridView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // A move in solving repaints a cell and two strips of clues, not the rectangle around them.
  for (const QRect& area : event->region()) PaintArea(painter, area);
}

void GridView::PaintArea(QPainter& painter, const QRect& area) {
  painter.fillRect(area, kMargin);
  if (model_.Width() == 0 || model_.Height() == 0) return;
  const QPointF origin = Origin();
  // The cells on screen, and no others.
  auto first = [&](double from, double o, int count) {
    // Rounding down here and up in last also takes in cells that are only partly inside. With the
    // grid at 100 and cells of 20 px, an area from 130 to 170 gives 1 (from 1.5) and 4 (from 3.5):
    // columns 1 to 3, the end excluded.
    return std::clamp(static_cast<int>(std::floor((from - o) / cell_)), 0, count);
  };
  auto last = [&](double to, double o, int count) {
    return std::clamp(static_cast<int>(std::ceil((to - o) / cell_)), 0, count);
  };
  const QRect gridArea = area.intersected(QRect(
      metrics_.left, metrics_.top, viewport()->width() - metrics_.left, viewport()->height() - metrics_.top));
  // The rows and columns the area spans, also where it holds only their clues.
  const int c0 = first(std::max(area.left(), metrics_.left), origin.x(), model_.Width());
  // QRect's right and bottom name the last pixel inside, hence the + 1. For an area wholly within
  // the left margin the end would fall before the start; the max makes that an empty range, while
  // the rows still get their clues.
  const int c1 = std::max(c0, last(area.right() + 1, origin.x(), model_.Width()));
  const int r0 = first(std::max(area.top(), metrics_.top), origin.y(), model_.Height());
  const int r1 = std::max(r0, last(area.bottom() + 1, origin.y(), model_.Height()));
  if (!gridArea.isEmpty()) {
    painter.save();
    // Cells half scrolled under the margins would otherwise paint over the clues.
    painter.setClipRect(gridArea);
    if (cell_ >= 3.0)
      PaintCells(painter, gridArea, r0, r1, c0, c1);
    else
      PaintSampled(painter, gridArea);
    painter.restore();
  }
  if (metrics_.beside) PaintClues(painter, area, r0, r1, c0, c1);
  if (metrics_.band > 0 && area.top() < metrics_.band) PaintBand(painter);
}

// Paints in layers, and the order matters: cells, then the player's marks or the check's, the
// shading, the preview, and the lines last, because the fills before them cover whole cells and
// would wipe the lines out.
void GridView::PaintCells(QPainter& painter, const QRect& area, int r0, int r1, int c0, int c1) {
  const QPointF o = Origin();
  auto x = [&](int column) { return o.x() + column * cell_; };
  auto y = [&](int row) { return o.y() + row * cell_; };
  const QRectF cells(x(c0), y(r0), (c1 - c0) * cell_, (r1 - r0) * cell_);
  painter.fillRect(cells.intersected(QRectF(area)), kEmpty);
  // Filled cells in runs: one rectangle per run of a row.
  for (int r = r0; r < r1; ++r) {
    // The body moves c on, by one for an empty cell and past the whole run for a filled one:
    // columns 2, 3 and 4 filled make one rectangle from x(2), three cells wide.
    for (int c = c0; c < c1;) {
      if (!CellValue(r, c)) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < c1 && CellValue(r, c)) ++c;
      painter.fillRect(QRectF(x(start), y(r), (c - start) * cell_, cell_), kFilled);
    }
  }
  if (solve_) {
    PaintPlayer(painter, r0, r1, c0, c1);
  } else if (model_.HasMarks()) {
    const double inset = std::max(1.0, cell_ * 0.15);
    for (int r = r0; r < r1; ++r) {
      for (int c = c0; c < c1; ++c) {
        const std::uint8_t marks = model_.Marks(r, c);
        if (!marks) continue;
        const QRectF box(x(c), y(r), cell_, cell_);
        if (marks & kMarkOpen) painter.fillRect(box, kOpen);
        if (marks & kMarkAmbiguous) {
          QPen pen(kAmbiguous, std::max(1.0, cell_ * 0.14));
          painter.setPen(pen);
          const QRectF in = box.adjusted(inset, inset, -inset, -inset);
          painter.drawLine(in.topLeft(), in.bottomRight());
          painter.drawLine(in.topRight(), in.bottomLeft());
        }
        if (marks & kMarkGiven) {
          // A white ring keeps the mark visible on a filled cell.
          painter.setPen(QPen(kEmpty, std::max(1.0, cell_ * 0.08)));
          painter.setBrush(kGiven);
          // Large enough to see on small cells, without covering the cell.
          const double d = std::max(cell_ * 0.6, std::min(cell_ - 1.5, 6.0));
          // A cell of 20 px gets a disc of 12 (60 %), one of 8 px gets 6 instead of 4.8, and one
          // of 4 px gets 2.5, which leaves 1.5 px of the cell visible.
          painter.drawEllipse(box.center(), d / 2, d / 2);
          // The frames of the preview below are drawn with drawRect, which would fill them with a
          // brush left set.
          painter.setBrush(Qt::NoBrush);
        }
      }
    }
  }
  // A map made for a grid of another size is skipped, so the index below stays within it.
  if (shade_.size() == model_.Grid().cells.size()) {
    for (int r = r0; r < r1; ++r) {
      for (int c = c0; c < c1; ++c) {
        const std::uint8_t alpha = shade_[static_cast<std::size_t>(r) * model_.Width() + c];
        if (alpha)
          painter.fillRect(QRectF(x(c), y(r), cell_, cell_),
                           QColor(kShade.red(), kShade.green(), kShade.blue(), alpha));
      }
    }
  }
  for (const puzzle::Given& p : solve_ ? std::vector<puzzle::Given>{} : preview_) {
    if (p.row < r0 || p.row >= r1 || p.column < c0 || p.column >= c1) continue;
    const QRectF box(x(p.column), y(p.row), cell_, cell_);
    // A preview of an empty cell is white, to hide a filled one beneath, and only its frame shows
    // that it is a preview.
    painter.fillRect(box, p.filled ? kPreview : kEmpty);
    painter.setPen(QPen(kPreview, std::max(1.0, cell_ * 0.12)));
    painter.drawRect(box.adjusted(1, 1, -1, -1));
  }
  // Thin lines between cells, a thicker one every five, as printed puzzles have them.
  if (cell_ >= 4.0) {
    painter.setPen(QPen(kThinLine, 1));
    for (int c = c0; c <= c1; ++c) {
      // Every fifth line is left to the thicker pass. The loops run to c1 and r1 inclusive, as n
      // cells have n + 1 lines.
      if (c % 5) painter.drawLine(QPointF(x(c), y(r0)), QPointF(x(c), y(r1)));
    }
    for (int r = r0; r <= r1; ++r) {
      if (r % 5) painter.drawLine(QPointF(x(c0), y(r)), QPointF(x(c1), y(r)));
    }
  }
  painter.setPen(QPen(kThickLine, cell_ >= 8.0 ? 2 : 1));
  for (int c = c0; c <= c1; ++c) {
    // The far edge is thick even when the size is no multiple of five: a width of 12 has thick
    // lines at 0, 5, 10 and 12. This pass comes second and covers the thin line at 12.
    if (c % 5 == 0 || c == model_.Width()) painter.drawLine(QPointF(x(c), y(r0)), QPointF(x(c), y(r1)));
  }
  for (int r = r0; r <= r1; ++r) {
    if (r % 5 == 0 || r == model_.Height()) painter.drawLine(QPointF(x(c0), y(r)), QPointF(x(c1), y(r)));
  }
}

// Draws over the cells already painted: the hint's line, the dots, the hint's cells, and the
// crosses on wrong cells last, so that nothing here hides them.
void GridView::PaintPlayer(QPainter& painter, int r0, int r1, int c0, int c1) {
  const QPointF o = Origin();
  auto box = [&](int row, int column) {
    return QRectF(o.x() + column * cell_, o.y() + row * cell_, cell_, cell_);
  };
  auto inView = [&](int row, int column) { return row >= r0 && row < r1 && column >= c0 && column < c1; };
  if (hint_ && !hint_->contradiction) {
    // The line of the hint, and the cells it settles as they would be.
    const QRectF line = hint_->isRow
                            ? QRectF(o.x(), o.y() + hint_->line * cell_, model_.Width() * cell_, cell_)
                            : QRectF(o.x() + hint_->line * cell_, o.y(), cell_, model_.Height() * cell_);
    painter.fillRect(line, kHintLine);
  }
  // Cells marked empty: a dot in the middle.
  painter.setPen(Qt::NoPen);
  painter.setBrush(kDot);
  const double dot = std::max(1.5, cell_ * 0.12);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      if (solve_->Cell(r, c) == SolveModel::kEmpty) painter.drawEllipse(box(r, c).center(), dot, dot);
    }
  }
  if (hint_) {
    for (const auto& [cell, value] : hint_->cells) {
      // In a grid 10 wide, cell 37 is row 3, column 7.
      const int r = cell / model_.Width(), c = cell % model_.Width();
      if (!inView(r, c)) continue;
      if (value == SolveModel::kFilled) {
        painter.fillRect(box(r, c).adjusted(1, 1, -1, -1), kPreview);
      } else {
        painter.setBrush(kPreview);
        painter.drawEllipse(box(r, c).center(), dot * 1.5, dot * 1.5);
      }
    }
  }
  painter.setBrush(Qt::NoBrush);
  const double inset = std::max(1.0, cell_ * 0.15);
  painter.setPen(QPen(kAmbiguous, std::max(1.0, cell_ * 0.14)));
  for (const int cell : wrong_) {
    const int r = cell / model_.Width(), c = cell % model_.Width();
    if (!inView(r, c)) continue;
    const QRectF in = box(r, c).adjusted(inset, inset, -inset, -inset);
    painter.drawLine(in.topLeft(), in.bottomRight());
    painter.drawLine(in.topRight(), in.bottomLeft());
  }
}

// The work grows with the pixels of the area, not with the cells, which may be far more when
// zoomed out.
void GridView::PaintSampled(QPainter& painter, const QRect& area) {
  // Cells smaller than a few pixels: each screen pixel shows the cell under its centre.
  QImage image(area.size(), QImage::Format_RGB32);
  const QPointF o = Origin();
  const int width = model_.Width();
  const int height = model_.Height();
  const QRgb margin = kMargin.rgb();
  const QRgb filled = kFilled.rgb();
  const QRgb empty = kEmpty.rgb();
  const QRgb ambiguous = kAmbiguous.rgb();
  const QRgb given = kGiven.rgb();
  std::vector<int> columnOf(static_cast<std::size_t>(area.width()));
  for (int px = 0; px < area.width(); ++px) {
    const double c = std::floor((area.left() + px + 0.5 - o.x()) / cell_);
    // Worked out once, as it is the same for every row of pixels; -1 stands for the margin beside
    // the grid. With cells of 2 px starting at pixel 0, pixels 0 and 1 give column 0 (0.25 and
    // 0.75) and pixel 2 gives column 1 (1.25).
    columnOf[px] = c < 0 || c >= width ? -1 : static_cast<int>(c);
  }
  const bool marks = model_.HasMarks() && !solve_;
  for (int py = 0; py < area.height(); ++py) {
    // RGB32 has one 32-bit value per pixel, so a row can be written as QRgb. A new QImage is
    // uninitialised: each pixel has to get a colour, the margin's included.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
    const double rr = std::floor((area.top() + py + 0.5 - o.y()) / cell_);
    if (rr < 0 || rr >= height) {
      std::fill(line, line + area.width(), margin);
      continue;
    }
    const int r = static_cast<int>(rr);
    for (int px = 0; px < area.width(); ++px) {
      const int c = columnOf[px];
      if (c < 0) {
        line[px] = margin;
        continue;
      }
      const bool value = CellValue(r, c);
      QRgb colour = value ? filled : empty;
      if (marks) {
        const std::uint8_t m = model_.Marks(r, c);
        // A pixel has room for one colour, so the marks are ranked where PaintCells would lay them
        // over each other. An open cell is dark or light amber by its value.
        if (m & kMarkGiven)
          colour = given;
        else if (m & kMarkAmbiguous)
          colour = ambiguous;
        else if (m & kMarkOpen)
          colour = value ? qRgb(120, 90, 0) : qRgb(255, 220, 120);
      }
      line[px] = colour;
    }
  }
  painter.drawImage(area.topLeft(), image);
}

// Writes each clue from the grid outwards, row clues right to left and column clues upwards, so
// that a margin too small for all the numbers loses those farthest from the grid.
void GridView::PaintClues(QPainter& painter, const QRect& area, int r0, int r1, int c0, int c1) {
  const QPointF o = Origin();
  const int vw = viewport()->width();
  const int vh = viewport()->height();
  const Metrics& m = metrics_;
  painter.setFont(m.font);
  painter.setPen(Qt::black);
  const QFontMetricsF fm(m.font);
  // The clues keep to the grid's edge, and to the window's edge once the grid scrolls under them.
  const double rowRight = std::max<double>(m.left, o.x()) - m.gap;
  const double columnBottom = std::max<double>(m.top, o.y()) - m.gap / 2.0;
  // The two clips share no area: the corner above the row clues and left of the column clues stays
  // clear when either scrolls.
  const QRect rowMargin(0, m.top, m.left, vh - m.top);
  if (rowMargin.intersects(area)) {
    painter.save();
    painter.setClipRect(rowMargin);
    for (int r = r0; r < r1; ++r) {
      puzzle::Runs runs = model_.RowRuns(r);
      // A line with no filled cell shows "0".
      if (runs.empty()) runs.push_back(0);
      const std::vector<bool>* done = solve_ ? &solve_->RowDone(r) : nullptr;
      double right = rowRight;
      for (auto it = runs.rbegin(); it != runs.rend() && right > 0; ++it) {
        const QString text = QString::number(*it);
        // The runs are walked backwards while the flags are in forward order. With three runs,
        // rbegin is 3 before rend and reads flag 2, the last. The "0" of an empty line reads flag
        // 0, so RowDone needs an entry for it too.
        if (done) painter.setPen((*done)[runs.rend() - it - 1] ? kDoneClue : Qt::black);
        const double width = fm.horizontalAdvance(text);
        painter.drawText(QRectF(right - width, o.y() + r * cell_, width, cell_),
                         Qt::AlignRight | Qt::AlignVCenter, text);
        right -= width + m.gap;
      }
    }
    // Also takes back a pen left grey, so the column clues start in black.
    painter.restore();
  }
  const QRect columnMargin(m.left, m.band, vw - m.left, m.top - m.band);
  if (columnMargin.intersects(area)) {
    painter.save();
    painter.setClipRect(columnMargin);
    // A number wider than its cell is narrowed, so that neighbours keep a gap between them.
    const double room = cell_ - kMinClueGapPx;
    for (int c = c0; c < c1; ++c) {
      puzzle::Runs runs = model_.ColumnRuns(c);
      if (runs.empty()) runs.push_back(0);
      const std::vector<bool>* done = solve_ ? &solve_->ColumnDone(c) : nullptr;
      double bottom = columnBottom;
      const double centre = o.x() + (c + 0.5) * cell_;
      for (auto it = runs.rbegin(); it != runs.rend() && bottom > m.band; ++it) {
        const QString text = QString::number(*it);
        if (done) painter.setPen((*done)[runs.rend() - it - 1] ? kDoneClue : Qt::black);
        const double width = fm.horizontalAdvance(text);
        // Centred on x = 0, because the narrowing below scales about the origin: moved to the
        // cell's centre first, the number shrinks evenly from both sides.
        const QRectF box(-width / 2, bottom - m.lineHeight, width, m.lineHeight);
        if (width <= room) {
          painter.drawText(box.translated(centre, 0), Qt::AlignHCenter | Qt::AlignBottom, text);
        } else {
          painter.save();
          painter.translate(centre, 0);
          // A number 24 px wide with room for 15 is scaled by 0.625. Only the width changes, so it
          // stays in line with its neighbours.
          painter.scale(room / width, 1.0);
          painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
          painter.restore();
        }
        bottom -= m.lineHeight;
      }
    }
    painter.restore();
  }
}

// The row's clue and the column's, for the band and its tooltip. The bounds are checked against
// the model as it is now, since the hovered cell may date from a larger grid. Numbers shown count
// from 1.
QStringList GridView::HoveredClues() const {
  if (hoverRow_ < 0 || hoverRow_ >= model_.Height() || hoverColumn_ < 0 || hoverColumn_ >= model_.Width())
    return {};
  auto runs = [](const puzzle::Runs& r) { return r.empty() ? std::string("0") : puzzle::FormatRuns(r, " "); };
  return {WindowText(MessageId::kRowClues, {hoverRow_ + 1, runs(model_.RowRuns(hoverRow_))}),
          WindowText(MessageId::kColumnClues, {hoverColumn_ + 1, runs(model_.ColumnRuns(hoverColumn_))})};
}

void GridView::PaintBand(QPainter& painter) {
  const QRect band(0, 0, viewport()->width(), metrics_.band);
  painter.fillRect(band, kBand);
  painter.setFont(font());
  painter.setPen(Qt::black);
  const QFontMetrics fm(font());
  const QStringList lines = HoveredClues();
  int y = 3;
  for (const QString& line : lines) {
    // The whole clue is in the tooltip.
    painter.drawText(QRect(4, y, band.width() - 8, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(line, Qt::ElideRight, band.width() - 8));
    y += fm.height();
  }
}

void GridView::SetHovered(int row, int column) {
  // Moves within one cell repaint nothing.
  if (row == hoverRow_ && column == hoverColumn_) return;
  hoverRow_ = row;
  hoverColumn_ = column;
  if (metrics_.band > 0) viewport()->update(0, 0, viewport()->width(), metrics_.band);
}

bool GridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The tooltip belongs to the band alone, and after the pointer has left the view there is no
    // hovered cell for it to describe.
    if (help->pos().y() < metrics_.band && hoverRow_ >= 0) {
      QToolTip::showText(help->globalPos(), HoveredClues().join('\n'), viewport());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void GridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ModelChanged();  // the clue margins' bounds follow the view's size
}

// The whole view is repainted: the margins and the band stay in place while the grid moves, so
// shifting the old picture would drag them along.
void GridView::scrollContentsBy(int, int) { viewport()->update(); }

void GridView::PaintStroke(int row, int column) {
  if (solve_) {
    // Noted before the marks are cleared. They may lie anywhere in the grid, so removing them
    // takes a full repaint, while an ordinary move needs only its cell and clues.
    const bool marked = !wrong_.empty() || hint_;
    if (solve_->Paint(row, column)) {
      // What a check or a hint showed belongs to the cells before.
      wrong_.clear();
      hint_.reset();
      if (marked)
        viewport()->update();
      else
        UpdateCell(row, column);
      emit Played();
    }
    return;
  }
  // No repaint here: while editing, the mouse handlers update the viewport once after all the
  // cells of a move.
  if (model_.Paint(row, column)) emit Edited();
}

void GridView::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  const bool middle = solve_ && button == Qt::MiddleButton;
  // During a stroke a second button is ignored, so the one that began it also ends it. The middle
  // button counts only while solving.
  if ((button != Qt::LeftButton && button != Qt::RightButton && !middle) || drag_) return;
  const auto cell = CellAt(event->position().toPoint());
  if (!cell) return;
  if (solve_) {
    // Left fills, right marks empty, middle clears; a stroke that starts on its own value clears.
    solve_->BeginStroke(cell->first, cell->second,
                        middle                     ? SolveModel::kOpen
                        : button == Qt::LeftButton ? SolveModel::kFilled
                                                   : SolveModel::kEmpty);
  } else {
    model_.BeginStroke(button == Qt::LeftButton);
  }
  // The start cell is also the last cell painted. The axis stays open until the pointer reaches
  // another cell, so a plain click paints just this one.
  drag_ = Drag{cell->first, cell->second, Drag::Axis::kNone, cell->first, cell->second, button};
  PaintStroke(cell->first, cell->second);
  if (!solve_) viewport()->update();
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const auto hovered = CellAt(point);
  emit Hovered(hovered ? hovered->first : -1, hovered ? hovered->second : -1);
  // The band keeps the last lines pointed at, so that the pointer may go up to it for the tooltip.
  if (hovered) SetHovered(hovered->first, hovered->second);
  if (!drag_) return;
  // A point past the grid's edge still moves the stroke to the edge.
  const QPointF o = Origin();
  const int row =
      std::clamp(static_cast<int>(std::floor((point.y() - o.y()) / cell_)), 0, model_.Height() - 1);
  const int column =
      std::clamp(static_cast<int>(std::floor((point.x() - o.x()) / cell_)), 0, model_.Width() - 1);
  Drag& d = *drag_;
  if (d.axis == Drag::Axis::kNone) {
    if (row == d.row && column == d.column) return;
    // The longer way decides, a tie going to the row: from (4, 4) to row 6, column 7 is 3 columns
    // against 2 rows, so the stroke keeps to row 4 until the button is released.
    d.axis = std::abs(column - d.column) >= std::abs(row - d.row) ? Drag::Axis::kRow : Drag::Axis::kColumn;
  }
  // The stroke keeps to the line it started along; every cell between is painted, however fast the move.
  const int targetRow = d.axis == Drag::Axis::kRow ? d.row : row;
  const int targetColumn = d.axis == Drag::Axis::kRow ? column : d.column;
  if (d.axis == Drag::Axis::kRow) {
    const int step = targetColumn >= d.lastColumn ? 1 : -1;
    // Both ends are included, starting with the cell painted last: from column 3 to 6 it visits 3,
    // 4, 5 and 6, and back from 6 to 3 it steps by -1 and stops on reaching 2.
    for (int c = d.lastColumn; c != targetColumn + step; c += step) PaintStroke(d.row, c);
  } else {
    const int step = targetRow >= d.lastRow ? 1 : -1;
    for (int r = d.lastRow; r != targetRow + step; r += step) PaintStroke(r, d.column);
  }
  d.lastRow = targetRow;
  d.lastColumn = targetColumn;
  if (!solve_) viewport()->update();
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_ || event->button() != drag_->button) return;
  if (solve_)
    solve_->EndStroke();
  else
    model_.EndStroke();
  drag_.reset();
  if (!solve_) viewport()->update();
}

void GridView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // One notch of a usual wheel is 120. Finer wheels and touchpads send parts of it: 60 is half a
  // step and zooms by the square root of 1.25, about 1.12, so two of them equal one notch.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) SetCellSize(cell_ * std::pow(kZoomStep, steps), event->position());
  event->accept();
}

// The band is part of the viewport, so moving up to it does not come here; leaving the widget
// empties it.
void GridView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  SetHovered(-1, -1);
  emit Hovered(-1, -1);
}

}  // namespace velmaro::ui
