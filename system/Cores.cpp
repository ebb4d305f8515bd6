#include "system/Cores.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace velmaro {

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // std::thread::hardware_concurrency counts every processor online, also those we may not use.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned IdleCores() {
  const unsigned usable = UsableCores();
  // The fourth field of /proc/loadavg is "running/total": the tasks runnable now, this one included.
  std::FILE* file = std::fopen("/proc/loadavg", "re");
  if (file == nullptr) return usable;
  double one = 0, five = 0, fifteen = 0;
  unsigned running = 0, total = 0;
  const bool read = std::fscanf(file, "%lf %lf %lf %u/%u", &one, &five, &fifteen, &running, &total) == 5;
  std::fclose(file);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (!read || running == 0 || online <= 0) return usable;
  const double busy = static_cast<double>(running - 1) * usable / static_cast<double>(online);
  return busy >= usable ? 0u : static_cast<unsigned>(usable - busy);
}

}  // namespace velmaro
