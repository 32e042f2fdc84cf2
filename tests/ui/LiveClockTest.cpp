/*
 * Exercises two LiveClock implementations: VirtualLiveClock, whose time moves only when the test
 * advances it, and SystemLiveClock, which waits on real time. A wait is started either with sleep
 * and a callback that takes a SleepResult, or by co_await on sleepFor inside an AsyncTask
 * coroutine. A CancellationToken ends a wait, and a copy of the token sees its cancel. The tests
 * pin down when callbacks run relative to advance and the Qt event loop, and check that a
 * suspended coroutine frame is destroyed on cancel or when its clock is destroyed.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "ui/foundations/live/SystemLiveClock.h"
#include "ui/foundations/live/VirtualLiveClock.h"

using namespace std::chrono_literals;

namespace live_clock_test {

// Lives in the coroutine frame. Its destructor setting *freed is how the tests see that the frame
// was destroyed and not left suspended.
struct FrameWatch {
  bool* freed;
  ~FrameWatch() { *freed = true; }
};

// Ticks every second until cancelled, noting the instant of each tick.
AsyncTask ticker(LiveClock& clock, CancellationToken token, std::vector<int64_t>& ticks, bool& freed) {
  FrameWatch watch{&freed};
  // The loop runs while each wait reports elapsed. A cancelled wait ends it.
  while (co_await clock.sleepFor(1s, token) == SleepResult::elapsed) {
    ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.instant()).count());
  }
  // -1 marks that the coroutine resumed and left its loop normally. A frame destroyed while
  // suspended never pushes it.
  ticks.push_back(-1);
}


// Callbacks run in order of their end times, and the clock's instant and date are moved to each
// wait's end before its callback runs. instant counts from 0 while now starts at the given date,
// so 500 ms is date 1000.5.
TEST(VirtualLiveClockTest, AdvancingEndsWaitsInOrderOfTheirEndsAtTheTimesTheyDescribe) {
  VirtualLiveClock clock(dateFromUnixSeconds(1000.0));
  std::vector<std::string> ends;
  const CancellationToken token;
  auto note = [&](std::string name) {
    return [&ends, &clock, name](SleepResult result) {
      // instant is a nanosecond duration, so dividing by 1'000'000 gives milliseconds.
      ends.push_back(name + (result == SleepResult::elapsed ? " at " : " cancelled at ") +
                     std::to_string(clock.instant().count() / 1'000'000) + " ms, date " +
                     std::to_string(unixSeconds(clock.now())));
    };
  };
  clock.sleep(1500ms, token, note("late"));
  clock.sleep(500ms, token, [&, token](SleepResult result) {
    note("early")(result);
    // A wait started on the way ends within the same advance.
    clock.sleep(200ms, token, note("chained"));
  });
  clock.sleep(1500ms, token, note("late too"));

  // Advancing 1 s ends "early" at 500 ms and then "chained" at 500 + 200 = 700 ms. The two 1500 ms
  // waits stay pending.
  clock.advance(1s);
  EXPECT_EQ(ends, (std::vector<std::string>{"early at 500 ms, date 1000.500000", "chained at 700 ms, date 1000.700000"}));
  EXPECT_EQ(clock.instant(), 1s);
  EXPECT_DOUBLE_EQ(unixSeconds(clock.now()), 1001.0);
  EXPECT_EQ(clock.pendingWaits(), 2u);

  // Jumps to the next end, 1.5 s, and ends both waits due then, in the order they were started. It
  // returns false once no wait remains.
  EXPECT_TRUE(clock.advanceToNextWait());
  EXPECT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends[2], "late at 1500 ms, date 1001.500000");
  EXPECT_EQ(ends[3], "late too at 1500 ms, date 1001.500000");
  EXPECT_FALSE(clock.advanceToNextWait());
}

// Both results are expected in this order even though the zero-length wait was started after the
// wait that was later cancelled.
TEST(VirtualLiveClockTest, CancelledAndEmptyWaitsEndFromTheEventLoopNotFromTime) {
  VirtualLiveClock clock;
  const CancellationToken token;
  std::vector<SleepResult> results;
  clock.sleep(1s, token, [&](SleepResult result) { results.push_back(result); });
  clock.sleep(0s, CancellationToken(), [&](SleepResult result) { results.push_back(result); });
  token.cancel();
  // cancel must not call back from inside itself.
  EXPECT_TRUE(results.empty());  // never inside the call that cancels

  clock.advance(5s);
  // Once cancelled, the wait is no longer ended by advancing past its 1 s.
  EXPECT_TRUE(results.empty());  // time no longer ends them
  QCoreApplication::processEvents();
  EXPECT_EQ(results, (std::vector<SleepResult>{SleepResult::elapsed, SleepResult::cancelled}));
  EXPECT_EQ(clock.pendingWaits(), 0u);

  const CancellationToken already;
  already.cancel();
  // A token that is already cancelled still gets its result only when the event loop runs.
  clock.sleep(1s, already, [&](SleepResult result) { results.push_back(result); });
  QCoreApplication::processEvents();
  EXPECT_EQ(results.back(), SleepResult::cancelled);
}

TEST(VirtualLiveClockTest, CoroutineLoopEndsOnCancelAndIsFreedWithAClockThatGoesAway) {
  std::vector<int64_t> ticks;
  bool freed = false;
  const CancellationToken token;
  {
    VirtualLiveClock clock;
    ticker(clock, token, ticks, freed);
    // 3.5 s of virtual time gives ticks at 1000, 2000 and 3000 ms, with the fourth wait still
    // pending.
    clock.advance(3500ms);
    EXPECT_EQ(ticks, (std::vector<int64_t>{1000, 2000, 3000}));
    token.cancel();
    // Delivering the cancellation resumes the loop with cancelled, which pushes -1 and finishes
    // the coroutine, destroying FrameWatch.
    QCoreApplication::processEvents();
    EXPECT_TRUE(freed);
    EXPECT_EQ(ticks.back(), -1);
  }

  ticks.clear();
  freed = false;
  {
    VirtualLiveClock clock;
    ticker(clock, CancellationToken(), ticks, freed);
    clock.advance(1s);
  }
  // The clock went away with the wait pending: the loop is freed, not resumed.
  EXPECT_TRUE(freed);
  // Only the tick at 1000 ms. There is no -1, because the coroutine was destroyed while suspended
  // and never resumed.
  EXPECT_EQ(ticks, (std::vector<int64_t>{1000}));
}

TEST(SystemLiveClockTest, AWaitEndsNoEarlierThanItsDurationOnTheBootClock) {
  SystemLiveClock clock;
  std::optional<SleepResult> result;
  const auto start = clock.instant();
  std::chrono::nanoseconds end{0};
  clock.sleep(50ms, CancellationToken(), [&](SleepResult value) {
    end = clock.instant();
    result = value;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, SleepResult::elapsed);
  // The wait's length is measured with instant, which must not fall short of the requested 50 ms.
  EXPECT_GE(end - start, 50ms);

  const double wall = unixSeconds(clock.now());
  // now is wall-clock time, so it must be within 2 s of std::time.
  EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(SystemLiveClockTest, CancellingALongWaitEndsItAtOnce) {
  SystemLiveClock clock;
  const CancellationToken token;
  std::vector<int64_t> ticks;
  bool freed = false;
  std::optional<SleepResult> result;
  clock.sleep(60s, token, [&](SleepResult value) { result = value; });
  ticker(clock, token, ticks, freed);
  // Lets the event loop turn briefly so both waits are under way before the cancel.
  QTest::qWait(20);
  token.cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value() && freed; }, 10000));
  EXPECT_EQ(*result, SleepResult::cancelled);
  // The ticker's first wait was cancelled, so it never ticks and only the exit mark -1 is pushed.
  EXPECT_EQ(ticks, (std::vector<int64_t>{-1}));

  // A wait of no length ends at the next turn of the event loop.
  std::optional<SleepResult> empty;
  // Even a zero-length wait does not call back inside sleep.
  clock.sleep(0s, CancellationToken(), [&](SleepResult value) { empty = value; });
  EXPECT_FALSE(empty.has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return empty.has_value(); }, 10000));
  EXPECT_EQ(*empty, SleepResult::elapsed);
}

}  // namespace live_clock_test
