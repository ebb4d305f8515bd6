/*
 * Builds two-state button pictures and turns them back into icons. GlyphStrip paints the glyph and
 * its DisabledTwin side by side on the olive key colour; IconFromGlyphStrip cuts such a strip in
 * half and clears the key. Both drawing steps split pixels at alpha 128, so the two halves keep
 * the same outline.
 */
#include "platform/widgets/Glyph.h"

#include <QPainter>
#include <QPixmap>

namespace velmaro::ui {

QImage DisabledTwin(const QImage& glyph) {
  const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
  QImage twin(source.size(), QImage::Format_ARGB32);
  twin.fill(Qt::transparent);
  // Outside the image counts as transparent, so the shadow test may ask for x - 1 = -1.
  auto opaque = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < source.width() && y < source.height() && qAlpha(source.pixel(x, y)) >= 128;
  };
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      // Shape wins over shadow: an opaque pixel at (3,3) whitens (4,4) only if that one is not
      // opaque itself.
      if (opaque(x, y))
        twin.setPixel(x, y, qRgb(128, 128, 128));
      else if (opaque(x - 1, y - 1))
        twin.setPixel(x, y, qRgb(255, 255, 255));
    }
  return twin;
}

QImage GlyphStrip(const QImage& glyph) {
  QImage strip(glyph.width() * 2, glyph.height(), QImage::Format_RGB32);
  strip.fill(kGlyphTransparent);
  QImage normal = glyph.convertToFormat(QImage::Format_ARGB32);
  // Half-covered edge pixels would blend with olive and survive the colour key: keep them whole or not at
  // all.
  for (int y = 0; y < normal.height(); ++y)
    for (int x = 0; x < normal.width(); ++x) {
      const QRgb p = normal.pixel(x, y);
      normal.setPixel(x, y, qAlpha(p) >= 128 ? qRgba(qRed(p), qGreen(p), qBlue(p), 255) : qRgba(0, 0, 0, 0));
    }
  QPainter painter(&strip);
  painter.drawImage(0, 0, normal);
  painter.drawImage(glyph.width(), 0, DisabledTwin(glyph));
  return strip;
}

QIcon IconFromGlyphStrip(const QImage& strip) {
  // A 32 by 16 strip gives halves starting at 0 and 16.
  const int side = strip.width() / 2;
  auto half = [&](int left) {
    QImage image = strip.copy(left, 0, side, strip.height()).convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off, so colour alone decides what becomes transparent.
    const QRgb key = kGlyphTransparent.rgb();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF)) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
  };
  QIcon icon;
  icon.addPixmap(half(0), QIcon::Normal);
  icon.addPixmap(half(side), QIcon::Disabled);
  return icon;
}

}  // namespace velmaro::ui
