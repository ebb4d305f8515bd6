#pragma once
// Button glyphs as the buttons store them: one picture holding the normal image and its grey disabled
// twin side by side, olive standing for transparent.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <functional>

class QPainter;

namespace velmaro::ui {

inline const QColor kGlyphTransparent(128, 128, 0);  // olive

// `glyph` is a square image drawn on a transparent background; returns the two-image strip on olive.
QImage GlyphStrip(const QImage& glyph);
// The disabled twin of a glyph: its shape in grey with a white shadow one pixel down and right.
QImage DisabledTwin(const QImage& glyph);
// The icon of a strip: the left half for the normal state, the right half for the disabled state, olive
// made transparent.
QIcon IconFromGlyphStrip(const QImage& strip);

// A square glyph drawn on a transparent background without antialiasing, since glyphs are keyed on a
// colour later: every pixel fully on or off.
QImage PaintGlyph(int side, const std::function<void(QPainter&)>& draw);
// One tick of a check mark, three pixels wide.
void DrawTick(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& colour);
// The green check mark, 18 x 18, of the buttons that make the matrix and apply the settings.
QImage CheckMark();

}  // namespace velmaro::ui
