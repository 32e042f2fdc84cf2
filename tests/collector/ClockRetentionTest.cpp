// Retention under a wall clock that cannot be trusted, driven in-process
// with scripted clocks on a week of minute readings: a clock set ahead (at
// start or while recording, by hours or weeks) rolls nothing up, a clock set
// back gets new samples stamped by it where that time is free, and a machine
// that was really off for weeks is still rolled up once its clock has held.

// First, as in the collector's own files: Asio picks its allocation
// functions from the headers seen before it, and every file that runs the
// collector's queue must pick the same.
#include "tests/collector/CollectorHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <utility>

#include <functional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "tests/collector/CollectorHarness.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"

namespace clock_retention_test {

using namespace collector_tests;
namespace fs = std::filesystem;

// Whether the condition holds within two minutes.
bool waitFor(const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < 1200; ++attempt) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// 2024-03-28 00:00 UTC: the newest of a week of minute readings.
constexpr int64_t newest = 1711584000;
constexpr int64_t weekSamples = 7 * 1440;

void writeWeek(const std::string& path) { copyOfSamples(path, 7, newest); }

// A collector on the week that continues its timestamps, ticking once a
// minute of awake time at wall clocks the test gives.
struct WeekRun {
  WeekRun() : h(1, writeWeek, {}, true) {}

  // `count` ticks a minute apart, the first at `wall`.
  void ticks(int count, double wall) {
    for (int index = 0; index < count; ++index) {
      awake += 60;
      h.tickAt(awake, wall + 60.0 * index);
      h.queue.poll();
    }
  }
  int64_t hourlyRows() const { return scalar(h.path, "SELECT count(*) FROM sample_hourly"); }
  int64_t samplesAfter(int64_t instant) const {
    return scalar(h.path, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(instant));
  }
  std::vector<int64_t> stampsAfter(int64_t instant) const {
    return column(h.path, "SELECT ts FROM sample WHERE ts > " + std::to_string(instant) + " ORDER BY ts");
  }

  Harness h;
  uint64_t awake = 0;
};

class ClockRetention : public testing::Test {
 protected:
  TimeZone::CurrentPin utc{TimeZone::utc()};
};

// FAKETIME=+20d for a quarter of an hour, then the real clock for two hours:
// no minute reading is rolled up, and the samples on the real clock carry
// its time, below the ones stamped ahead.
TEST_F(ClockRetention, AClockSetWeeksAheadAtStartRollsNothingUpAndTheRealClockIsFollowedAfter) {
  WeekRun run;
  const int64_t real = newest + 60;
  run.ticks(15, real + 20.0 * day);
  EXPECT_EQ(run.hourlyRows(), 0);
  ASSERT_EQ(run.h.linesStartingWith("the newest stored sample is 20d").size(), 1u);
  run.ticks(120, real + 15 * 60);
  EXPECT_EQ(run.hourlyRows(), 0);
  EXPECT_EQ(samplesInAllTiers(run.h.path), weekSamples + 135);
  EXPECT_EQ(run.samplesAfter(real + day), 15);
  std::vector<int64_t> expected;
  for (int64_t minute = 15; minute < 135; ++minute) {
    expected.push_back(real + minute * 60);
  }
  // In time order: the samples on the real clock, then those taken ahead.
  const std::vector<int64_t> stamps = run.stampsAfter(newest);
  ASSERT_EQ(stamps.size(), 135u);
  EXPECT_EQ(std::vector<int64_t>(stamps.begin(), stamps.begin() + 120), expected);
  EXPECT_GT(stamps[120], real + 19 * day);
  EXPECT_EQ(run.h.linesStartingWith("the wall clock is 19d 23h 59m behind the last timestamp").size(), 1u);
}

// A clock set ahead while recording, by hours or by weeks, for half an hour
// past the next maintenance: that maintenance does not run.
TEST_F(ClockRetention, AClockSetAheadWhileRecordingRollsNothingUp) {
  for (const int64_t ahead : {3 * hour, 20 * day}) {
    SCOPED_TRACE(ahead);
    WeekRun run;
    const int64_t real = newest + 60;
    run.ticks(5, real);
    ASSERT_TRUE(run.h.collector->lastMaintenanceNs().has_value()) << "the first tick ran maintenance";
    run.ticks(90, static_cast<double>(real + 5 * 60 + ahead));
    run.ticks(30, real + 95 * 60);
    EXPECT_EQ(run.hourlyRows(), 0);
    EXPECT_EQ(samplesInAllTiers(run.h.path), weekSamples + 125);
    EXPECT_EQ(run.h.linesStartingWith("the wall clock moved").size(), 1u);
  }
}

// With 17 days of readings, three hours ahead would roll three more hours
// of minute readings than are due: only the due ones are rolled.
TEST_F(ClockRetention, HoursAheadAtStartRollNoHourBeforeItIsDue) {
  Harness h(1, [](const std::string& path) { writeSamples(path, newest - 17 * day, newest, 300); }, {}, true);
  uint64_t awake = 0;
  for (int minute = 0; minute < 30; ++minute) {
    h.tickAt(awake += 60, newest + 3 * hour + 60.0 * minute);
    h.queue.poll();
  }
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), 0);
  for (int minute = 0; minute < 70; ++minute) {
    h.tickAt(awake += 60, newest + 30 * 60 + 60.0 * minute);
    h.queue.poll();
  }
  // The clock held for an hour: the day past 16 days and the hour the real
  // clock moved on meanwhile, not the three of the clock that was ahead.
  const int64_t hours = scalar(h.path, "SELECT count(*) FROM sample_hourly");
  EXPECT_GE(hours, 24);
  EXPECT_LE(hours, 25);
}

// A clock set back two weeks at start: the samples carry its time, in the
// free stretch before the oldest reading, and continue after the newest once
// it is set right; nothing is lost or rolled up.
TEST_F(ClockRetention, AClockSetWeeksBackIsFollowedWhereItsTimeIsFree) {
  WeekRun run;
  const int64_t back = newest - 14 * day;
  run.ticks(30, back);
  run.ticks(5, newest + 31 * 60);
  EXPECT_EQ(run.hourlyRows(), 0);
  EXPECT_EQ(samplesInAllTiers(run.h.path), weekSamples + 35);
  const std::vector<int64_t> early = column(run.h.path, "SELECT ts FROM sample WHERE ts < " +
                                                           std::to_string(newest - 7 * day) + " ORDER BY ts");
  ASSERT_EQ(early.size(), 30u);
  EXPECT_EQ(early.front(), back);
  EXPECT_EQ(early.back(), back + 29 * 60);
  EXPECT_EQ(run.stampsAfter(newest), (std::vector<int64_t>{newest + 31 * 60, newest + 32 * 60, newest + 33 * 60,
                                                           newest + 34 * 60, newest + 35 * 60}));
}

// A clock set back hours into time already recorded cannot stamp samples
// there: they continue one second apart after the newest, and nothing is
// lost.
TEST_F(ClockRetention, AClockSetBackIntoRecordedTimeContinuesAfterTheNewest) {
  WeekRun run;
  const int64_t real = newest + 60;
  run.ticks(5, real);
  run.ticks(10, real - 6 * hour);
  EXPECT_EQ(samplesInAllTiers(run.h.path), weekSamples + 15);
  const std::vector<int64_t> stamps = run.stampsAfter(newest);
  ASSERT_EQ(stamps.size(), 15u);
  for (size_t index = 5; index < stamps.size(); ++index) {
    EXPECT_EQ(stamps[index], stamps[index - 1] + 1);
  }
}

// A machine that was off for three weeks: the gap is not trusted at once,
// and an hour of awake time later the week is rolled up.
TEST_F(ClockRetention, AMachineOffForWeeksIsRolledUpOnceItsClockHeld) {
  WeekRun run;
  const int64_t real = newest + 21 * day;
  run.ticks(59, real);
  EXPECT_EQ(run.hourlyRows(), 0);
  run.ticks(3, real + 59 * 60);
  EXPECT_GE(run.hourlyRows(), 7 * 24);
  EXPECT_EQ(run.samplesAfter(0), 62) << "only the new samples are left as minutes";
  EXPECT_EQ(samplesInAllTiers(run.h.path), weekSamples + 62);
}

// Sets environment variables for the processes started while it lives.
class EnvironmentPin {
 public:
  explicit EnvironmentPin(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values)) {
    for (const auto& [name, value] : values_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~EnvironmentPin() {
    for (const auto& [name, value] : values_) {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

constexpr const char* fakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The real collector under libfaketime: twenty days ahead for a few
// readings on a week recorded up to now, then on the real clock. Nothing is
// rolled up or compacted, and the readings on the real clock carry its time.
TEST(ClockRetentionProcess, TheCollectorUnderAClockTwentyDaysAheadRollsNothingUp) {
  if (::access(fakeTimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "libfaketime is not installed (scripts/setup installs it)";
  }
  testing_support::TempDir dir;
  const fs::path db = dir / "week.sqlite";
  const int64_t now = currentMinute();
  writeSamples(db, now - 7 * day, now - 60);
  const int64_t stored = scalar(db, "SELECT count(*) FROM sample");
  {
    // ASan wants to come first among the preloaded libraries; libfaketime
    // comes before it here.
    EnvironmentPin pin({{"LD_PRELOAD", fakeTimeLibrary},
                        {"FAKETIME", "+20d"},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}});
    CollectorProcess ahead(dir.path(), {"--db", db.string(), "--no-reports", "--interval", "1"}, "ahead");
    ASSERT_TRUE(ahead.waitForLog("the newest stored sample is 20d", 120s)) << ahead.log();
    ASSERT_TRUE(waitFor([&] { return scalar(db, "SELECT count(*) FROM sample") >= stored + 3; })) << ahead.log();
    ahead.signal(SIGTERM);
    EXPECT_EQ(ahead.wait(), 0) << ahead.log();
    EXPECT_EQ(ahead.log().find("maintenance: rolled"), std::string::npos) << ahead.log();
    EXPECT_EQ(ahead.log().find("maintenance: compacted"), std::string::npos) << ahead.log();
  }
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_hourly"), 0);
  const int64_t ahead = scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(now + 19 * day));
  EXPECT_GE(ahead, 3);

  CollectorProcess real(dir.path(), {"--db", db.string(), "--no-reports", "--interval", "1"}, "real");
  ASSERT_TRUE(real.waitForLog("behind the last timestamp (it was set back): new samples follow it", 120s))
      << real.log();
  ASSERT_TRUE(waitFor([&] {
    return scalar(db, "SELECT count(*) FROM sample WHERE ts >= " + std::to_string(now) + " AND ts < " +
                          std::to_string(now + day)) >= 3;
  })) << real.log();
  real.signal(SIGTERM);
  EXPECT_EQ(real.wait(), 0) << real.log();
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_hourly"), 0);
  EXPECT_EQ(samplesInAllTiers(db), scalar(db, "SELECT count(*) FROM sample"));
  const int64_t wallNow = currentMinute() + 60;
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(wallNow) + " AND ts < " +
                           std::to_string(now + 19 * day)),
            0)
      << "no reading stamped ahead of the real clock but those taken under the clock ahead";
}

int64_t realNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// libfaketime's clock file in a test folder, read by the collectors started
// while it lives at each look at the wall clock (the awake clocks stay true).
class FakeClock {
 public:
  explicit FakeClock(const fs::path& folder)
      : folder_(folder),
        pin_({{"LD_PRELOAD", fakeTimeLibrary},
              {"FAKETIME_TIMESTAMP_FILE", (folder / "clock").string()},
              {"FAKETIME_NO_CACHE", "1"},
              {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
              {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}}) {
    set("+0");
  }

  // Written whole and renamed, so that no look reads half a file.
  void set(const std::string& offset) const {
    const fs::path next = folder_ / "clock.next";
    std::ofstream(next) << offset << "\n";
    fs::rename(next, folder_ / "clock");
  }

 private:
  fs::path folder_;
  EnvironmentPin pin_;
};

// Sample rows stamped in [from, to).
int64_t rowsIn(const fs::path& db, int64_t from, int64_t to) {
  return scalar(db,
                "SELECT count(*) FROM sample WHERE ts >= " + std::to_string(from) + " AND ts < " + std::to_string(to));
}

// The records a collector's last line says it wrote, none left unwritten.
int64_t recordsWritten(const std::string& log) {
  std::smatch written;
  if (!std::regex_search(log, written, std::regex(R"(: (\d+) record\(s\) written, none left unwritten)"))) {
    ADD_FAILURE() << "no clean stop in\n" << log;
    return 0;
  }
  return std::stoll(written[1].str());
}

// The real collector under libfaketime, its clock read from a file at each
// look: twenty days ahead, back to eighteen days ahead, then right again.
// The readings on the right clock carry the true time, none is lost or
// stamped twice, and each step of the clock is one line.
TEST(ClockRetentionProcess, AClockSetBackTwiceStampsTheTrueTimeOnceItIsRight) {
  if (::access(fakeTimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "libfaketime is not installed (scripts/setup installs it)";
  }
  testing_support::TempDir dir;
  const fs::path db = dir / "steps.sqlite";
  FakeClock clock(dir.path());
  const int64_t begin = realNow();
  CollectorProcess collector(dir.path(),
                             {"--db", db.string(), "--no-reports", "--interval", "1", "--flush-every", "1"}, "steps");
  ASSERT_TRUE(collector.waitForLog("recording to", 120s)) << collector.log();
  ASSERT_TRUE(waitFor([&] { return rowsIn(db, begin - 1, begin + day) >= 3; })) << collector.log();
  clock.set("+20d");
  ASSERT_TRUE(waitFor([&] { return rowsIn(db, begin + 19 * day, begin + 21 * day) >= 3; })) << collector.log();
  clock.set("+18d");
  ASSERT_TRUE(waitFor([&] { return rowsIn(db, begin + 17 * day, begin + 19 * day) >= 3; })) << collector.log();
  const int64_t right = realNow();
  clock.set("+0");
  ASSERT_TRUE(waitFor([&] { return rowsIn(db, right, right + day) >= 5; })) << collector.log();
  collector.signal(SIGTERM);
  ASSERT_EQ(collector.wait(), 0) << collector.log();
  const int64_t end = realNow();

  const std::string log = collector.log();
  const int64_t total = scalar(db, "SELECT count(*) FROM sample");
  EXPECT_EQ(total, recordsWritten(log)) << "every record written is there";
  // Every sample is on the true clock or in one of the stretches ahead.
  EXPECT_EQ(rowsIn(db, begin - 1, end + 2) + rowsIn(db, begin + 17 * day, begin + 21 * day + 60), total) << log;
  EXPECT_GE(rowsIn(db, right, end + 2), 5);
  EXPECT_EQ(occurrences(log, "the wall clock moved "), 1) << log;
  EXPECT_EQ(occurrences(log, "behind the last timestamp (it was set back): new samples follow it"), 2) << log;
  EXPECT_EQ(occurrences(log, "one second apart"), 0) << log;
}

// The real collector under libfaketime's clock file: twenty days ahead,
// restarted there, set right, and restarted on the right clock. Restarted
// within the hour of the jump, nothing is rolled up by the clock ahead; with
// two hours already recorded ahead (written here, as if the clock had been
// ahead that long), the restart there rolls the minutes before the jump up,
// no further than their own hour. Either way the readings on the right
// clock carry the true time, before and after the restart, none is lost or
// stamped twice, and each step of the clock is one line in the log of the
// run that finds it.
//
// With `heldAhead`, an hour on the true clock and two hours ahead after it
// are written first; else a collector records on the true clock, then ahead.
void restartWhileWeeksAhead(bool heldAhead) {
  if (::access(fakeTimeLibrary, R_OK) != 0) {
    GTEST_SKIP() << "libfaketime is not installed (scripts/setup installs it)";
  }
  constexpr int64_t ahead = 20 * day;
  testing_support::TempDir dir;
  const fs::path db = dir / "restart.sqlite";
  const std::vector<std::string> args{"--db", db.string(), "--no-reports", "--interval", "1", "--flush-every", "1"};
  FakeClock clock(dir.path());
  const int64_t begin = realNow();
  const auto aheadRows = [&] { return rowsIn(db, begin + 19 * day, begin + 21 * day); };
  int64_t written = 0;
  if (heldAhead) {
    writeSamples(db, begin - 3 * hour, begin - 2 * hour);
    writeSamples(db, begin - 2 * hour + ahead, begin - 60 + ahead);
    written = samplesInAllTiers(db);
  } else {
    CollectorProcess first(dir.path(), args, "first");
    ASSERT_TRUE(first.waitForLog("recording to", 120s)) << first.log();
    ASSERT_TRUE(waitFor([&] { return rowsIn(db, begin - 1, begin + day) >= 3; })) << first.log();
    clock.set("+20d");
    ASSERT_TRUE(waitFor([&] { return aheadRows() >= 3; })) << first.log();
    first.signal(SIGTERM);
    ASSERT_EQ(first.wait(), 0) << first.log();
    written += recordsWritten(first.log());
    EXPECT_EQ(occurrences(first.log(), "the wall clock moved "), 1) << first.log();
  }
  clock.set("+20d");
  const int64_t aheadBefore = aheadRows();
  int64_t right = 0;
  {
    CollectorProcess restarted(dir.path(), args, "ahead");
    ASSERT_TRUE(waitFor([&] { return aheadRows() >= aheadBefore + 3; })) << restarted.log();
    if (heldAhead) {
      ASSERT_TRUE(restarted.waitForLog("maintenance: rolled", 120s)) << restarted.log();
    }
    right = realNow();
    clock.set("+0");
    ASSERT_TRUE(waitFor([&] { return rowsIn(db, right, right + day) >= 5; })) << restarted.log();
    restarted.signal(SIGTERM);
    ASSERT_EQ(restarted.wait(), 0) << restarted.log();
    const std::string log = restarted.log();
    written += recordsWritten(log);
    EXPECT_EQ(occurrences(log, "maintenance: rolled"), heldAhead ? 1 : 0) << log;
    EXPECT_EQ(occurrences(log, "the wall clock"), 1) << log;
    EXPECT_EQ(occurrences(log, "behind the last timestamp (it was set back): new samples follow it"), 1) << log;
  }
  // After the last stamp of the run before.
  const int64_t restart = realNow() + 1;
  {
    CollectorProcess onTime(dir.path(), args, "right");
    ASSERT_TRUE(waitFor([&] { return rowsIn(db, restart, restart + day) >= 3; })) << onTime.log();
    onTime.signal(SIGTERM);
    ASSERT_EQ(onTime.wait(), 0) << onTime.log();
    const std::string log = onTime.log();
    written += recordsWritten(log);
    EXPECT_EQ(occurrences(log, "the wall clock"), 1) << log;
    EXPECT_EQ(occurrences(log, "behind the last timestamp (it was set back): new samples follow it"), 1) << log;
  }
  const int64_t end = realNow();

  EXPECT_EQ(samplesInAllTiers(db), written) << "every record written is kept, once";
  if (heldAhead) {
    // The hour before the jump, rolled up through its end and no further.
    EXPECT_GT(scalar(db, "SELECT count(*) FROM sample_hourly"), 0);
    EXPECT_LE(scalar(db, "SELECT minutes_rolled_through FROM rollup_progress"), begin - hour);
  } else {
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_hourly"), 0);
  }
  // Every minute row is on the true clock or stamped under the clock ahead.
  EXPECT_EQ(rowsIn(db, begin - 3 * hour, end + 2) + rowsIn(db, begin - 2 * hour + ahead, end + ahead + 60),
            scalar(db, "SELECT count(*) FROM sample"));
  EXPECT_GE(rowsIn(db, right, restart), 5);
  EXPECT_GE(rowsIn(db, restart, end + 2), 3);
}

// Each case is a test of its own, so that their collectors may run at once.
TEST(ClockRetentionProcess, ARestartWithinTheHourOfAJumpWeeksAheadLeavesTheRightClockItsTime) {
  restartWhileWeeksAhead(false);
}

TEST(ClockRetentionProcess, ARestartAfterHoursWeeksAheadLeavesTheRightClockItsTime) { restartWhileWeeksAhead(true); }

}  // namespace clock_retention_test
