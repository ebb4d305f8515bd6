#pragma once
// A one-line label that never widens its window: a text too long for it ends in "…" and is shown whole in
// its tooltip.
#include <QLabel>

namespace velmaro::ui {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  // Shadow QLabel's: the text is kept whole, and shown as far as it fits.
  void setText(const QString& text);
  void clear() { setText(QString()); }
  QString text() const { return full_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString full_;
};

}  // namespace velmaro::ui
