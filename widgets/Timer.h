#pragma once
// A timer whose enabling does not restart a running count (QTimer::start() does).
#include <QTimer>

namespace velmaro::ui {

class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(int intervalMs, QObject* parent = nullptr);

  bool Enabled() const { return timer_->isActive(); }
  void SetEnabled(bool enabled);
  int Interval() const { return timer_->interval(); }

 signals:
  void Tick();

 private:
  QTimer* timer_;
};

}  // namespace velmaro::ui
