/*
 * Checks SideBySide::run. Every task must run exactly once, no more tasks may overlap than the
 * threads asked for (a request of zero counts as one), and there can be no more overlap than there
 * are tasks. When tasks throw, run waits for all of them, then rethrows the failure of the
 * lowest-indexed task. Overlap's tasks record the peak number running at once.
 */
#include "core/reader/SideBySide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace side_by_side_test {

// Tasks that count how many of them run at once, each staying a moment so
// that threads overlap.
struct Overlap {
  std::atomic<int> running{0};
  std::atomic<int> most{0};

  std::function<void()> task(std::atomic<int>& runs) {
    return [this, &runs] {
      const int now = running.fetch_add(1) + 1;
      int seen = most.load();
      // The compare-and-swap loop raises most to now only while now is larger, so a concurrent
      // update is never lowered.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // The pause keeps a task running long enough for others to start beside it, so the peak
      // reflects real overlap.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runs.fetch_add(1);
      running.fetch_sub(1);
    };
  }
};

TEST(SideBySideTest, RunsEveryTaskOnceOnAtMostTheThreadsAsked) {
  struct Case {
    int threads;
    size_t tasks;
  };
  for (const Case& test : {Case{1, 6}, Case{3, 12}, Case{8, 3}, Case{0, 2}, Case{4, 0}}) {
    SCOPED_TRACE(std::to_string(test.threads) + " threads, " + std::to_string(test.tasks) + " tasks");
    Overlap overlap;
    std::vector<std::atomic<int>> runs(test.tasks);
    std::vector<std::function<void()>> tasks;
    for (size_t index = 0; index < test.tasks; ++index) {
      tasks.push_back(overlap.task(runs[index]));
    }
    SideBySide::run(test.threads, tasks);
    for (const std::atomic<int>& count : runs) {
      EXPECT_EQ(count.load(), 1);
    }
    // For the case with zero threads the limit is one, per std::max.
    EXPECT_LE(overlap.most.load(), std::max(test.threads, 1));
    EXPECT_LE(static_cast<size_t>(overlap.most.load()), std::max<size_t>(test.tasks, 1));
  }
}

// Every task runs even when some throw; the first failure in the tasks'
// order is thrown once all have ended.
TEST(SideBySideTest, TheFirstFailureIsThrownAfterEveryTaskEnded) {
  std::atomic<int> ended{0};
  std::vector<std::function<void()>> tasks;
  for (int index = 0; index < 8; ++index) {
    tasks.emplace_back([index, &ended] {
      // Task 2 sleeps longest, so task 5 most likely throws first in time, yet "task 2" is
      // expected: the index decides, not the timing.
      std::this_thread::sleep_for(std::chrono::milliseconds(index == 2 ? 20 : 1));
      ended.fetch_add(1);
      if (index == 2 || index == 5) {
        throw std::runtime_error("task " + std::to_string(index));
      }
    });
  }
  try {
    SideBySide::run(4, tasks);
    FAIL() << "no failure thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "task 2");
  }
  // All eight tasks ended, so run waited for the rest after the first throw.
  EXPECT_EQ(ended.load(), 8);
}

}  // namespace side_by_side_test
