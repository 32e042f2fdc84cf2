#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/collector-support/Cadence.h"
#include "core/collector-support/ClockTrust.h"
#include "core/collector-support/DurationText.h"
#include "core/collector-support/TimestampSequence.h"
#include "core/collector-support/WallClockWatch.h"

namespace clocks_test {

constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t uint64Max = std::numeric_limits<uint64_t>::max();

TEST(TimestampSequenceTest, StrictlyIncreasingWholeSeconds) {
  struct Step {
    double wallClock;
    int64_t expected;
  };
  struct Case {
    const char* name;
    std::optional<int64_t> last;
    std::vector<Step> steps;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"clock set back", std::nullopt, {{1000.9, 1000}, {1000.2, 1001}, {999.0, 1002}, {1010.5, 1010}}},
      {"after a stored sample", 5000, {{4000.0, 5001}, {5001.0, 5002}, {5003.99, 5003}}},
      {"negative and NaN give 0", std::nullopt, {{-5.5, 0}, {nan, 1}, {-1e300, 2}}},
      {"limited to 9e18", std::nullopt, {{1e300, 9000000000000000000}, {9e18, 9000000000000000001}}},
      {"infinity", std::nullopt, {{INFINITY, 9000000000000000000}}},
      {"at the largest value", int64Max, {{100.0, int64Max}, {100.0, int64Max}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimestampSequence sequence{.last = c.last};
    for (const Step& step : c.steps) {
      EXPECT_EQ(sequence.next(step.wallClock), step.expected) << step.wallClock;
      EXPECT_EQ(sequence.last, step.expected);
    }
  }
}

// After a clock set back far: stamps follow it below the stamps given out
// ahead of it, never on one of them, and continue after those once the
// clock reaches them or no room is left below.
TEST(TimestampSequenceTest, FollowsAClockSetBackBelowTheStampsAheadOfIt) {
  TimestampSequence sequence{.last = 5000};
  sequence.followBack(3000, 4000);
  EXPECT_EQ(sequence.next(3500.2), 3500);
  EXPECT_EQ(sequence.next(3500.9), 3501) << "one second on, as without a set back";
  EXPECT_EQ(sequence.next(3998.0), 3998);
  EXPECT_EQ(sequence.next(3998.5), 3999);
  // No room left below the stamps ahead: after them.
  EXPECT_EQ(sequence.next(3999.0), 5001);
  EXPECT_FALSE(sequence.ceiling.has_value());
  EXPECT_EQ(sequence.next(5100.0), 5100);

  TimestampSequence reached{.last = 5000};
  reached.followBack(0, 4000);
  EXPECT_EQ(reached.next(2000.0), 2000);
  EXPECT_EQ(reached.next(4000.0), 5001) << "the clock reached the stamps ahead";
  EXPECT_EQ(reached.next(5000.0), 5002);
  EXPECT_EQ(reached.next(5003.0), 5003);
}

TEST(ClockTrustTest, JumpsAheadAreHeldForAnHourOfAwakeTime) {
  constexpr uint64_t second = 1000000000;
  // At start: a gap of an hour is trusted, a longer one is a jump.
  ClockTrust fresh{.newestAtStart = 10000};
  EXPECT_EQ(fresh.observe(13600.0, 5 * second, 5 * second), std::nullopt);
  EXPECT_TRUE(fresh.trusted(5 * second));
  ClockTrust restarted{.newestAtStart = 10000};
  EXPECT_EQ(restarted.observe(13601.0, 5 * second, 5 * second), (ClockTrust::Jump{3601.0, true}));
  EXPECT_FALSE(restarted.trusted(5 * second));
  EXPECT_FALSE(restarted.trusted(3604 * second));
  EXPECT_TRUE(restarted.trusted(3605 * second));
  // Restarted less than an hour after the stored readings jumped: held an
  // hour again, the jump not reported again; a gap since the newest counts first.
  ClockTrust unheld{.newestAtStart = 10000, .storedJumpUnheld = true};
  EXPECT_EQ(unheld.observe(10060.0, 5 * second, 5 * second), std::nullopt);
  EXPECT_FALSE(unheld.trusted(3604 * second));
  EXPECT_TRUE(unheld.trusted(3605 * second));
  ClockTrust unheldAndLate{.newestAtStart = 10000, .storedJumpUnheld = true};
  EXPECT_EQ(unheldAndLate.observe(20000.0, 5 * second, 5 * second), (ClockTrust::Jump{10000.0, true}));

  // While running: the wall clock against the continuous clock. Sleep moves
  // both; a step within two minutes is a correction; more ahead is a jump;
  // a clock set back is none.
  ClockTrust running;
  EXPECT_EQ(running.observe(1000.0, 100 * second, 100 * second), std::nullopt);
  EXPECT_EQ(running.observe(1000.0 + 86400, (100 + 86400) * second, 160 * second), std::nullopt) << "a day asleep";
  EXPECT_EQ(running.observe(1000.0 + 86400 + 180, (100 + 86400 + 60) * second, 220 * second), std::nullopt);
  EXPECT_EQ(running.observe(1000.0 + 86400 + 240 + 7200, (100 + 86400 + 120) * second, 280 * second),
            (ClockTrust::Jump{7200.0, false}));
  EXPECT_FALSE(running.trusted(280 * second + ClockTrust::holdNs - 1));
  EXPECT_TRUE(running.trusted(280 * second + ClockTrust::holdNs));
  EXPECT_EQ(running.observe(0.0, (100 + 86400 + 180) * second, 340 * second), std::nullopt) << "set back";
  EXPECT_EQ(running.observe(INFINITY, 0, 400 * second), std::nullopt);
}

TEST(WallClockWatchTest, ReportsASetBackClockOnceAndItsCatchingUpOnce) {
  using Event = WallClockWatch::Event;
  struct Step {
    int64_t timestamp;
    double wallClock;
    std::optional<Event> expected;
    bool behindAfter;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"set back and catching up",
       {{1001, 938.5, Event::wentBack(63), true},
        {1002, 1001.0, std::nullopt, true},
        {1003, 1003.2, Event::caughtUp(), false},
        {1004, 1004.0, std::nullopt, false}}},
      {"a lag of exactly the tolerance is not reported", {{1060, 1000.0, std::nullopt, false}}},
      {"one second more is", {{1061, 1000.99, Event::wentBack(61), true}}},
      {"clocks the watch does not consider",
       {{1000, -1.0, std::nullopt, false},
        {1000, std::numeric_limits<double>::quiet_NaN(), std::nullopt, false},
        {int64Max, 9e18, std::nullopt, false},
        {int64Max, INFINITY, std::nullopt, false}}},
      {"a wall clock far ahead changes nothing", {{5, 1e15, std::nullopt, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallClockWatch watch;
    for (const Step& step : c.steps) {
      EXPECT_EQ(watch.observe(step.timestamp, 60, step.wallClock), step.expected) << step.timestamp;
      EXPECT_EQ(watch.isBehind, step.behindAfter);
    }
  }
}

TEST(CadenceTest, SlowsDownOnlyOnBatteryWithEveryDisplayKnownOff) {
  EXPECT_EQ(Cadence::delaySeconds(60, true, false), 300);
  EXPECT_EQ(Cadence::delaySeconds(60, true, true), 60);
  EXPECT_EQ(Cadence::delaySeconds(60, true, std::nullopt), 60) << "an unknown display state never slows down";
  EXPECT_EQ(Cadence::delaySeconds(60, false, false), 60);
  EXPECT_EQ(Cadence::delaySeconds(int64Max / 4, true, false), int64Max / 4) << "overflow keeps the interval";
}

TEST(CadenceTest, NextDueKeepsThePhaseUnlessALateReadingPassedIt) {
  constexpr uint64_t second = 1000000000;
  struct Case {
    const char* name;
    std::optional<uint64_t> previous;
    uint64_t now;
    int64_t delay;
    uint64_t expected;
  };
  const Case cases[] = {
      {"first arming", std::nullopt, 5 * second, 60, 65 * second},
      {"on time", 100 * second, 101 * second, 60, 160 * second},
      {"previous far in the past", 10 * second, 1000 * second, 60, 1060 * second},
      {"exactly due is passed", 100 * second, 160 * second, 60, 220 * second},
      {"negative delay counts as 0", std::nullopt, 7, -5, 7},
      {"delay overflows nanoseconds", std::nullopt, 7, int64Max, uint64Max},
      {"previous plus delay overflows", uint64Max - 1, 5, 1, uint64Max},
      {"now plus delay saturates", 1, uint64Max - 10, 1, uint64Max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cadence::nextDue(c.previous, c.now, c.delay), c.expected);
  }
}

TEST(DurationTextTest, WholeSecondsInTheLargestFittingUnits) {
  struct Case {
    double seconds;
    const char* expected;
  };
  const Case cases[] = {
      {59.4, "59s"},
      {59.5, "1m 0s"},
      {3600, "1h 0m 0s"},
      {86400 + 3600 + 60 + 1, "1d 1h 1m"},
      {0.4, "0s"},
      {0.5, "1s"},
      {250, "4m 10s"},
      {3605, "1h 0m 5s"},
      {2 * 86400 + 3 * 3600 + 4 * 60, "2d 3h 4m"},
      {0, "0s"},
      {-3, "0s"},
      {std::numeric_limits<double>::quiet_NaN(), "0s"},
      {INFINITY, "0s"},
      {1e300, "104166666666d 16h 0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationText(c.seconds), c.expected) << c.seconds;
  }
}

}  // namespace clocks_test
