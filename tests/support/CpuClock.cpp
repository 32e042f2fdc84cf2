/*
 * Reads the calling thread's CPU time from CLOCK_THREAD_CPUTIME_ID. burnCpu spins in blocks of
 * 10000 volatile increments, rechecking that clock after each block, until it has advanced by the
 * amount asked.
 */
#include "tests/support/CpuClock.h"

#include <time.h>

#include <cstdint>

namespace testing_support {

std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void burnCpu(std::chrono::nanoseconds amount) {
  const std::chrono::nanoseconds until = threadCpuTime() + amount;
  volatile uint64_t spin = 0;
  while (threadCpuTime() < until) {
    for (int i = 0; i < 10000; ++i) {
      spin = spin + 1;
    }
  }
}

}  // namespace testing_support
