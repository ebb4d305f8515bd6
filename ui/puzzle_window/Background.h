#pragma once
// One kind of work on worker threads: starting it again cancels the run before, which ends on its own
// thread without holding up the caller.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velmaro::ui {

class Background {
 public:
  using Work = std::function<void(const std::atomic<bool>& cancel)>;
  Background() = default;
  ~Background() { Stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Cancels the run before (if any) and runs `work` on a new thread.
  void Start(Work work);
  // Cancels the current run; it still ends by itself.
  void Cancel();
  // Cancels and waits for every run to end.
  void Stop();

 private:
  struct Run {
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    std::thread thread;
  };
  void JoinEnded();

  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace velmaro::ui
