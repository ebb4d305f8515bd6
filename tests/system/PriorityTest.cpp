// Process priority: the mapping to Linux scheduling on every thread.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "system/Priority.h"
#include "tests/support/FakeKernel.h"

namespace velmaro::test {
namespace {

TEST(PriorityTest, LevelsMapToPolicyAndNiceOnEveryThread) {
  struct Case {
    int level;
    int policy;
    int nice;
  };
  const Case cases[] = {
      {ppIdle, SCHED_OTHER, kIdleNice},
      {ppNormal, SCHED_OTHER, 0},
      {ppHigh, SCHED_OTHER, kHighNice},
      {ppRealtime, SCHED_RR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // A fresh kernel for each row: FakeKernel leaves nice untouched under a realtime policy, so a
    // shared one could carry kHighNice into the ppRealtime row, which expects 0.
    FakeKernel kernel;
    SetPriorityBackend(&kernel);
    EXPECT_EQ(SetProcessPriority(c.level), c.level);
    for (const auto& [thread, scheduling] : kernel.threads) {
      EXPECT_EQ(scheduling.policy, c.policy) << thread;
      EXPECT_EQ(scheduling.nice, c.nice) << thread;
    }
    EXPECT_EQ(kernel.groupNice, c.policy == SCHED_OTHER ? c.nice : 0) << "the scheduling group follows";
    // The backend points at this iteration's local kernel, so it must be unhooked before that goes
    // out of scope.
    SetPriorityBackend(nullptr);
  }
}

TEST(PriorityTest, TheReadBackLevelFollowsTheKernelsScheduling) {
  struct Case {
    std::optional<ThreadScheduling> scheduling;
    int level;
  };
  // The rows bracket the cut-offs: nice 10 is still normal and 19 is idle, -5 is normal and -10 is
  // high. SCHED_IDLE and the realtime policies decide the level even at nice 0.
  const Case cases[] = {
      {ThreadScheduling{SCHED_OTHER, 19}, ppIdle},
      {ThreadScheduling{SCHED_IDLE, 0}, ppIdle},
      {ThreadScheduling{SCHED_OTHER, 0}, ppNormal},
      {ThreadScheduling{SCHED_OTHER, 10}, ppNormal},  // below normal
      {ThreadScheduling{SCHED_OTHER, -5}, ppNormal},  // above normal
      {ThreadScheduling{SCHED_BATCH, 0}, ppNormal},
      {ThreadScheduling{SCHED_OTHER, -10}, ppHigh},
      {ThreadScheduling{SCHED_OTHER, -20}, ppHigh},
      {ThreadScheduling{SCHED_RR, 0}, ppRealtime},
      {ThreadScheduling{SCHED_FIFO, 0}, ppRealtime},
      {std::nullopt, ppNormal},  // the read failed
  };
  for (const Case& c : cases) EXPECT_EQ(LevelOf(c.scheduling), c.level);
}

TEST(PriorityTest, OtherValuesChangeNothingAndReportTheLevelInForce) {
  FakeKernel kernel;
  // Two different nice values show a write to either thread. The calling thread is 100, so the
  // reported level comes from nice 10, not from the 19 of thread 101.
  kernel.threads = {{100, {SCHED_OTHER, 10}}, {101, {SCHED_OTHER, 19}}};
  SetPriorityBackend(&kernel);
  EXPECT_EQ(SetProcessPriority(5), ppNormal) << "below normal reads as normal";
  EXPECT_EQ(SetProcessPriority(-2), ppNormal);
  EXPECT_EQ(kernel.threads.at(100).nice, 10);
  EXPECT_EQ(kernel.threads.at(101).nice, 19);
  SetPriorityBackend(nullptr);
}

TEST(PriorityTest, AnOrdinaryUserCannotRaiseItBack) {
  FakeKernel kernel;
  kernel.privileged = false;
  SetPriorityBackend(&kernel);
  // Idle must come first: raising nice from 0 is allowed without privilege. Going back to 0 is
  // then refused as a lower nice, and realtime is refused for its policy, so both calls still
  // report idle.
  EXPECT_EQ(SetProcessPriority(ppIdle), ppIdle);
  EXPECT_EQ(SetProcessPriority(ppNormal), ppIdle) << "the refusal is reported, not hidden";
  EXPECT_EQ(SetProcessPriority(ppRealtime), ppIdle);
  SetPriorityBackend(nullptr);
}

TEST(PriorityTest, TheKernelMovesEveryThreadOfTheProcess) {
  // Another thread, started before the change, must be moved too: nice values are per thread on Linux.
  std::atomic<int> threadNice{-100};
  std::atomic<bool> measure{false}, done{false};
  std::thread other([&] {
    while (!measure) std::this_thread::yield();
    // On Linux, PRIO_PROCESS with a thread id reads that one thread's nice value.
    threadNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    done = true;
  });
  const int level = SetProcessPriority(ppIdle);
  // Released only after the change, so the thread reads the nice value it was given while already
  // running.
  measure = true;
  other.join();
  EXPECT_EQ(level, ppIdle);
  EXPECT_EQ(threadNice.load(), kIdleNice);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), kIdleNice);

  const int back = SetProcessPriority(ppNormal);
  // Root may lower nice again; for other users it depends on the system's limits, so the result is
  // only compared with what the kernel reports.
  if (geteuid() == 0) {
    EXPECT_EQ(back, ppNormal);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 0);
  } else {
    EXPECT_EQ(back, LevelOf(KernelPriority().ReadCallingThread())) << "whatever the kernel allowed";
  }
}

// Another session's programs compete with the whole scheduling group, so idle must reach the group. In a
// child: it leaves the test's session for one of its own.
TEST(PriorityTest, IdleLowersTheOwnSessionsSchedulingGroup) {
  if (access("/proc/self/autogroup", F_OK) != 0) GTEST_SKIP() << "this kernel has no autogroups";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The session comes first, so that idle lands on the child's own group and not on the one the
    // test runs in. The first failing step sets the exit code, and later checks keep it.
    int code = StartOwnSession() ? 0 : 10;
    if (code == 0 && SetProcessPriority(ppIdle) != ppIdle) code = 11;
    // Zeroed, so an autogroup file that cannot be opened leaves an empty string and ends as code
    // 12.
    char text[128] = {};
    if (FILE* group = fopen("/proc/self/autogroup", "r")) {
      if (!fgets(text, sizeof text, group)) text[0] = '\0';
      fclose(group);
    }
    if (code == 0 && !strstr(text, "nice 19")) code = 12;
    // _exit keeps the forked copy from returning into the test runner or flushing output buffers
    // inherited from the parent.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only after a normal exit; a child killed by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no session of its own, 11: not idle, 12: the group kept its nice";
}

}  // namespace
}  // namespace velmaro::test
