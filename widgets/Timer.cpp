/*
 * Passes the timeouts of a child QTimer on as Tick; the count begins only with SetEnabled(true),
 * not with construction.
 */
#include "widgets/Timer.h"

namespace velmaro::ui {

Timer::Timer(int intervalMs, QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setInterval(intervalMs);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &Timer::Tick);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled && !timer_->isActive())
    timer_->start();
  else if (!enabled)
    timer_->stop();
}

}  // namespace velmaro::ui
