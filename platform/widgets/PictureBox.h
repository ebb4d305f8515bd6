#pragma once
// A picture slot's box: draws its picture stretched to the box, sampling only the pixels it shows.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "platform/Bitmap.h"

namespace velmaro::ui {

class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  Picture& picture() { return picture_; }
  // Call after changing the picture: the box repaints at the next paint, coalesced to about 30 a second.
  void Changed();
  // Repaint at once.
  void RedrawNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture picture_;
  QElapsedTimer sinceRepaint_;
  QTimer pending_;
};

}  // namespace velmaro::ui
