#include "platform/linux/HeapRelease.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace heap_release_test {

// The app's readers hand memory back when each of them ends, so several can
// do so at the same moment, the first of them in a process where nothing has
// done so before (this suite runs in a process of its own). Under the
// sanitizers the C library's own heap is then still untouched, and two
// threads setting it up at once read half-made state.
TEST(HeapReleaseTest, ManyThreadsReleasingAtOnceIsSafeFromTheFirstCall) {
  constexpr int kThreads = 16;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&start] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round) platform::releaseFreeHeapMemory();
    });
  }
  for (auto& thread : threads) thread.join();
  SUCCEED() << "no thread crashed";
}

}  // namespace heap_release_test
