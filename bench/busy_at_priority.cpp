// A busy loop started as the window starts: in a session of its own, at the priority level given, so that
// priority_share.sh can measure how much of a shared core it leaves to programs of other sessions.
//   busy_at_priority idle|normal SECONDS
#include <chrono>
#include <cstdio>
#include <cstring>

#include "system/Priority.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: busy_at_priority idle|normal SECONDS\n", stderr);
    return 2;
  }
  velmaro::StartOwnSession();
  const int wanted = std::strcmp(argv[1], "idle") == 0 ? velmaro::ppIdle : velmaro::ppNormal;
  const int level = velmaro::SetProcessPriority(wanted);
  std::printf("level %d\n", level);
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
  volatile unsigned long spins = 0;
  while (std::chrono::steady_clock::now() < end)
    for (int i = 0; i < 100000; ++i) spins = spins + 1;
  return 0;
}
