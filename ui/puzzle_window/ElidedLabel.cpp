/*
 * Keeps the whole text in full_ and gives QLabel only what fits, cut anew at each setText and each
 * resize.
 */
#include "ui/puzzle_window/ElidedLabel.h"

#include <QFontMetrics>

namespace velmaro::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // Ignored lets the layout give any width, so a long text cannot push the window wider.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setText(const QString& text) {
  full_ = text;
  Elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }
QSize ElidedLabel::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
  setToolTip(shown == full_ ? QString() : full_);
  QLabel::setText(shown);
}

}  // namespace velmaro::ui
