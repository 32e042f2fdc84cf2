/*
 * Checks HelperThreads::run. It asks a start function for up to the given number of helper
 * threads, each running the helper work, runs the caller's own work on the calling thread, and
 * returns how many helpers started. ThreadLimit's start function lets only a set number start and
 * fails the rest, either as a thread shortage or as an out-of-memory failure. A shared Pile lets
 * whichever threads are running take every piece, so all the work is done however few helpers
 * start.
 */
#include "base/HelperThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ThreadLimit.h"

namespace helper_threads_test {

// A pile of numbered pieces, each taken once by whichever thread is free;
// records which thread took each.
struct Pile {
  explicit Pile(size_t size) : takenBy(size) {}

  void take() {
    // fetch_add hands each index to exactly one caller, so concurrent writes land in distinct
    // elements. A thread stops once its index passes the end.
    for (size_t piece = next.fetch_add(1); piece < takenBy.size(); piece = next.fetch_add(1)) {
      takenBy[piece] = std::this_thread::get_id();
      taken.fetch_add(1);
    }
  }

  std::atomic<size_t> next{0};
  std::atomic<size_t> taken{0};
  std::vector<std::thread::id> takenBy;
};

// For example, with 4 helpers and 1 startable, the second request fails, so 2 are asked, 1 starts,
// and the caller and that helper take all 200 pieces.
TEST(HelperThreadsTest, WorkOfThreadsThatCannotStartFallsToThoseThatDidAndTheCaller) {
  struct Case {
    size_t helpers;
    size_t startable;
    bool outOfMemory;
  };
  for (const Case& c : {Case{4, 0, false}, Case{4, 1, false}, Case{4, 3, true}, Case{4, 4, false},
                        Case{0, 2, false}, Case{3, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.startable) + " of " + std::to_string(c.helpers) +
                 (c.outOfMemory ? " (memory)" : " (threads)"));
    testing_support::ThreadLimit limited{c.startable, c.outOfMemory};
    Pile pile(200);
    const size_t started = HelperThreads::run(
        c.helpers, [&] { pile.take(); }, [&] { pile.take(); }, limited.start());
    EXPECT_EQ(started, std::min(c.helpers, c.startable));
    EXPECT_EQ(pile.taken.load(), 200u);
    // No thread is asked for after the first that could not start.
    EXPECT_EQ(limited.asked.load(), std::min(c.helpers, c.startable + 1));
    // With no helper started, the caller alone must have taken every piece.
    if (started == 0) {
      for (const std::thread::id& by : pile.takenBy) {
        EXPECT_EQ(by, std::this_thread::get_id());
      }
    }
  }
}

// The caller's failure is thrown only once the helpers have ended.
TEST(HelperThreadsTest, TheCallersFailureIsThrownAfterTheHelpersEnded) {
  std::atomic<int> ended{0};
  // Only 2 of the 3 helpers can start.
  testing_support::ThreadLimit limited{2};
  try {
    HelperThreads::run(
        3,
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ended.fetch_add(1);
        },
        [] { throw std::runtime_error("own"); }, limited.start());
    FAIL() << "no failure thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "own");
  }
  // Both started helpers finished their 20 ms sleep before the exception reached the catch, so run
  // waited for them before it rethrew.
  EXPECT_EQ(ended.load(), 2);
}

}  // namespace helper_threads_test
