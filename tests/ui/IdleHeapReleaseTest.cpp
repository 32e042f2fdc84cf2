#include "ui/foundations/services/IdleHeapRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace idle_heap_release_test {

// Reads that overlap release once, when the last of them ends; reads one
// after the other release after each.
TEST(IdleHeapReleaseTest, ReleasesWhenTheLastReadUnderWayEnds) {
  int releases = 0;
  IdleHeapRelease release([&releases] { ++releases; });
  {
    std::optional<IdleHeapRelease::Read> first(std::in_place, release);
    {
      const IdleHeapRelease::Read second(release);
    }
    EXPECT_EQ(releases, 0) << "the first read is still under way";
    const IdleHeapRelease::Read third(release);
    first.reset();
    EXPECT_EQ(releases, 0) << "the third read is still under way";
  }
  EXPECT_EQ(releases, 1);
  {
    const IdleHeapRelease::Read alone(release);
  }
  EXPECT_EQ(releases, 2);
}

// Memory freed outside a read goes back at once while no read is under way,
// else when the last read ends, and only then.
TEST(IdleHeapReleaseTest, ReleaseOnceIdleWaitsForTheReadsUnderWay) {
  int releases = 0;
  IdleHeapRelease release([&releases] { ++releases; });
  release.releaseOnceIdle();
  EXPECT_EQ(releases, 1);
  {
    const IdleHeapRelease::Read read(release);
    release.releaseOnceIdle();
    EXPECT_EQ(releases, 1);
  }
  EXPECT_EQ(releases, 2);
}

// Reads on many threads that all start before any ends release once, after
// the last.
TEST(IdleHeapReleaseTest, ReadsOnManyThreadsReleaseOnceAllEnded) {
  constexpr int kThreads = 8;
  std::atomic<int> releases = 0;
  IdleHeapRelease release([&releases] { ++releases; });
  std::latch started(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      const IdleHeapRelease::Read read(release);
      started.arrive_and_wait();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(releases.load(), 1);
}

}  // namespace idle_heap_release_test
