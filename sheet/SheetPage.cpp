/*
 * Paints one sheet page from a finished layout: header lines, the caption of a solution page,
 * cells or givens, clues, and last the grid lines. Positions stay in millimetres until a drawing
 * call, where they are scaled to the device's dots. The column numbers take their size and
 * narrowing from the same functions the layout measured with, so both must change together. The
 * painter's state is saved at the start and restored at the end, so one painter can draw several
 * pages in turn.
 */
#include "sheet/SheetPage.h"

#include <QFont>
#include <algorithm>
#include <vector>

namespace velmaro::sheet {

namespace {

constexpr double kThinLineMm = 0.15;
constexpr double kThickLineMm = 0.5;

// Millimetres to device units.
struct Scale {
  double perMm;
  double operator()(double mm) const { return mm * perMm; }
};

QFont Font(double emMm, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setStyleHint(QFont::SansSerif);
  // Points are 1/72 inch, so 3.2 mm becomes about 9.07 pt. Qt turns points into dots by the
  // device's own resolution, which therefore has to agree with the dpi given to DrawSheetPage, or
  // text and grid would differ in scale.
  font.setPointSizeF(emMm * 72.0 / 25.4);
  font.setBold(bold);
  return font;
}

QString Number(int run) { return QString::number(run); }

void DrawLines(QPainter& painter, const Scale& mm, const SheetLayout& layout, int width, int height) {
  const double cell = layout.cell;
  const double left = mm(layout.gridLeft), top = mm(layout.gridTop);
  const double right = mm(layout.gridLeft + width * cell), bottom = mm(layout.gridTop + height * cell);
  // Lines never thinner than a device dot, so that a low-resolution picture still shows them all.
  auto pen = [&](double widthMm) {
    // At 96 dpi a thin line would be 0.57 dots wide and is raised to 1.
    QPen p(Qt::black, std::max(1.0, mm(widthMm)));
    p.setCapStyle(Qt::SquareCap);
    return p;
  };
  painter.setPen(pen(kThinLineMm));
  for (int x = 1; x < width; ++x) {
    // Every fifth line is left to the thick pass below.
    if (x % 5 == 0) continue;
    const double at = mm(layout.gridLeft + x * cell);
    painter.drawLine(QLineF(at, top, at, bottom));
  }
  for (int y = 1; y < height; ++y) {
    if (y % 5 == 0) continue;
    const double at = mm(layout.gridTop + y * cell);
    painter.drawLine(QLineF(left, at, right, at));
  }
  painter.setPen(pen(kThickLineMm));
  // With a width of 12 this draws the lines at 0, 5 and 10; the edge at 12 comes from the closing
  // rectangle.
  for (int x = 0; x <= width; x += 5) {
    const double at = mm(layout.gridLeft + x * cell);
    painter.drawLine(QLineF(at, top, at, bottom));
  }
  for (int y = 0; y <= height; y += 5) {
    const double at = mm(layout.gridTop + y * cell);
    painter.drawLine(QLineF(left, at, right, at));
  }
  // A brush still set on the painter would fill the rectangle and cover the cells.
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

}  // namespace

// The clues must hold as many rows and columns as their height and width say, since both are
// indexed unchecked; RenderSheet verifies this before it calls.
void DrawSheetPage(QPainter& painter, double dpi, const SheetLayout& layout, const SheetContent& content,
                   bool solutionPage) {
  const Scale mm{dpi / 25.4};
  const puzzle::Clues& clues = content.clues;
  const double cell = layout.cell;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Qt::black);

  for (const TextLine& line : layout.header) {
    painter.setFont(Font(line.fontMm, line.bold));
    // A line longer than the page ends in "…" at the right margin.
    const double room = mm(layout.pageWidth - 10.0) - mm(layout.rowCluesLeft);
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(line.text), Qt::ElideRight,
                                                          static_cast<int>(room));
    painter.drawText(QPointF(mm(layout.rowCluesLeft), mm(line.baseline)), text);
  }
  if (solutionPage) {
    // The caption takes the corner above the row clues and left of the column clues, and its font
    // does not go below the least clue size.
    const double font = std::max(kMinClueMm, layout.clueFont);
    painter.setFont(Font(font, true));
    painter.drawText(QRectF(mm(layout.rowCluesLeft), mm(layout.columnCluesTop),
                            mm(layout.gridLeft - layout.rowCluesLeft), mm(font * 1.5)),
                     Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(SolutionCaption(layout.language)));
  }

  // Cells first, so that the lines are drawn over them.
  const QBrush ink(Qt::black);
  auto cellRect = [&](int row, int column) {
    return QRectF(mm(layout.gridLeft + column * cell), mm(layout.gridTop + row * cell), mm(cell), mm(cell));
  };
  // A solution page without a solution falls through to the givens.
  if (solutionPage && content.solution) {
    const puzzle::Grid& grid = *content.solution;
    painter.setPen(Qt::NoPen);
    for (int y = 0; y < grid.height; ++y) {
      for (int x = 0; x < grid.width; ++x) {
        if (grid.Filled(y, x)) painter.fillRect(cellRect(y, x), ink);
      }
    }
  } else {
    for (const puzzle::Given& given : content.givens) {
      // A given outside the grid would be painted over the clues or the margin.
      if (given.row < 0 || given.row >= clues.height || given.column < 0 || given.column >= clues.width)
        continue;
      const QRectF r = cellRect(given.row, given.column);
      if (given.filled) {
        painter.fillRect(r, ink);
      } else {
        // A known empty cell: a dot in its middle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        // The radii are 12% of the cell, so a 5 mm cell gets a dot 1.2 mm across.
        painter.drawEllipse(r.center(), r.width() * 0.12, r.height() * 0.12);
        painter.setBrush(Qt::NoBrush);
      }
    }
  }

  // The clues, row by row and then column by column, so that the text of the page reads in that order.
  painter.setPen(Qt::black);
  painter.setFont(Font(layout.clueFont));
  for (int y = 0; y < clues.height; ++y) {
    const puzzle::Runs& runs = clues.rows[static_cast<std::size_t>(y)];
    // The same 0.3 cells that LayOut reserves as its gap; with it the widest row clue starts
    // exactly at rowCluesLeft.
    double right = layout.gridLeft - 0.3 * cell;
    const double top = layout.gridTop + y * cell;
    if (runs.empty()) {
      painter.drawText(QRectF(mm(right - cell), mm(top), mm(cell), mm(cell)), Qt::AlignCenter, "0");
      continue;
    }
    // Laid out from the grid outwards, drawn from the left.
    std::vector<double> lefts(runs.size());
    // For the runs 3 and 12 in 5 mm cells, 12 takes 1.36 cells and starts 8.3 mm left of the grid,
    // gap included; 3 takes one cell and starts at 13.3 mm.
    for (std::size_t i = runs.size(); i-- > 0;) {
      right -= RunSlot(runs[i]) * cell;
      lefts[i] = right;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      painter.drawText(QRectF(mm(lefts[i]), mm(top), mm(RunSlot(runs[i]) * cell), mm(cell)), Qt::AlignCenter,
                       Number(runs[i]));
    }
  }
  for (int x = 0; x < clues.width; ++x) {
    const puzzle::Runs& runs = clues.columns[static_cast<std::size_t>(x)];
    const double left = layout.gridLeft + x * cell;
    const double bottom = layout.gridTop - 0.3 * cell;
    if (runs.empty()) {
      painter.drawText(QRectF(mm(left), mm(bottom - cell), mm(cell), mm(cell)), Qt::AlignCenter, "0");
      continue;
    }
    // Each number is one cell high and the stack ends at the gap, so shorter clues start lower:
    // three numbers in 5 mm cells start 16.5 mm above the grid.
    const double top = bottom - static_cast<double>(runs.size()) * cell;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const double font = ColumnNumberFont(cell, runs[i]);
      const double stretch = ColumnNumberStretch(cell, runs[i]);
      // Comparing doubles exactly works here: an unshrunk number's font is the same product of
      // factor and cell as clueFont. Three digits shrink it to about 0.738 of the cell, with a
      // stretch of 0.6.
      if (font != layout.clueFont) painter.setFont(Font(font));
      const QRectF box(mm(left), mm(top + static_cast<double>(i) * cell), mm(cell), mm(cell));
      if (stretch < 1.0) {
        // Narrowed, keeping the digits' height: the numbers stay as tall as their neighbours.
        painter.save();
        painter.translate(box.center());
        painter.scale(stretch, 1.0);
        // The box is widened by as much as the scaling narrows it, so it covers the cell again: 30
        // dots at a stretch of 0.6 become 50 here and 30 on the page.
        painter.drawText(
            QRectF(-box.width() / stretch / 2, -box.height() / 2, box.width() / stretch, box.height()),
            Qt::AlignCenter, Number(runs[i]));
        painter.restore();
      } else {
        painter.drawText(box, Qt::AlignCenter, Number(runs[i]));
      }
      if (font != layout.clueFont) painter.setFont(Font(layout.clueFont));
    }
  }

  DrawLines(painter, mm, layout, clues.width, clues.height);
  painter.restore();
}

}  // namespace velmaro::sheet
