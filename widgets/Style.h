#pragma once
// The desktop's Qt style with the corrections the fixed layouts need.
#include <QProxyStyle>

namespace velmaro::ui {

// A group box's frame line runs through the middle of its caption, as the layouts were designed for
// (Qt's styles put it below the caption, across the controls placed near the top). Everything else is
// the base style's.
class PlatformStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
  // The menu bar's extension button, drawn here: the base style reads it from an image file, which
  // loads every image format plugin of Qt (and their libraries) while the window is being made.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

// Makes PlatformStyle, over the desktop's style, the application's style.
void InstallPlatformStyle();

}  // namespace velmaro::ui
