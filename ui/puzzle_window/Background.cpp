#include "ui/puzzle_window/Background.h"

#include <algorithm>

namespace velmaro::ui {

namespace {

std::mutex hookMutex;
std::shared_ptr<const Background::DeliveryHook> deliveryHook;

std::shared_ptr<const Background::DeliveryHook> CurrentHook() {
  const std::lock_guard lock(hookMutex);
  return deliveryHook;
}

}  // namespace

// The runs whose owners have gone: joined as they end, and the rest when the process exits, so that no
// thread is still running while the program's statics are destroyed.
class Reaper {
 public:
  static Reaper& Get() {
    static Reaper reaper;
    return reaper;
  }
  void Take(std::vector<std::unique_ptr<Background::Run>>&& runs) {
    const std::lock_guard lock(mutex_);
    for (auto& run : runs) runs_.push_back(std::move(run));
    auto ended =
        std::stable_partition(runs_.begin(), runs_.end(), [](const auto& run) { return !run->ended; });
    for (auto it = ended; it != runs_.end(); ++it) (*it)->thread.join();
    runs_.erase(ended, runs_.end());
  }
  ~Reaper() {
    for (const auto& run : runs_) run->thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Background::Run>> runs_;
};

Background::Background(QObject* owner) : link_(std::make_shared<Link>()) {
  link_->owner = owner;
  Reaper::Get();  // made before any run, so that it is destroyed after them
}

Background::~Background() {
  {
    // A run delivering now finishes its delivery first; none comes after.
    const std::lock_guard lock(link_->mutex);
    link_->owner = nullptr;
  }
  Cancel();
  Reaper::Get().Take(std::move(runs_));
}

void Background::Start(Work work) {
  Cancel();
  JoinEnded();
  auto run = std::make_unique<Run>();
  Run* raw = run.get();
  Deliver deliver = [link = link_, hook = CurrentHook()](std::function<void()> call) {
    if (hook) (*hook)();
    const std::lock_guard lock(link->mutex);
    if (link->owner) QMetaObject::invokeMethod(link->owner, std::move(call), Qt::QueuedConnection);
  };
  raw->thread = std::thread([raw, work = std::move(work), deliver = std::move(deliver)]() mutable {
    try {
      work(raw->cancel, deliver);
    } catch (...) {
      // The work reports its own errors; nothing may end the program from here.
    }
    // What the work holds (a copy of a photo's grid) is freed here, not by whoever joins.
    work = nullptr;
    deliver = nullptr;
    raw->ended = true;
  });
  runs_.push_back(std::move(run));
}

void Background::Cancel() {
  for (const auto& run : runs_) run->cancel = true;
}

void Background::SetDeliveryHook(DeliveryHook hook) {
  auto shared = hook ? std::make_shared<const DeliveryHook>(std::move(hook)) : nullptr;
  const std::lock_guard lock(hookMutex);
  deliveryHook = std::move(shared);
}

void Background::JoinEnded() {
  auto ended = std::stable_partition(runs_.begin(), runs_.end(), [](const auto& run) { return !run->ended; });
  for (auto it = ended; it != runs_.end(); ++it) (*it)->thread.join();
  runs_.erase(ended, runs_.end());
}

}  // namespace velmaro::ui
