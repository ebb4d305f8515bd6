#pragma once
// The program's priority levels mapped to Linux scheduling: idle is nice 19, normal nice 0, high a negative
// nice, real-time the round-robin policy, applied to every thread of the process and, when the process
// leads its own session, to the session's scheduling group too.
#include <optional>
#include <vector>

namespace velmaro {

inline constexpr int ppIdle = -1;
inline constexpr int ppNormal = 0;
inline constexpr int ppHigh = 1;
inline constexpr int ppRealtime = 2;

inline constexpr int kIdleNice = 19;
inline constexpr int kHighNice = -10;

// The scheduling of one thread as the kernel reports it.
struct ThreadScheduling {
  int policy = 0;  // SCHED_OTHER, SCHED_IDLE, SCHED_RR...
  int nice = 0;
};

// What the kernel offers; tests replace it.
class PriorityBackend {
 public:
  virtual ~PriorityBackend() = default;
  virtual std::vector<int> Threads() = 0;  // every thread of the process
  // Gives a thread the policy (real-time ones at their lowest priority) and, for the others, the nice
  // value. False when the kernel refuses.
  virtual bool Apply(int thread, int policy, int nice) = 0;
  virtual std::optional<ThreadScheduling> ReadCallingThread() = 0;
  // Gives the process's scheduling group the nice value. Debian schedules each session as one group
  // (autogroup) against the others, so a thread's nice counts only inside it. False when refused.
  virtual bool ApplyGroup(int nice) = 0;
};

// Makes the process the leader of a session of its own, and so of its own scheduling group, whose nice
// SetProcessPriority may then change without touching the programs of the session it was started in.
// Fails for a process group leader (a job started by an interactive shell): the group stays shared, and
// SetProcessPriority leaves it alone. Call before any thread starts.
bool StartOwnSession();

// Requests a level (any other value changes nothing) and returns the level in force afterwards, read back
// from the kernel: a refused change (an ordinary user may lower priority but not raise it) shows there.
int SetProcessPriority(int level);
// The level of a thread's scheduling: real-time policies give ppRealtime, the idle policy or nice 19
// ppIdle, nice kHighNice or below ppHigh, everything else (also a failed read) ppNormal.
int LevelOf(const std::optional<ThreadScheduling>& scheduling);

PriorityBackend& KernelPriority();
// nullptr brings back the kernel.
void SetPriorityBackend(PriorityBackend* backend);

}  // namespace velmaro
