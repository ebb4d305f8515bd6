#include "system/Signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velmaro {

struct Node {
  std::atomic<int> state{0};  // kFree, kClaimed (being filled or emptied), kLive
  char path[PATH_MAX + 1];
  Node* next = nullptr;
};

namespace {

enum : int { kFree, kClaimed, kLive };

// Nodes are never freed, only reused, so a handler may walk the list at any moment.
std::atomic<Node*> nodes{nullptr};
std::atomic<int> sections{0};
std::atomic<bool> dying{false};
std::atomic<bool> stopRequested{false};
std::atomic<int> signalsSeen{0};
std::atomic<int> stopPipeRead{-1}, stopPipeWrite{-1};
FirstSignal firstSignal = FirstSignal::kEnds;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Node*>::is_always_lock_free);

constexpr int kTerminationSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void SleepBriefly() {
  const timespec pause{0, 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Everything here is async-signal-safe: atomics, unlink, nanosleep, sigaction, raise.
void EndProgram(int signal) {
  dying.store(true);
  while (sections.load() > 0) SleepBriefly();
  for (Node* node = nodes.load(); node; node = node->next)
    if (node->state.load() == kLive) ::unlink(node->path);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

extern "C" void OnTerminationSignal(int signal) {
  const int saved = errno;
  const bool stops = firstSignal == FirstSignal::kStops && (signal == SIGINT || signal == SIGTERM);
  if (stops && signalsSeen.fetch_add(1) == 0) {
    RequestStop();
  } else {
    EndProgram(signal);
  }
  errno = saved;
}

extern "C" void OnBrokenPipe(int signal) { EndProgram(signal); }

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void HandleTerminationSignals(FirstSignal first) {
  firstSignal = first;
  if (stopPipeRead.load() < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      stopPipeRead.store(ends[0]);
      stopPipeWrite.store(ends[1]);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  // No SA_RESTART: a blocking call on the thread that takes the signal returns, and its loop looks at
  // the stop.
  action.sa_mask = TerminationSet();
  for (const int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
}

void EndOnBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = OnBrokenPipe;
  action.sa_mask = TerminationSet();
  sigaction(SIGPIPE, &action, nullptr);
}

bool StopRequested() { return stopRequested.load(std::memory_order_relaxed); }

void RequestStop() noexcept {
  stopRequested.store(true);
  // The pipe is never read: once written, it wakes every wait from now on.
  const int fd = stopPipeWrite.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
}

void WaitForDescriptor(int fd, short events, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {stopPipeRead.load(), POLLIN, 0}};
  for (;;) {
    if (StopRequested()) throw Stopped{};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (StopRequested()) throw Stopped{};
    if (ready >= 0 || errno != EINTR) return;
  }
}

SignalSafeSection::SignalSafeSection() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
  sections.fetch_add(1);
  if (dying.load()) {
    // A handler elsewhere is cleaning up and then ends the program: starting now could leave a file
    // behind, and the end is near.
    sections.fetch_sub(1);
    for (;;) ::pause();
  }
}

SignalSafeSection::~SignalSafeSection() {
  sections.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void TemporaryName::Note(const char* path) {
  Forget();
  Node* node = nullptr;
  for (Node* n = nodes.load(); n && !node; n = n->next) {
    int expected = kFree;
    if (n->state.compare_exchange_strong(expected, kClaimed)) node = n;
  }
  if (!node) {
    node = new Node;
    node->state.store(kClaimed);
    node->next = nodes.load();
    while (!nodes.compare_exchange_weak(node->next, node)) {
    }
  }
  std::strncpy(node->path, path, PATH_MAX);
  node->path[PATH_MAX] = '\0';
  node->state.store(kLive);
  node_ = node;
}

void TemporaryName::Forget() {
  if (!node_) return;
  node_->state.store(kFree);
  node_ = nullptr;
}

}  // namespace velmaro
