#include "widgets/ProgressBar.h"

#include <algorithm>

namespace velmaro::ui {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  Show();
}

void ProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, std::max(min_, max_));
  Show();
}

void ProgressBar::SetMax(int max) {
  max_ = std::max(min_, max);
  SetPosition(position_);
}

void ProgressBar::Show() {
  // An empty range would turn QProgressBar into a busy indicator; show it as an empty bar instead.
  if (max_ == min_) {
    setRange(0, 1);
    setValue(0);
  } else {
    setRange(min_, max_);
    setValue(position_);
  }
}

}  // namespace velmaro::ui
