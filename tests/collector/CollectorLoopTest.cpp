// The run loop driven in-process with scripted readings and clocks: the
// slow-down on battery, the wall clock set back, reports carried over, the
// buffer bound and the stop.

#include "collector/Collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/collector/CollectorHarness.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"
#include "tests/support/TempDir.h"

namespace collector_loop_test {

using namespace collector_tests;
using testing_support::TempDir;

DiagnosticReport crash(const std::string& name, int64_t at) {
  DiagnosticReport report;
  report.processName = name;
  report.reportedAt = at;
  return report;
}

TEST(CollectorLoop, DelaySlowsDownOnBatteryWithEveryDisplayOff) {
  struct Case {
    const char* name;
    bool onBattery;
    std::optional<DisplayState> display;
    int64_t expected;
  };
  const Case cases[] = {
      {"built-in display off", true, DisplayState{false, 0}, 300},
      {"no built-in display, no external one on", true, DisplayState{std::nullopt, 0}, 300},
      {"an external display on", true, DisplayState{false, 1}, 60},
      {"built-in display on", true, DisplayState{true, 0}, 60},
      {"display state missing", true, std::nullopt, 60},
      {"on external power", false, DisplayState{false, 0}, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delaySeconds(reading(10, c.onBattery, c.display), 60), c.expected) << c.name;
  }
  Reading withoutPower = reading(10, true, DisplayState{false, 0});
  withoutPower.power.reset();
  EXPECT_EQ(delaySeconds(withoutPower, 60), 60);
}

TEST(CollectorLoop, SwitchingToBatteryWithTheDisplayOffIsLoggedOnceEachWay) {
  Harness h(100);
  h.tick(reading(60, true, DisplayState{false, 0}), 1060);
  h.tick(reading(120, true, DisplayState{false, 0}), 1120);
  EXPECT_EQ(h.collector->currentDelaySeconds(), 300);
  h.tick(reading(420, true, DisplayState{true, 0}), 1420);
  EXPECT_EQ(h.collector->currentDelaySeconds(), 60);
  EXPECT_EQ(h.lines, (std::vector<std::string>{"on battery with the display off: reading every 300 s",
                                               "reading every 60 s again"}));
  // Each arming keeps the phase: due = previous due + the delay.
  EXPECT_EQ(h.collector->nextDueNs(), (60 + 300 + 300 + 60) * second);
}

// A wall clock set back far: the samples carry its time where no sample
// is stamped yet, and continue after the ones stamped ahead of it once it
// reaches them; a clock set back into time already recorded keeps them one
// second apart after the newest until it catches up. Each step of the clock
// is logged at the reading that finds it, the one back and the one ahead.
TEST(CollectorLoop, AWallClockSetBackIsFollowedWhereItsTimeIsFree) {
  Harness h(100);
  h.tick(reading(60), 5000.4);
  h.tick(reading(120), 4000.0);
  h.tick(reading(180), 4001.0);
  h.tick(reading(240), 5002.5);
  h.tick(reading(300), 5062.0);
  // The first record was written at once, the others wait in the buffer.
  std::vector<int64_t> timestamps = column(h.path, "SELECT ts FROM sample ORDER BY ts");
  for (const IntervalRecord& record : h.collector->buffer().records) {
    timestamps.push_back(record.timestamp);
  }
  EXPECT_EQ(timestamps, (std::vector<int64_t>{5000, 4000, 4001, 5002, 5062}));
  EXPECT_EQ(h.lines, (std::vector<std::string>{
                         "the wall clock is 16m 40s behind the last timestamp (it was set back): new samples follow "
                         "it; the samples stamped ahead of it keep their timestamps, and samples continue after "
                         "them once it reaches them",
                         "the wall clock moved 15m 42s ahead of the time the machine ran (it was set ahead): old "
                         "samples are rolled up once the wall clock has held for an hour"}));
}

TEST(CollectorLoop, AWallClockSetBackIntoRecordedTimeGivesTimestampsOneSecondApartUntilItCatchesUp) {
  // Samples every minute up to 6000: no free minute to stamp a sample in.
  Harness h(1, [](const std::string& path) { writeSamples(path, 3000, 6000); }, {}, true);
  h.tick(reading(60), 6030.0);
  h.tick(reading(120), 5000.0);
  h.tick(reading(180), 5001.0);
  h.tick(reading(240), 6100.0);
  EXPECT_EQ(column(h.path, "SELECT ts FROM sample WHERE ts > 6000 ORDER BY ts"),
            (std::vector<int64_t>{6030, 6031, 6032, 6100}));
  EXPECT_EQ(h.lines, (std::vector<std::string>{
                         "the wall clock is 17m 11s behind the last timestamp (it was set back): new samples get "
                         "timestamps one second apart until it catches up",
                         "the wall clock moved 17m 19s ahead of the time the machine ran (it was set ahead): old "
                         "samples are rolled up once the wall clock has held for an hour",
                         "timestamps follow the wall clock again"}));
}

// Sequences of clock steps, a reading a minute of true time, with
// maintenance run as it comes due and restarts between the steps: once the
// clock is right again every sample carries the true time, but where the
// true time reaches samples stamped while the clock was wrong (it then steps
// past them, by at most their span); nothing is lost or stamped twice,
// whichever tier holds it; and each step of the clock is one line.
TEST(CollectorLoop, AfterAnySequenceOfClockStepsTheRightClockStampsTheTrueTime) {
  struct Phase {
    int readings;
    // How far the wall clock is from the true time.
    int64_t offsetMinutes;
    // The collector is restarted before the phase.
    bool restart = false;
  };
  struct Case {
    const char* name;
    std::vector<Phase> phases;
    int64_t flushEvery;
    size_t clockLines;
    // Hourly rows at the end.
    int64_t hourlyRows = 0;
  };
  // Twenty days: the minutes recorded before look old enough to roll up.
  constexpr int64_t ahead = 20 * 1440;
  const Case cases[] = {
      {"ahead, then right", {{5, 0}, {5, 180}, {240, 0}}, 1, 2},
      {"ahead, back but still ahead, then right", {{5, 0}, {5, 180}, {5, 150}, {240, 0}}, 1, 3},
      {"the same with records still buffered at each step", {{5, 0}, {5, 180}, {5, 150}, {240, 0}}, 7, 3},
      {"ahead, further ahead, then right", {{5, 0}, {5, 120}, {5, 180}, {240, 0}}, 1, 3},
      {"ahead, back into its own samples, then right", {{5, 0}, {5, 180}, {5, 176}, {240, 0}}, 1, 3},
      {"back into free time, then right", {{5, 0}, {5, -120}, {30, 0}}, 1, 2},
      {"back into recorded time, then right", {{60, 0}, {5, -30}, {30, 0}}, 1, 2},
      // The restart there does not end the hour the clock must hold before
      // anything is rolled up by it.
      {"weeks ahead, restarted there, then right", {{5, 0}, {5, ahead}, {5, ahead, true}, {60, 0}}, 1, 2},
      {"the same with records buffered, restarted on the right clock too",
       {{5, 0}, {5, ahead}, {5, ahead, true}, {30, 0}, {30, 0, true}},
       7,
       3},
      // Held for the hour, the minutes before the jump are rolled up, and
      // no further than their own hour.
      {"weeks ahead for hours, rolled up, then right", {{5, 0}, {125, ahead}, {60, 0}}, 1, 2, 1},
      {"the same, restarted there after the roll-up and on the right clock",
       {{5, 0}, {125, ahead}, {5, ahead, true}, {30, 0}, {30, 0, true}},
       1,
       3,
       1},
  };
  constexpr int64_t start = 1700000040;
  // The longest stretch of readings under a wrong clock within reach of the
  // true time is 5 minutes.
  constexpr int64_t steppedPast = 7 * 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.flushEvery, nullptr, {}, true);
    std::vector<int64_t> stamps;
    std::vector<int64_t> wrongStamps;
    // Where the readings on the right clock at the end begin.
    size_t rightFrom = 0;
    uint64_t minute = 0;
    for (const Phase& phase : c.phases) {
      if (phase.restart) {
        h.restart();
      }
      if (phase.offsetMinutes != 0) {
        rightFrom = stamps.size() + static_cast<size_t>(phase.readings);
      }
      for (int index = 0; index < phase.readings; ++index) {
        ++minute;
        h.tickAt(minute * 60, static_cast<double>(start + static_cast<int64_t>(minute) * 60 +
                                                  phase.offsetMinutes * 60) + 0.25);
        h.queue.poll();
        stamps.push_back(*h.collector->timestamps().last);
        if (phase.offsetMinutes != 0) {
          wrongStamps.push_back(stamps.back());
        }
      }
    }
    // Nothing lost or doubled: every reading's stamp is stored or buffered,
    // once, as a minute or in a rolled-up hour.
    std::vector<int64_t> kept = column(h.path, "SELECT ts FROM sample ORDER BY ts");
    for (const IntervalRecord& record : h.collector->buffer().records) {
      kept.push_back(record.timestamp);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<int64_t> given = stamps;
    std::sort(given.begin(), given.end());
    EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end()) << "a stamp given twice";
    const int64_t rolledThrough = h.collector->store().writer()->minutesRolledThrough();
    const auto rolled = std::upper_bound(given.begin(), given.end(), rolledThrough);
    EXPECT_EQ(kept, std::vector<int64_t>(rolled, given.end()));
    EXPECT_EQ(samplesInAllTiers(h.path) + static_cast<int64_t>(h.collector->buffer().records.size()),
              static_cast<int64_t>(given.size()));
    EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), c.hourlyRows);

    for (size_t index = rightFrom; index < stamps.size(); ++index) {
      const int64_t truth = start + static_cast<int64_t>(index + 1) * 60;
      const bool nearWrong = std::any_of(wrongStamps.begin(), wrongStamps.end(), [&](int64_t stamp) {
        return stamp >= truth - steppedPast && stamp <= truth + 60;
      });
      if (nearWrong) {
        EXPECT_GT(stamps[index], truth - 60) << "minute " << index + 1;
        EXPECT_LE(stamps[index], truth + steppedPast) << "minute " << index + 1;
      } else {
        EXPECT_EQ(stamps[index], truth) << "minute " << index + 1;
      }
    }
    EXPECT_EQ(stamps.back(), start + static_cast<int64_t>(minute) * 60);
    std::string lines;
    for (const std::string& line : h.lines) {
      lines += line + "\n";
    }
    EXPECT_EQ(h.linesStartingWith("the wall clock").size(), c.clockLines) << lines;
  }
}

TEST(CollectorLoop, ReportsOfAReadingWithoutARecordCountInTheNextRecord) {
  Harness h(100);
  h.tick(reading(60, false, std::nullopt, std::vector<DiagnosticReport>{}), 1060);
  EXPECT_EQ(h.collector->recordsWritten(), 1) << "the run's first record is written at once";
  // The awake clock did not move: no record, the report is carried.
  h.tick(reading(60, false, std::nullopt, std::vector<DiagnosticReport>{crash("Mail", 1061)}), 1061);
  EXPECT_TRUE(h.collector->buffer().records.empty());
  EXPECT_EQ(h.collector->timestamps().last, 1060) << "a reading without a record takes no timestamp";
  h.tick(reading(120, false, std::nullopt, std::vector<DiagnosticReport>{crash("Mail", 1100)}), 1120);
  ASSERT_EQ(h.collector->buffer().records.size(), 1u);
  const IntervalRecord& record = h.collector->buffer().records.back();
  ASSERT_TRUE(record.diagnosticReports.has_value());
  ASSERT_EQ(record.diagnosticReports->size(), 1u);
  EXPECT_EQ(record.diagnosticReports->front().reports, 2);
  EXPECT_EQ(record.diagnosticReports->front().firstReportedAt, 1061);
}

TEST(CollectorLoop, TheBufferKeepsTheNewest120RecordsWhileNoWriteIsDue) {
  Harness h(1000);
  // The first record is written at once; 121 more come after it.
  for (uint64_t i = 1; i <= 122; ++i) {
    h.tick(reading(i * 60), 1000.0 + static_cast<double>(i) * 60);
  }
  EXPECT_EQ(h.collector->recordsWritten(), 1);
  EXPECT_EQ(h.collector->buffer().records.size(), 120u);
  EXPECT_EQ(h.collector->buffer().records.front().timestamp, 1180);
  EXPECT_EQ(h.lines, std::vector<std::string>{"buffer full (120 records): dropped the 1 oldest unwritten record(s)"});
}

TEST(CollectorLoop, AStopWithinOneAwakeSecondWritesTheBufferWithoutAFinalRecord) {
  Harness h(100);
  h.tick(reading(60), 1060);
  h.tick(reading(120), 1120);
  h.readings.push_back(reading(120));
  h.uptime = 120 * second + second / 2;
  h.collector->stop("SIGTERM");
  EXPECT_EQ(h.collector->exitStatus(), 0);
  EXPECT_EQ(h.lines.back(), "stopped on SIGTERM after 2m 0s awake: 2 record(s) written, none left unwritten");
  EXPECT_EQ(column(h.path, "SELECT ts FROM sample ORDER BY ts"), (std::vector<int64_t>{1060, 1120}));
  // Already stopping: nothing more happens.
  h.collector->stop("SIGINT");
  h.collector->tick();
  EXPECT_EQ(h.lines.size(), 1u);
}

// A reading that would run short of what it opens (file descriptors) is
// not taken: the buffer is written and one line says what ran short.
TEST(CollectorLoop, AShortageBeforeAReadingEndsItWithTheBufferWritten) {
  Harness h(100);
  h.tick(reading(60), 1060);
  h.tick(reading(120), 1120);
  h.shortage = "fewer than 8 file descriptors are free: this process ran out of file descriptors";
  h.tick(reading(180), 1180);
  EXPECT_EQ(h.collector->exitStatus(), 74);
  EXPECT_EQ(h.lines, std::vector<std::string>{"cannot go on: fewer than 8 file descriptors are free: this process ran "
                                              "out of file descriptors; stopped after 2m 0s awake: 2 record(s) "
                                              "written, none left unwritten"});
  EXPECT_EQ(h.readings.size(), 1u) << "the reading was taken";
  EXPECT_EQ(column(h.path, "SELECT ts FROM sample ORDER BY ts"), (std::vector<int64_t>{1060, 1120}));
  // Ended: a signal's stop adds nothing.
  h.collector->stop("SIGTERM");
  EXPECT_EQ(h.lines.size(), 1u);
}

TEST(CollectorLoop, ARecordTheStoreRefusesIsDiscardedAndTheRestWritten) {
  // The database already holds a sample at 1120 with other figures, which
  // this collector was not told about.
  IntervalRecord stored;
  stored.timestamp = 1120;
  stored.intervalSeconds = 60;
  stored.system.cpuPercent = 42;
  Harness h(2, [&](const std::string& path) { StoreWriter(path).append({stored}); });
  // The first record is written at once; the next two together.
  h.tick(reading(60), 1060);
  h.tick(reading(120), 1120);
  h.tick(reading(180), 1180);
  ASSERT_EQ(h.lines.size(), 1u);
  EXPECT_EQ(h.lines[0].rfind("store refused record 1120, discarded it: ", 0), 0u) << h.lines[0];
  EXPECT_TRUE(h.collector->buffer().records.empty());
  EXPECT_EQ(h.collector->recordsWritten(), 2);
  EXPECT_FALSE(h.collector->writeFailing());
  EXPECT_EQ(column(h.path, "SELECT CAST(cpu_pct AS INTEGER) FROM sample ORDER BY ts"),
            (std::vector<int64_t>{0, 42, 0}));
}

}  // namespace collector_loop_test
