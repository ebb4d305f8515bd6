#pragma once
// One kind of work on worker threads: starting it again cancels the run before. A run ends on its own
// thread without holding up the caller, and may outlive its owner: it then delivers nothing, and the
// process waits for it only at its exit.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmaro::ui {

class Background {
 public:
  // Queues `call` to run on the owner's thread; dropped once the Background is gone.
  using Deliver = std::function<void(std::function<void()> call)>;
  using Work = std::function<void(const std::atomic<bool>& cancel, const Deliver& deliver)>;

  explicit Background(QObject* owner);
  // Cancels every run and does not wait for them.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Cancels the run before (if any) and runs `work` on a new thread.
  void Start(Work work);
  // Cancels the current run; it still ends by itself.
  void Cancel();

  // Runs started from now on call `hook` on their thread before each delivery: tests hold the workers
  // there to see what the window does meanwhile. Nothing else sets it.
  using DeliveryHook = std::function<void()>;
  static void SetDeliveryHook(DeliveryHook hook);

 private:
  // What the runs and the owner share: the owner while it lives.
  struct Link {
    std::mutex mutex;
    QObject* owner = nullptr;
  };
  struct Run {
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    std::thread thread;
  };
  friend class Reaper;
  void JoinEnded();

  std::shared_ptr<Link> link_;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace velmaro::ui
