#pragma once
// A picture slot's box: draws its picture stretched to the box, sampling only the pixels it shows.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "core/Bitmap.h"

namespace velmaro::ui {

class PictureBox : public QWidget {
  Q_OBJECT
 public:
  // A redraw costs far more than a row of pixel work: during a long operation the box repaints at most
  // once per interval, and once more after the last change.
  static constexpr int kRedrawIntervalMs = 33;

  explicit PictureBox(QWidget* parent = nullptr);

  Picture& picture() { return picture_; }
  const Picture& picture() const { return picture_; }
  // Call after changing the picture: the box repaints at the next paint, coalesced to about 30 a second.
  void Changed();
  // Repaint at once.
  void RedrawNow();
  int PaintCount() const { return paints_; }

  // The picture stretched to `frame`'s size, one sample per frame pixel (nearest pixel to each centre).
  static void Sample(const Bitmap& bitmap, QImage& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void QueueUpdate();
  bool ShowsPicture() const;
  void UpdateOpacity();

  Picture picture_;
  QElapsedTimer sinceRepaint_;
  QTimer pending_;
  bool updateQueued_ = false;
  int paints_ = 0;
  QImage frame_;
};

}  // namespace velmaro::ui
