#pragma once
// A scripted kernel priority, so no test renices the test process by accident.
#include <sched.h>

#include <map>
#include <optional>
#include <vector>

#include "system/Priority.h"

namespace velmaro::test {

// Threads whose nice value only privileged callers may lower, as the Linux kernel does.
class FakeKernel final : public PriorityBackend {
 public:
  bool privileged = true;
  std::map<int, ThreadScheduling> threads{{100, {SCHED_OTHER, 0}}, {101, {SCHED_OTHER, 0}}};
  int callingThread = 100;

  std::vector<int> Threads() override {
    std::vector<int> ids;
    for (const auto& entry : threads) ids.push_back(entry.first);
    return ids;
  }
  bool Apply(int thread, int policy, int nice) override {
    ThreadScheduling& s = threads[thread];
    const bool realtime = policy == SCHED_RR || policy == SCHED_FIFO;
    if (!privileged && (realtime || nice < s.nice)) return false;
    s.policy = policy;
    if (!realtime) s.nice = nice;
    return true;
  }
  std::optional<ThreadScheduling> ReadCallingThread() override { return threads.at(callingThread); }
  bool ApplyGroup(int nice) override {
    if (!privileged && nice < groupNice) return false;
    groupNice = nice;
    return true;
  }
  int groupNice = 0;
};

}  // namespace velmaro::test
