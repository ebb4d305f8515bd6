#pragma once
// The settings window: target size, blur level and darkness threshold.
#include <QDialog>

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* parent = nullptr);
  // Threshold (TrackBar1 position, 1..255) and blur level (TrackBar2 position, 2..4).
  int Threshold() const;
  int BlurLevel() const;
};
