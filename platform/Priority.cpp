/*
 * Moves every thread of the process to one of four priority levels and reports the level that
 * results. SetProcessPriority turns a level into a policy and a nice value, applies them thread by
 * thread through a backend, then reads the calling thread back and classifies it with LevelOf. The
 * backend is the kernel unless another has been installed.
 */
#include "platform/Priority.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmaro {

namespace {

class Kernel final : public PriorityBackend {
 public:
  std::vector<int> Threads() override {
    std::vector<int> threads;
    // Nice values belong to threads on Linux: every thread has to be moved, not only the caller.
    if (DIR* dir = ::opendir("/proc/self/task")) {
      while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which strtol cannot read as a whole positive number.
        if (end != entry->d_name && *end == '\0' && id > 0) threads.push_back(static_cast<int>(id));
      }
      ::closedir(dir);
    }
    // Without a listing, at least the calling thread is moved.
    if (threads.empty()) threads.push_back(static_cast<int>(::gettid()));
    return threads;
  }

  bool Apply(int thread, int policy, int nice) override {
    if (policy == SCHED_RR || policy == SCHED_FIFO) {
      sched_param param{};
      // The lowest real-time priority is enough to run ahead of ordinary threads. Nice has no
      // effect under these policies, so it is left alone.
      param.sched_priority = ::sched_get_priority_min(policy);
      return ::sched_setscheduler(thread, policy, &param) == 0;
    }
    const int current = ::sched_getscheduler(thread);
    if (current != policy) {
      sched_param param{};
      if (::sched_setscheduler(thread, policy, &param) != 0) return false;
    }
    // On Linux, PRIO_PROCESS with a thread id changes that thread alone.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0;
  }

  std::optional<ThreadScheduling> ReadCallingThread() override {
    const pid_t self = ::gettid();
    ThreadScheduling result;
    result.policy = ::sched_getscheduler(self);
    if (result.policy < 0) return std::nullopt;
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    result.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    if (result.nice == -1 && errno != 0) return std::nullopt;
    return result;
  }
};

PriorityBackend* installed = nullptr;

}  // namespace

PriorityBackend& KernelPriority() {
  static Kernel kernel;
  return kernel;
}

// The pointer is kept, not owned: the backend must outlive its use. Null brings the kernel back.
void SetPriorityBackend(PriorityBackend* backend) { installed = backend; }

int LevelOf(const std::optional<ThreadScheduling>& scheduling) {
  if (!scheduling) return ppNormal;
  // Policy is tested before nice, since a real-time thread may still carry any nice value.
  if (scheduling->policy == SCHED_RR || scheduling->policy == SCHED_FIFO) return ppRealtime;
  if (scheduling->policy == SCHED_IDLE || scheduling->nice >= kIdleNice) return ppIdle;
  if (scheduling->nice <= kHighNice) return ppHigh;
  return ppNormal;
}

int SetProcessPriority(int level) {
  PriorityBackend& backend = installed ? *installed : KernelPriority();
  int policy = SCHED_OTHER, nice = 0;
  bool known = true;
  switch (level) {
    case ppIdle:
      nice = kIdleNice;
      break;
    case ppNormal:
      nice = 0;
      break;
    case ppHigh:
      nice = kHighNice;
      break;
    case ppRealtime:
      policy = SCHED_RR;
      break;
    default:
      known = false;
      break;
  }
  if (known)
    for (const int thread : backend.Threads()) backend.Apply(thread, policy, nice);
  // Tells what took effect, not what was asked: if the kernel refuses a raise from normal, this
  // returns ppNormal. An unknown level changes nothing and gets the current level.
  return LevelOf(backend.ReadCallingThread());
}

}  // namespace velmaro
