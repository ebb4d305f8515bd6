#pragma once
// A progress bar whose positions outside its range are brought into it. QProgressBar ignores such a
// position, which would leave the bar empty where it must show full.
#include <QProgressBar>

namespace velmaro::ui {

class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  int Position() const { return position_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetPosition(int position);
  void SetMax(int max);  // the position follows into the new range

 private:
  void Show();
  int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace velmaro::ui
