/*
 * Counts the processors this process may run on: the CPUs in its affinity mask, or the online
 * count if that lookup fails, and never fewer than 1.
 */
#include "platform/linux/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace platform {

int usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(CPU_COUNT(&allowed), 1);
  }
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace platform
