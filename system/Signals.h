#pragma once
// What the termination signals do: a program that asks for it stops its work at the first SIGINT or
// SIGTERM, and every signal that ends the program first removes the temporary files of unfinished saves.
// Waits on pipes and FIFOs end as soon as a stop is asked for.
#include <csignal>

namespace velmaro {

// Thrown where a wait or a row loop ends because a stop was asked for; no error, nothing to report.
struct Stopped {};

enum class FirstSignal {
  kEnds,   // every termination signal ends the program (after the clean-up)
  kStops,  // the first SIGINT or SIGTERM only asks for a stop; the next one ends the program
};
// Installs the handlers for SIGHUP, SIGINT, SIGQUIT and SIGTERM. Call once, before any thread starts.
void HandleTerminationSignals(FirstSignal first);

// A write to a pipe whose reader has gone ends the program by SIGPIPE, after the same clean-up and with no
// message, as the shell's tools end (`velmaro-cli matrix photo.jpg | head -1`). For the command line; the
// window keeps SIGPIPE's default.
void EndOnBrokenPipes();

bool StopRequested();
// Async-signal-safe; a stop cannot be taken back.
void RequestStop() noexcept;
// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or until `timeoutMs` (-1: no limit) have
// passed; throws Stopped when a stop is asked for first.
void WaitForDescriptor(int fd, short events, int timeoutMs = -1);
// Sleeps `ms` unless a stop is asked for meanwhile (then throws Stopped).
inline void PauseUnlessStopped(int ms) { WaitForDescriptor(-1, 0, ms); }

// While one lives, the termination signals wait for it on this thread's behalf: they are held back on
// this thread, and a handler running on another waits until every section has ended before it cleans up.
// For the short steps that a signal must not cut in two (creating a temporary file and noting its name,
// writing a file in place).
class SignalSafeSection {
 public:
  SignalSafeSection();
  ~SignalSafeSection();
  SignalSafeSection(const SignalSafeSection&) = delete;
  SignalSafeSection& operator=(const SignalSafeSection&) = delete;

 private:
  sigset_t saved_;
};

// A name a terminating signal unlinks. Note and Forget inside a SignalSafeSection.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() { Forget(); }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void Note(const char* path);  // path of at most PATH_MAX bytes
  void Forget();

 private:
  struct Node* node_ = nullptr;
};

}  // namespace velmaro
