#include "desktop/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ThreadLimit.h"

namespace worker_threads_test {

// Posted work all runs, once each, whether the system gives every thread
// asked for, a few or none: then each piece runs on the caller as it is
// posted.
TEST(WorkerThreadsTest, WorkRunsOnTheThreadsThatStartedOrElseOnTheCaller) {
  for (const size_t startable : {0u, 1u, 2u, 8u}) {
    SCOPED_TRACE(std::to_string(startable) + " threads can start");
    testing_support::ThreadLimit limit{startable};
    constexpr size_t pieces = 40;
    std::vector<std::atomic<int>> runs(pieces);
    std::mutex mutex;
    std::set<std::thread::id> ranOn;
    {
      WorkerThreads threads(4, false, limit.start());
      for (size_t piece = 0; piece < pieces; ++piece) {
        threads.post([&, piece] {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          runs[piece].fetch_add(1);
          const std::lock_guard lock(mutex);
          ranOn.insert(std::this_thread::get_id());
        });
        if (startable == 0) {
          EXPECT_EQ(runs[piece].load(), 1) << "runs as it is posted";
        }
      }
      threads.waitForDone();
      for (const std::atomic<int>& count : runs) {
        EXPECT_EQ(count.load(), 1);
      }
    }
    EXPECT_LE(ranOn.size(), std::max<size_t>(std::min<size_t>(startable, 4), 1));
    if (startable == 0) {
      EXPECT_EQ(ranOn, std::set<std::thread::id>{std::this_thread::get_id()});
    } else {
      EXPECT_EQ(ranOn.count(std::this_thread::get_id()), 0u);
    }
  }
}

// Threads of the lowest priority run in the idle class, and so do the
// threads their work starts.
TEST(WorkerThreadsTest, LowestPriorityThreadsAndTheirOwnAreIdle) {
  WorkerThreads threads(1, true);
  std::atomic<int> policy{-1};
  std::atomic<int> startedPolicy{-1};
  threads.post([&] {
    policy = sched_getscheduler(0);
    std::thread([&] { startedPolicy = sched_getscheduler(0); }).join();
  });
  threads.waitForDone();
  EXPECT_EQ(policy.load(), SCHED_IDLE);
  EXPECT_EQ(startedPolicy.load(), SCHED_IDLE);
}

// A thread without work for its idle time ends; later work starts another.
TEST(WorkerThreadsTest, AThreadIdleForItsTimeEnds) {
  testing_support::ThreadLimit limit{100};
  WorkerThreads threads(1, false, limit.start(), std::chrono::milliseconds(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (limit.asked.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    threads.post([] {});
    threads.waitForDone();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(limit.asked.load(), 2u);
}

}  // namespace worker_threads_test
