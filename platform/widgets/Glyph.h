#pragma once
// Button glyphs as the buttons store them: one picture holding the normal image and its grey disabled
// twin side by side, olive standing for transparent.
#include <QColor>
#include <QIcon>
#include <QImage>

namespace velmaro::ui {

inline const QColor kGlyphTransparent(128, 128, 0);  // olive

// `glyph` is a square image drawn on a transparent background; returns the two-image strip on olive.
QImage GlyphStrip(const QImage& glyph);
// The disabled twin of a glyph: its shape in grey with a white shadow one pixel down and right.
QImage DisabledTwin(const QImage& glyph);
// The icon of a strip: the left half for the normal state, the right half for the disabled state, olive
// made transparent.
QIcon IconFromGlyphStrip(const QImage& strip);

}  // namespace velmaro::ui
