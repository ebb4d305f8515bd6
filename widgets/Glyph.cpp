/*
 * Builds button glyphs in code and converts them to and from a strip of two images keyed on one
 * colour. PaintGlyph gives a drawing its transparent canvas, GlyphStrip puts that image beside its
 * DisabledTwin, and IconFromGlyphStrip cuts the strip into the two states of a QIcon. Since the
 * key is an ordinary colour, a glyph pixel of exactly that colour comes out transparent in the
 * icon.
 */
#include "widgets/Glyph.h"

#include <QPainter>
#include <QPixmap>

namespace velmaro::ui {

namespace {

// Rows are read and written in place: the buttons' glyphs are made at every start.
const QRgb* Row(const QImage& image, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); }
// The cast holds only for 32-bit formats, hence the conversions before each use.
QRgb* Row(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

bool Opaque(QRgb pixel) { return qAlpha(pixel) >= 128; }

}  // namespace

QImage DisabledTwin(const QImage& glyph) {
  const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
  QImage twin(source.size(), QImage::Format_ARGB32);
  twin.fill(Qt::transparent);
  for (int y = 0; y < source.height(); ++y) {
    const QRgb* row = Row(source, y);
    const QRgb* above = y > 0 ? Row(source, y - 1) : nullptr;
    QRgb* out = Row(twin, y);
    for (int x = 0; x < source.width(); ++x) {
      // The shape wins over its shadow: a lone opaque pixel at (2, 2) gives grey there and white
      // at (3, 3). Shadow falling outside the image is dropped.
      if (Opaque(row[x]))
        out[x] = qRgb(128, 128, 128);
      else if (above != nullptr && x > 0 && Opaque(above[x - 1]))
        out[x] = qRgb(255, 255, 255);
    }
  }
  return twin;
}

QImage GlyphStrip(const QImage& glyph) {
  const QImage normal = glyph.convertToFormat(QImage::Format_ARGB32);
  const QImage twin = DisabledTwin(glyph);
  // An 18 x 18 glyph gives a strip 36 wide and 18 high, with the twin starting at column 18.
  const int side = normal.width();
  QImage strip(side * 2, normal.height(), QImage::Format_RGB32);
  strip.fill(kGlyphTransparent);
  // Half-covered edge pixels would blend with olive and survive the colour key: keep them whole or not at
  // all.
  for (int y = 0; y < normal.height(); ++y) {
    const QRgb* left = Row(normal, y);
    const QRgb* right = Row(twin, y);
    QRgb* out = Row(strip, y);
    for (int x = 0; x < side; ++x) {
      if (Opaque(left[x])) out[x] = left[x] | 0xFF000000u;
      if (Opaque(right[x])) out[side + x] = right[x] | 0xFF000000u;
    }
  }
  return strip;
}

QIcon IconFromGlyphStrip(const QImage& strip) {
  const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
  const int side = source.width() / 2;
  // Alpha is masked off here and in the comparison below, so only the colour decides.
  const QRgb key = kGlyphTransparent.rgb() & 0xFFFFFF;
  auto half = [&](int left) {
    QImage image(side, source.height(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
      const QRgb* in = Row(source, y) + left;
      QRgb* out = Row(image, y);
      for (int x = 0; x < side; ++x) out[x] = (in[x] & 0xFFFFFF) == key ? qRgba(0, 0, 0, 0) : in[x];
    }
    return QPixmap::fromImage(image);
  };
  QIcon icon;
  icon.addPixmap(half(0), QIcon::Normal);
  icon.addPixmap(half(side), QIcon::Disabled);
  return icon;
}

QImage PaintGlyph(int side, const std::function<void(QPainter&)>& draw) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  draw(painter);
  return image;
}

void DrawTick(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& colour) {
  // The square cap carries both ends about 1.5 pixels beyond `a` and `c`, so leave room at the
  // edges.
  QPen pen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  p.setPen(pen);
  p.drawPolyline(QPolygonF({a, b, c}));
}

QImage CheckMark() {
  return PaintGlyph(18, [](QPainter& p) {
    // The darker tick goes first; the lighter one, a pixel higher, covers all but its lower edge.
    DrawTick(p, {3, 9}, {7, 13}, {15, 4}, QColor(0, 80, 0));
    DrawTick(p, {3, 8}, {7, 12}, {15, 3}, QColor(0, 128, 0));
  });
}

}  // namespace velmaro::ui
