#include "system/Cores.h"

#include <sched.h>

#include <algorithm>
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

}  // namespace velmaro
