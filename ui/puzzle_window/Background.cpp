/*
 * Keeps a list of runs, each a thread with its own cancel and ended flags: Start adds one after
 * joining those that have ended, and Stop waits for the rest.
 */
#include "ui/puzzle_window/Background.h"

#include <algorithm>

namespace velmaro::ui {

void Background::Start(Work work) {
  Cancel();
  JoinEnded();
  auto run = std::make_unique<Run>();
  // The thread keeps this address; it survives growth of runs_ because the Run itself is on the
  // heap.
  Run* raw = run.get();
  raw->thread = std::thread([raw, work = std::move(work)] {
    try {
      work(raw->cancel);
    } catch (...) {
      // The work reports its own errors; nothing may end the program from here.
    }
    // Set last, so JoinEnded waits only for the thread's return.
    raw->ended = true;
  });
  runs_.push_back(std::move(run));
}

void Background::Cancel() {
  for (const auto& run : runs_) run->cancel = true;
}

void Background::JoinEnded() {
  auto ended = std::stable_partition(runs_.begin(), runs_.end(), [](const auto& run) { return !run->ended; });
  for (auto it = ended; it != runs_.end(); ++it) (*it)->thread.join();
  runs_.erase(ended, runs_.end());
}

void Background::Stop() {
  Cancel();
  for (const auto& run : runs_) run->thread.join();
  runs_.clear();
}

}  // namespace velmaro::ui
