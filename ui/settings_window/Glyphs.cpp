/*
 * Paints the running figure with QPainter calls instead of loading a picture, then passes it, like
 * the ready-made check mark, through a glyph strip to become a button icon.
 */
#include "ui/settings_window/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/Glyph.h"

namespace velmaro::ui::glyphs {

QImage RunningFigure() {
  QImage image(18, 18, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Keyed on a colour later: every pixel fully on or off.
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor green(0, 128, 0);
  // Without a pen the head is fill alone; an outline would make it larger.
  p.setPen(Qt::NoPen);
  p.setBrush(green);
  p.drawEllipse(QRect(10, 1, 4, 4));  // head
  p.setBrush(Qt::NoBrush);
  // Square caps carry each 2-pixel line one pixel past its end points, so body and legs overlap
  // where they meet at (8, 11).
  p.setPen(QPen(green, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawLine(QPointF(11, 6), QPointF(8, 11));                                                 // body
  p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 6), QPointF(11, 9), QPointF(14, 8)}));  // arms
  p.drawPolyline(QPolygonF({QPointF(2, 14), QPointF(5, 13), QPointF(8, 11)}));                // back leg
  p.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(11, 13), QPointF(12, 16)}));              // front leg
  return image;
}

QIcon ApplyIcon() { return IconFromGlyphStrip(GlyphStrip(CheckMark())); }
QIcon DefaultsIcon() { return IconFromGlyphStrip(GlyphStrip(RunningFigure())); }

}  // namespace velmaro::ui::glyphs
