/*
 * Draws a text document either as ordinary text or as a grid of square cells, depending on the
 * zoom level. In the cell levels the scroll bars count lines and characters, and painting, mouse
 * placement and cursor tracking all convert through CellSide and those scroll values. The base
 * class keeps the text, cursor and selection but works out its own scroll ranges, so the cell
 * ranges are set again after text, layout, size or zoom changes. In the text levels nearly
 * everything is left to the base class.
 */
#include "ui/preview_window/MatrixView.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace velmaro::ui {

namespace {

QFont TextFont(int pixelSize) {
  QFont font = MatrixView::DesignFont();
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QFont MatrixView::DesignFont() {
  QFont font(QStringLiteral("Microsoft Sans Serif"));
  font.setBold(true);
  font.setPixelSize(1);
  return font;
}

MatrixView::MatrixView(QWidget* parent) : QPlainTextEdit(parent) {
  // Without wrapping, each text block is one line, so block numbers, vertical scroll values and
  // cell rows count the same thing.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(DesignFont());
  // Connected after the text box's own handlers, so that the cells' scroll ranges win.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    // Must come before the adjustment, which would otherwise use the old length.
    longest_ = -1;
    AdjustCellScrollBars();
  });
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &MatrixView::AdjustCellScrollBars);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (Cells()) {
      // After the text box has scrolled to the cursor by its own (1-pixel) geometry.
      QTimer::singleShot(0, this, &MatrixView::KeepCursorInCells);
      viewport()->update();
    }
  });
  connect(this, &QPlainTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

int MatrixView::CellSize() const { return Cells() ? kCellSizes[level_] : 0; }

// Painting and mouse positions use logical pixels: at a device ratio of 2, a 3 pixel cell has a
// side of 1.5.
qreal MatrixView::CellSide() const { return CellSize() / devicePixelRatioF(); }

void MatrixView::SetZoomLevel(int level) {
  level = std::clamp(level, 0, kLevels - 1);
  if (level == level_) return;
  // The top line is kept across the change of font and ranges; setValue limits it to the new
  // range.
  const int top = verticalScrollBar()->value();
  level_ = level;
  // Text levels follow the five cell levels, so level 7 takes kFontSizes[2], 14 pixels. level_ is
  // set first because Cells() reads it.
  setFont(Cells() ? DesignFont() : TextFont(kFontSizes[level_ - std::size(kCellSizes)]));
  AdjustCellScrollBars();
  verticalScrollBar()->setValue(top);
  if (Cells()) KeepCursorInCells();
  viewport()->update();
}

int MatrixView::LongestLine() {
  if (longest_ < 0) {
    longest_ = 0;
    // A block's length includes its separator, hence the 1 taken off; an empty document gives 0.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      longest_ = std::max(longest_, block.length() - 1);
  }
  return longest_;
}

int MatrixView::FittingLevel() {
  const QSize room = viewport()->size() * devicePixelRatioF();
  // Tries sides 6, 4, 3 and 2 in device pixels; level 0 is the fallback and is not measured. For
  // 40 lines of 100 characters in a 300 x 150 box, side 4 needs 400 x 160, but side 3 needs 300 x
  // 120, so level 2 is returned. The 64-bit side keeps the products from overflowing.
  for (int level = static_cast<int>(std::size(kCellSizes)) - 1; level > 0; --level) {
    const qint64 side = kCellSizes[level];
    if (LongestLine() * side <= room.width() && document()->blockCount() * side <= room.height())
      return level;
  }
  return 0;
}

void MatrixView::AdjustCellScrollBars() {
  if (!Cells()) return;
  const qreal side = CellSide();
  // Rounded down to count whole cells, so the last line can be scrolled fully into view. With a
  // height of 100 and a side of 3, 33 rows fit, and 200 lines give a maximum of 167. A single step
  // is then 5 lines, about 16 pixels.
  const int rows = std::max(1, static_cast<int>(viewport()->height() / side));
  const int columns = std::max(1, static_cast<int>(viewport()->width() / side));
  const int step = std::max(1, static_cast<int>(16 / side));
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, std::max(0, document()->blockCount() - rows));
  vertical->setPageStep(rows);
  vertical->setSingleStep(step);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, LongestLine() - columns));
  horizontal->setPageStep(columns);
  horizontal->setSingleStep(step);
}

void MatrixView::KeepCursorInCells() {
  // Checked again because the deferred call may arrive after a zoom to a text level.
  if (!Cells()) return;
  const qreal side = CellSide();
  const int rows = std::max(1, static_cast<int>(viewport()->height() / side));
  const int columns = std::max(1, static_cast<int>(viewport()->width() / side));
  AdjustCellScrollBars();
  const QTextCursor cursor = textCursor();
  QScrollBar* vertical = verticalScrollBar();
  const int row = cursor.blockNumber();
  if (row < vertical->value()) vertical->setValue(row);
  if (row >= vertical->value() + rows) vertical->setValue(row - rows + 1);
  QScrollBar* horizontal = horizontalScrollBar();
  const int column = cursor.positionInBlock();
  if (column < horizontal->value()) horizontal->setValue(column);
  if (column >= horizontal->value() + columns) horizontal->setValue(column - columns + 1);
  viewport()->update();
}

void MatrixView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // After the base class, whose own resize handling sets ranges by text geometry.
  AdjustCellScrollBars();
}

void MatrixView::scrollContentsBy(int dx, int dy) {
  QPlainTextEdit::scrollContentsBy(dx, dy);
  // The text box scrolls by its own line heights; the cells are drawn afresh.
  if (Cells()) viewport()->update();
}

void MatrixView::paintEvent(QPaintEvent* event) {
  if (!Cells()) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  const qreal side = CellSide();
  // Rounded up, unlike for the scroll ranges, so that cells cut by the edge are painted too.
  const int rows = static_cast<int>(std::ceil(viewport()->height() / side));
  const int columns = static_cast<int>(std::ceil(viewport()->width() / side));
  if (rows <= 0 || columns <= 0) return;
  const QPalette& colours = palette();
  const QRgb light = colours.color(QPalette::Base).rgb();
  const QRgb dark = colours.color(QPalette::Text).rgb();
  const QRgb other = colours.color(QPalette::Mid).rgb();
  const QColor highlight = colours.color(QPalette::Highlight);
  const QRgb selectedLight = highlight.lighter(160).rgb();
  const QRgb selectedDark = highlight.darker(160).rgb();

  // One image pixel per cell, stretched without smoothing: each cell a square of `side`.
  QImage cells(columns, rows, QImage::Format_RGB32);
  // Stays visible to the right of short lines and below the last one.
  cells.fill(light);
  const int top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  const QTextCursor cursor = textCursor();
  const int selectionStart = cursor.selectionStart(), selectionEnd = cursor.selectionEnd();
  QTextBlock block = document()->findBlockByNumber(top);
  for (int row = 0; row < rows && block.isValid(); ++row, block = block.next()) {
    const QString text = block.text();
    const int start = block.position();
    auto* line = reinterpret_cast<QRgb*>(cells.scanLine(row));
    // A line that ends before the left column gives an empty loop.
    const int end = std::min<int>(text.size(), left + columns);
    for (int i = left; i < end; ++i) {
      const QChar c = text[i];
      const bool isLight = c == u'0' || c.isSpace();
      QRgb colour = isLight ? light : (c >= u'1' && c <= u'9') ? dark : other;
      // Selection bounds are positions in the whole document, so the block's start is added.
      // Selected characters have two shades only: grey ones take the dark one.
      if (start + i >= selectionStart && start + i < selectionEnd)
        colour = isLight ? selectedLight : selectedDark;
      line[i - left] = colour;
    }
  }
  QPainter painter(viewport());
  painter.drawImage(QRectF(0, 0, columns * side, rows * side), cells);

  // The cursor: a line at the left edge of its cell, tall enough to be found; cells too small to edit
  // in are left whole.
  if (hasFocus() && CellSize() >= 3) {
    const int row = cursor.blockNumber() - top, column = cursor.positionInBlock() - left;
    // A column equal to columns is let through, as the cursor may stand after the last character.
    if (row >= 0 && row < rows && column >= 0 && column <= columns) {
      const qreal height = std::max<qreal>(side, 5);
      painter.fillRect(
          QRectF(column * side, row * side + (side - height) / 2, std::max<qreal>(1, side / 4), height),
          Qt::red);
    }
  }
}

void MatrixView::PlaceCursor(QPoint at, bool keepAnchor) {
  const qreal side = CellSide();
  const int row = verticalScrollBar()->value() + static_cast<int>(std::floor(at.y() / side));
  // Rows round down to the cell under the pointer, columns to the nearest cell edge: with a side
  // of 4, x = 9 gives edge 2 and x = 10 gives edge 3. A drag above the box gives a row before the
  // top one, and the cursor change then scrolls the view to it.
  const int column = horizontalScrollBar()->value() + static_cast<int>(std::lround(at.x() / side));
  QTextBlock block = document()->findBlockByNumber(std::clamp(row, 0, document()->blockCount() - 1));
  QTextCursor cursor = textCursor();
  // The upper limit is the end of the line, before its separator, so a click past a short line
  // lands there.
  cursor.setPosition(block.position() + std::clamp(column, 0, block.length() - 1),
                     keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
}

void MatrixView::mousePressEvent(QMouseEvent* event) {
  // The base class would place the cursor by the 1-pixel font's geometry, so it gets mouse buttons
  // only in the text levels.
  if (!Cells()) return QPlainTextEdit::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton)
    PlaceCursor(event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

void MatrixView::mouseMoveEvent(QMouseEvent* event) {
  if (!Cells()) return QPlainTextEdit::mouseMoveEvent(event);
  if (event->buttons() & Qt::LeftButton) PlaceCursor(event->position().toPoint(), true);
}

void MatrixView::mouseReleaseEvent(QMouseEvent* event) {
  if (!Cells()) QPlainTextEdit::mouseReleaseEvent(event);
}

void MatrixView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!Cells()) QPlainTextEdit::mouseDoubleClickEvent(event);
}

void MatrixView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int delta = event->angleDelta().y();
    // One level per event, however large the turn; SetZoomLevel limits the result at both ends.
    if (delta != 0) SetZoomLevel(level_ + (delta > 0 ? 1 : -1));
    event->accept();
    return;
  }
  QPlainTextEdit::wheelEvent(event);
}

void MatrixView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_Plus:
      // The equals key counts as plus, so Shift is not needed where both share a key.
      case Qt::Key_Equal:
        SetZoomLevel(level_ + 1);
        return;
      case Qt::Key_Minus:
        SetZoomLevel(level_ - 1);
        return;
      default:
        break;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace velmaro::ui
