#include "widgets/Style.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyleOption>

namespace velmaro::ui {

namespace {

// The caption starts this far from the group's left edge, with a small gap on each side of its text.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionGap = 2;

const QStyleOptionGroupBox* PlainGroupBox(QStyle::ComplexControl control, const QStyleOptionComplex* option) {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  // A checkable group box keeps the base style's look: its check box needs the base's geometry.
  if (control != QStyle::CC_GroupBox || !box || (box->subControls & QStyle::SC_GroupBoxCheckBox))
    return nullptr;
  return box;
}

}  // namespace

QRect PlatformStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                    const QWidget* widget) const {
  const QStyleOptionGroupBox* box = PlainGroupBox(control, option);
  if (!box) return QProxyStyle::subControlRect(control, option, sub, widget);
  const QFontMetrics& metrics = box->fontMetrics;
  // The frame's top line lies at half the caption's height, caption or not.
  const int lineY = metrics.height() / 2;
  const QRect frame = box->rect.adjusted(0, lineY, 0, 0);
  switch (sub) {
    case SC_GroupBoxFrame:
      return frame;
    case SC_GroupBoxContents:
      return frame.adjusted(2, 2, -2, -2);
    case SC_GroupBoxLabel: {
      if (box->text.isEmpty()) return {};
      const int width = metrics.horizontalAdvance(box->text) + 2 * kCaptionGap;
      return QRect(box->rect.left() + kCaptionLeft, box->rect.top(), width, metrics.height())
          .intersected(box->rect);
    }
    default:
      return QProxyStyle::subControlRect(control, option, sub, widget);
  }
}

void PlatformStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
  const QStyleOptionGroupBox* box = PlainGroupBox(control, option);
  if (!box) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
  painter->save();
  if (box->subControls & SC_GroupBoxFrame) {
    // An etched line, dark over light; drawn here because the base styles place their group frame
    // below the caption whatever rectangle they are given.
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    QRegion clip(box->rect);
    if (!label.isEmpty()) clip -= QRegion(label);
    painter->setClipRegion(clip);
    painter->setPen(box->palette.color(QPalette::Mid));
    painter->drawRect(frame.adjusted(0, 0, -2, -2));
    painter->setPen(box->palette.color(QPalette::Light));
    painter->drawRect(frame.adjusted(1, 1, -1, -1));
    painter->setClipping(false);
  }
  if ((box->subControls & SC_GroupBoxLabel) && !label.isEmpty()) {
    proxy()->drawItemText(painter, label.adjusted(kCaptionGap, 0, -kCaptionGap, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                          box->state & State_Enabled, box->text, QPalette::WindowText);
  }
  painter->restore();
}

QIcon PlatformStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(icon, option, widget);
  // A double chevron pointing along the bar: to the right, or down for a vertical bar.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(option ? option->palette.color(QPalette::ButtonText) : QColor(Qt::black), 1.5));
  painter.setRenderHint(QPainter::Antialiasing);
  if (icon == SP_ToolBarVerticalExtensionButton) {
    painter.translate(16, 0);
    painter.rotate(90);
  }
  for (const int x : {4, 9})
    painter.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 4, 8), QPointF(x, 12)}));
  painter.end();
  return QIcon(pixmap);
}

void InstallPlatformStyle() { QApplication::setStyle(new PlatformStyle); }

}  // namespace velmaro::ui
