#pragma once
// Holds the puzzle window's workers at their deliveries until the test lets them go: a test sees what the
// window does while a worker still runs, without timing anything.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/puzzle_window/Background.h"

namespace velmaro::test {

class HeldWorkers {
 public:
  HeldWorkers() {
    {
      const std::lock_guard lock(Get().mutex);
      Get().holding = true;
      Get().held = Get().passed = 0;
      Get().gaveUp = false;
    }
    ui::Background::SetDeliveryHook(&Wait);
  }
  ~HeldWorkers() {
    Release();
    ui::Background::SetDeliveryHook(nullptr);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  // Deliveries waiting now, and those let through since the test began.
  int Held() const { return Read(&State::held); }
  int Passed() const { return Read(&State::passed); }
  // A worker stopped waiting by itself: something waited for it while the test held it.
  bool GaveUp() const {
    const std::lock_guard lock(Get().mutex);
    return Get().gaveUp;
  }
  void Release() {
    {
      const std::lock_guard lock(Get().mutex);
      Get().holding = false;
    }
    Get().changed.notify_all();
  }

 private:
  // Far longer than any worker's step: only a window that waits for its worker runs into it.
  static constexpr std::chrono::seconds kGiveUp{5};
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, gaveUp = false;
    int held = 0, passed = 0;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static int Read(int State::*count) {
    const std::lock_guard lock(Get().mutex);
    return Get().*count;
  }
  static void Wait() {
    State& state = Get();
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
};

}  // namespace velmaro::test
