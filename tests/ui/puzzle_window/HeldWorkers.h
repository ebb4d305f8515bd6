#pragma once
// Holds the puzzle window's workers at their deliveries until the test lets them go: a test sees what the
// window does while a worker still runs, without timing anything. Only the runs started while it lives
// are held, so that workers left winding down by an earlier test go their way.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ui/puzzle_window/Background.h"

namespace velmaro::test {

class HeldWorkers {
 public:
  HeldWorkers() {
    ui::Background::SetDeliveryHook([state = state_] { Wait(*state); });
  }
  ~HeldWorkers() {
    Release();
    ui::Background::SetDeliveryHook(nullptr);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  // Deliveries waiting now, and those let through since.
  int Held() const { return Read(&State::held); }
  int Passed() const { return Read(&State::passed); }
  // A worker stopped waiting by itself: something waited for it while the test held it.
  bool GaveUp() const {
    const std::lock_guard lock(state_->mutex);
    return state_->gaveUp;
  }
  void Release() {
    {
      const std::lock_guard lock(state_->mutex);
      state_->holding = false;
    }
    state_->changed.notify_all();
  }

 private:
  // Far longer than any worker's step: only a window that waits for its worker runs into it.
  static constexpr std::chrono::seconds kGiveUp{5};
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true, gaveUp = false;
    int held = 0, passed = 0;
  };
  int Read(int State::*count) const {
    const std::lock_guard lock(state_->mutex);
    return (*state_).*count;
  }
  static void Wait(State& state) {
    std::unique_lock lock(state.mutex);
    ++state.held;
    if (!state.changed.wait_for(lock, kGiveUp, [&] { return !state.holding; })) {
      // The rest go through at once: one wait is proof enough.
      state.gaveUp = true;
      state.holding = false;
    }
    --state.held;
    ++state.passed;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmaro::test
