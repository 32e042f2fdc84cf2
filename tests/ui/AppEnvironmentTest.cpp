/*
 * Checks that AppEnvironment pairs a clock callable with a time zone. fixed() pins both, so day
 * arithmetic gives the same answer every time. Copies share the callable together with the state
 * it captured. system() reads the real clock and the current zone. The Unix-second conversions
 * round down and clamp. MenuBarState's printed names are checked here too.
 */
#include "ui/foundations/environment/AppEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ui/foundations/program/MenuBarState.h"

namespace app_environment_test {

TEST(AppEnvironmentTest, AFixedClockAndAPinnedZoneMakeDayArithmeticRepeatable) {
  // 2024-03-31 10:00:30.7 UTC, the day Berlin's clocks go forward.
  const Date moment = dateFromUnixSeconds(1711879230.7);
  // At the moment, Berlin reads 12:00:30 local time (UTC+2), yet its day began at 1711839600, only
  // 39630 s (11 h 0 min 30 s) earlier, because 02:00 to 03:00 was skipped that night.
  const AppEnvironment berlin = AppEnvironment::fixed(moment, *TimeZone::named("Europe/Berlin"));
  const AppEnvironment tokyo = AppEnvironment::fixed(moment, *TimeZone::named("Asia/Tokyo"));

  EXPECT_EQ(berlin.now(), moment);
  // A fixed clock returns the same Date on every call.
  EXPECT_EQ(berlin.now(), berlin.now());
  EXPECT_EQ(berlin.timeZone().identifier(), "Europe/Berlin");
  // The day boundary moves with the calendar's zone.
  EXPECT_EQ(berlin.timeZone().startOfLocalDay(wholeUnixSeconds(berlin.now())), 1711839600);
  // Tokyo (UTC+9) reads 19:00:30, so its day began 68430 s earlier, at 1711810800.
  EXPECT_EQ(tokyo.timeZone().startOfLocalDay(wholeUnixSeconds(tokyo.now())), 1711810800);
}

TEST(AppEnvironmentTest, CopiesShareTheClockAndTheClockAnswersOnAnyThread) {
  // The callable captures the shared_ptr by value, so the original and every copy load the same
  // atomic, and the store of 200 made after copying shows in both.
  auto ticks = std::make_shared<std::atomic<int64_t>>(100);
  const AppEnvironment original([ticks] { return dateFromUnixSeconds(static_cast<double>(ticks->load())); },
                                TimeZone::utc());
  AppEnvironment copy = original;
  ticks->store(200);
  EXPECT_EQ(wholeUnixSeconds(copy.now()), 200);
  EXPECT_EQ(wholeUnixSeconds(original.now()), 200);

  int64_t seenElsewhere = 0;
  // The atomic lets the other thread load the tick, and join() orders its write to seenElsewhere
  // before the check.
  std::thread other([&] { seenElsewhere = wholeUnixSeconds(copy.now()); });
  other.join();
  EXPECT_EQ(seenElsewhere, 200);

  // The fields are writable.
  copy.calendar = *TimeZone::named("America/New_York");
  // Assigning the copy's fields leaves the original alone: its zone stays UTC.
  copy.now = [] { return dateFromUnixSeconds(5); };
  EXPECT_EQ(copy.timeZone().identifier(), "America/New_York");
  EXPECT_EQ(wholeUnixSeconds(copy.now()), 5);
  EXPECT_EQ(original.timeZone(), TimeZone::utc());
}

TEST(AppEnvironmentTest, TheSystemEnvironmentReadsTheSystemClockAndTheCurrentZone) {
  // The pin makes Kolkata the current zone while it lives, so system() reports it on any host.
  const TimeZone::CurrentPin pin(*TimeZone::named("Asia/Kolkata"));
  const AppEnvironment environment = AppEnvironment::system();
  // The two system_clock readings bracket the environment's answer.
  const auto before = std::chrono::system_clock::now();
  const Date now = environment.now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::chrono::system_clock::now());
  EXPECT_EQ(environment.timeZone().identifier(), "Asia/Kolkata");
}

TEST(AppEnvironmentTest, UnixSecondsRoundDownAndConversionsClamp) {
  struct Case {
    double seconds;
    int64_t whole;
  };
  // Rounding is toward minus infinity, not toward zero: -0.5 gives -1.
  const Case cases[] = {{0.0, 0}, {0.4, 0}, {5.2, 5}, {-0.5, -1}, {-1.0, -1}, {1794571243.4, 1794571243}};
  for (const Case& c : cases) {
    EXPECT_EQ(wholeUnixSeconds(dateFromUnixSeconds(c.seconds)), c.whole) << c.seconds;
    EXPECT_NEAR(unixSeconds(dateFromUnixSeconds(c.seconds)), c.seconds, 1e-6) << c.seconds;
  }
  // Values beyond Date's range clamp to its ends, and NaN gives a default Date.
  EXPECT_EQ(dateFromUnixSeconds(1e300), Date::max());
  EXPECT_EQ(dateFromUnixSeconds(-1e300), Date::min());
  EXPECT_EQ(dateFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()), Date{});
}

TEST(MenuBarStateTest, CasesPrintByTheirNames) {
  EXPECT_EQ(toString(MenuBarState::calm), "calm");
  EXPECT_EQ(toString(MenuBarState::finding), "finding");
  EXPECT_EQ(toString(MenuBarState::paused), "paused");
  EXPECT_NE(MenuBarState::calm, MenuBarState::paused);
}

}  // namespace app_environment_test
