/*
 * Paints the main window's small pictures in code, so that no image files are needed for them. The
 * button and menu pictures hand PaintGlyph a size and a function that draws with the painter it is
 * given; inside it later shapes cover earlier ones, so the order of the calls matters. The
 * yin-yang is instead computed pixel by pixel into a one-bit image, which the icon function keeps
 * and wraps.
 */
#include "ui/main_window/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "widgets/Glyph.h"

namespace velmaro::ui::glyphs {

namespace {

const QColor kGreen(0, 128, 0);
const QColor kDarkGreen(0, 80, 0);
const QColor kRed(200, 0, 0);

}  // namespace

QImage DoubleCheckMark() {
  return PaintGlyph(18, [](QPainter& p) {
    DrawTick(p, {1, 9}, {4, 12}, {10, 4}, kGreen);
    // The dark tick lies one unit below the green one drawn after it, so only its lower edge stays
    // visible as a shadow. Swapping the two would hide the green.
    DrawTick(p, {7, 11}, {10, 14}, {16, 5}, kDarkGreen);
    DrawTick(p, {7, 10}, {10, 13}, {16, 4}, kGreen);
  });
}

QImage RedCross() {
  return PaintGlyph(18, [](QPainter& p) {
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(4, 4), QPointF(13, 13));
    p.drawLine(QPointF(13, 4), QPointF(4, 13));
  });
}

QImage OpenPicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(96, 64, 0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 4, 12, 9);
    p.drawRect(1, 3, 5, 1);
    p.setBrush(QColor(255, 230, 130));
    // The lighter front is drawn last, over the lower part of the body; its top edge is shifted
    // two units right of its bottom edge, which makes it slant.
    p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
  });
}

QImage SavePicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(0, 0, 64));
    p.setBrush(QColor(40, 60, 160));
    // An outlined rectangle reaches one unit beyond its width and height: 1 + 13 ends at 14,
    // leaving a margin of one unit on both sides of the 16.
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(4, 9, 7, 5);
  });
}

QImage ExitPicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(64, 32, 0));
    p.setBrush(QColor(160, 100, 40));
    p.drawRect(2, 1, 8, 13);
    p.setPen(QPen(kRed, 2));
    p.drawLine(8, 8, 14, 8);
    p.drawLine(12, 5, 14, 8);
    p.drawLine(12, 11, 14, 8);
  });
}

QImage SettingsPicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(64, 64, 64));
    // The lines come first so that the knobs cover them. Each knob is centred on its line: from 1
    // to 5 around 3, 6 to 10 around 8, 11 to 15 around 13.
    for (int y : {3, 8, 13}) p.drawLine(1, y, 14, y);
    p.setBrush(QColor(0, 0, 160));
    p.drawRect(3, 1, 3, 4);
    p.drawRect(9, 6, 3, 4);
    p.drawRect(5, 11, 3, 4);
  });
}

QImage BlackWhitePicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(14, 1), QPoint(1, 14)}));
  });
}

QImage PriorityPicture() {
  return PaintGlyph(16, [](QPainter& p) {
    // Without a pen the shapes have no outline, and each shaft ends exactly at the base of its
    // arrowhead, at 6 and at 10.
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({QPoint(4, 1), QPoint(8, 6), QPoint(0, 6)}));
    p.drawRect(3, 6, 3, 8);
    p.setBrush(kRed);
    p.drawPolygon(QPolygon({QPoint(12, 15), QPoint(8, 10), QPoint(16, 10)}));
    p.drawRect(10, 2, 3, 8);
  });
}

QImage ModePicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(64, 64, 64));
    const bool cells[4][4] = {{1, 0, 1, 1}, {0, 1, 0, 0}, {1, 1, 0, 1}, {0, 0, 1, 0}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        p.setBrush(cells[r][c] ? Qt::black : Qt::white);
        // With its outline a cell takes 4 units, the same as the step, so neighbours touch without
        // overlapping and the last one ends at 15.
        p.drawRect(c * 4, r * 4, 3, 3);
      }
  });
}

QImage AboutPicture() {
  return PaintGlyph(16, [](QPainter& p) {
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(60, 110, 220));
    p.drawEllipse(1, 1, 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(7, 3, 2, 2);
    p.drawRect(7, 6, 2, 6);
  });
}

QImage YinYang() {
  // Pixels hold indexes into the colour table, not colours. Filling with 0 first keeps everything
  // outside the circle transparent, since the loop skips it.
  QImage image(32, 32, QImage::Format_Mono);
  image.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
  image.fill(0);
  // Squared distances, exact at these half-pixel centres: the same pixels as comparing the distances,
  // without a square root for each.
  const double c = 16.0, r = 16.0, half = r / 2, dot = r / 6;
  const auto squared = [](double dx, double dy) { return dx * dx + dy * dy; };
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = squared(px - c, py - c);
      if (d > r * r) continue;
      // The heads are circles of radius 8 centred at y = 8 and y = 24, and the dots share their
      // centres with a radius of 16 / 6.
      const double toTop = squared(px - c, py - (c - half));
      const double toBottom = squared(px - c, py - (c + half));
      // Dark: the right half with the upper head, less the lower head (the light half's).
      bool dark = (px >= c || toTop <= half * half) && toBottom > half * half;
      // From here each test overrides the ones before, so the order counts. Pixel (16,8) is in the
      // dark right half, but its squared distance to the upper centre is 0.5, below about 7.1, so
      // it turns transparent. Pixel (0,16) is in the light half, but its 240.5 exceeds 14.5
      // squared, 210.25, so the outline makes it dark.
      if (toTop <= dot * dot) dark = false;        // the dark half's dot shows through
      if (toBottom <= dot * dot) dark = true;      // the light half's dot
      if (d > (r - 1.5) * (r - 1.5)) dark = true;  // the outline that shows where the light half ends
      image.setPixel(x, y, dark ? 1 : 0);
    }
  return image;
}

QIcon ApplicationIcon() {
  // Drawn once: the application and the main window both take it at start.
  static const QImage picture = YinYang();
  // Only the QImage is kept between calls; the pixmap is made anew each time and needs the
  // QApplication to exist already.
  return QIcon(QPixmap::fromImage(picture));
}

}  // namespace velmaro::ui::glyphs
