/*
 * Sets the scheduling of the whole process through a replaceable backend and reports what came of
 * it. SetProcessPriority turns a level into a policy and a nice value, applies them to each listed
 * thread and perhaps to the session's group, then reads the calling thread back and converts that
 * to a level. The installed backend is a plain shared pointer that the caller keeps alive and sets
 * before use.
 */
#include "system/Priority.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
        // The whole name must be a positive number, which drops "." and "..".
        if (end != entry->d_name && *end == '\0' && id > 0) threads.push_back(static_cast<int>(id));
      }
      ::closedir(dir);
    }
    // Without a readable /proc at least the caller is moved.
    if (threads.empty()) threads.push_back(static_cast<int>(::gettid()));
    return threads;
  }

  bool Apply(int thread, int policy, int nice) override {
    if (policy == SCHED_RR || policy == SCHED_FIFO) {
      sched_param param{};
      param.sched_priority = ::sched_get_priority_min(policy);
      return ::sched_setscheduler(thread, policy, &param) == 0;
    }
    // A thread leaving a real-time policy must change policy first, since its nice value has no
    // effect there. A failed read gives -1, which differs too, so the change is still tried.
    const int current = ::sched_getscheduler(thread);
    if (current != policy) {
      sched_param param{};
      if (::sched_setscheduler(thread, policy, &param) != 0) return false;
    }
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0;
  }

  bool ApplyGroup(int nice) override {
    // Only a group of our own: the one of the session we were started in holds other programs.
    if (::getsid(0) != ::getpid()) return true;
    const int fd = ::open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // a kernel without autogroups: threads are all there is
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", nice);
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    return written;
  }

  std::optional<ThreadScheduling> ReadCallingThread() override {
    const pid_t self = ::gettid();
    ThreadScheduling result;
    result.policy = ::sched_getscheduler(self);
    if (result.policy < 0) return std::nullopt;
    // -1 is also a valid nice value, so only errno tells it from a failure.
    errno = 0;
    result.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    if (result.nice == -1 && errno != 0) return std::nullopt;
    return result;
  }
};

PriorityBackend* installed = nullptr;

}  // namespace

// A process that already leads its session counts as success; setsid would fail for it.
bool StartOwnSession() { return ::getsid(0) == ::getpid() || ::setsid() != -1; }

PriorityBackend& KernelPriority() {
  static Kernel kernel;
  return kernel;
}

void SetPriorityBackend(PriorityBackend* backend) { installed = backend; }

int LevelOf(const std::optional<ThreadScheduling>& scheduling) {
  if (!scheduling) return ppNormal;
  if (scheduling->policy == SCHED_RR || scheduling->policy == SCHED_FIFO) return ppRealtime;
  // Real-time was settled above, whatever the nice value. From here nice 19 gives ppIdle, -10
  // gives ppHigh, and -5 falls through to ppNormal.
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
  if (known) {
    // A refusal for one thread does not stop the others; results are dropped because the read-back
    // below gives the answer.
    for (const int thread : backend.Threads()) backend.Apply(thread, policy, nice);
    // A real-time policy stands above every group anyway.
    if (policy == SCHED_OTHER) backend.ApplyGroup(nice);
  }
  return LevelOf(backend.ReadCallingThread());
}

}  // namespace velmaro
