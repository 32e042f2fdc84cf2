// Maintenance in the running collector, driven in-process with scripted
// clocks: when runs start, steps between readings, failures, dropped runs,
// readers that block the checkpoint, and the summary text.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "collector/MaintenanceSummaryText.h"
#include "base/TimeZone.h"
#include "core/storage/Connection.h"
#include "tests/collector/CollectorHarness.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"
#include "tests/collector/ReaderProcess.h"

namespace collector_maintenance_test {

namespace fs = std::filesystem;
using namespace collector_tests;

// 2024-03-28 00:00 UTC: the newest sample of the backlog fixture.
constexpr int64_t newest = 1711584000;
// Samples every 5 minutes for 17 days: the oldest day is past the 16 days of
// minute rows, so a run rolls 288 samples into 24 hours in 4 steps of 6 hours.
constexpr int64_t backlogSamples = 17 * 288;
const std::string backlogLine = "maintenance: rolled 288 minute sample(s) up into 24 hour(s) (4 step(s), longest 0 ms";

void writeBacklog(const std::string& path) { writeSamples(path, newest - 17 * day, newest, 300); }

class CollectorMaintenance : public testing::Test {
 protected:
  TimeZone::CurrentPin utc{TimeZone::utc()};
};

TEST(MaintenanceSummaryText, PartsStepsLongestStepAndPauses) {
  struct Case {
    MaintenanceSummary summary;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "nothing old enough to roll up (0 step(s))"},
      {{3, 12, 720, 1, 24, 0, 0.0351, true},
       "rolled 720 minute sample(s) up into 12 hour(s), rolled 24 hour(s) up into 1 day(s) (3 step(s), longest 35 ms)"},
      {{2, 0, 0, 2, 47, 0, 0.0004, true}, "rolled 47 hour(s) up into 2 day(s) (2 step(s), longest 0 ms)"},
      {{1, 6, 360, 0, 0, 7, 1.2, false},
       "rolled 360 minute sample(s) up into 6 hour(s) (1 step(s), longest 1200 ms, 7 pause(s) for readers)"},
      // Pauses without a step, and a step that rolled nothing it could count.
      {{0, 0, 0, 0, 0, 2, 0, false}, "nothing old enough to roll up (0 step(s), 2 pause(s) for readers)"},
      {{1, 0, 0, 0, 0, 0, std::nan(""), true}, "nothing old enough to roll up (1 step(s), longest 0 ms)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maintenanceSummaryText(c.summary), c.expected);
  }
}

TEST_F(CollectorMaintenance, TheFirstTickStartsARunWhoseStepsGoBetweenReadingsAndTheNextAnHourLater) {
  Harness h(1, writeBacklog);
  h.tickAt(60, newest + 60);
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  EXPECT_EQ(h.collector->maintenanceRun()->startNs, 60 * second);

  // One step, then a reading, while the run goes on.
  EXPECT_EQ(h.queue.poll_one(), 1u);
  EXPECT_EQ(h.collector->maintenanceRun()->summary.steps, 1);
  h.tickAt(120, newest + 120);
  EXPECT_EQ(h.collector->maintenanceRun()->summary.steps, 1) << "a tick starts no second run";
  h.queue.poll();

  EXPECT_FALSE(h.collector->maintenanceRun().has_value());
  EXPECT_EQ(h.collector->lastMaintenanceNs(), 120 * second);
  EXPECT_EQ(h.lines, std::vector<std::string>{backlogLine + ") in 1m 0s"});
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), 24);
  EXPECT_EQ(scalar(h.path, "SELECT min(ts) FROM sample WHERE ts < " + std::to_string(newest)),
            newest - 16 * day + 300);
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 2);

  // Not within the hour of awake time after the run ended; then a run that
  // finds nothing old enough, without a line.
  h.tickAt(120 + 3599, newest + 180);
  EXPECT_FALSE(h.collector->maintenanceRun().has_value());
  h.tickAt(120 + 3600, newest + 240);
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  h.queue.poll();
  EXPECT_EQ(h.collector->lastMaintenanceNs(), (120 + 3600) * second);
  EXPECT_EQ(h.lines.size(), 1u);
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 4);
}

TEST_F(CollectorMaintenance, ARunThatDidWorkCompactsAFileMostlyFree) {
  Harness h(1, [](const std::string& path) {
    writeBacklog(path);
    addFreePages(path, 40);
  });
  const int64_t sizeBefore = scalar(h.path, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  h.tickAt(60, newest + 60);
  h.queue.poll();
  ASSERT_EQ(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[0], backlogLine + ") in 0s");
  const int64_t sizeAfter = scalar(h.path, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  EXPECT_LT(sizeAfter, 4 * 1024 * 1024);
  EXPECT_EQ(h.lines[1], "maintenance: compacted the database from " + std::to_string(sizeBefore) + " to " +
                            std::to_string(sizeAfter) + " bytes");
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 1);
}

TEST_F(CollectorMaintenance, AFailingStepIsLoggedAndTriedAgainAnHourLater) {
  Harness h(1, writeBacklog);
  h.collector->store().writer()->setMaintenanceFailurePoint(MaintenanceFailurePoint::afterDeletes);
  h.tickAt(60, newest + 60);
  h.queue.poll();
  EXPECT_EQ(h.lines, std::vector<std::string>{"maintenance stopped, will try again in an hour: invalid argument: test "
                                              "failure after deletes"});
  EXPECT_EQ(h.collector->lastMaintenanceNs(), 60 * second);
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), 0) << "the step was rolled back";

  h.collector->store().writer()->setMaintenanceFailurePoint(std::nullopt);
  h.tickAt(60 + 1800, newest + 120);
  EXPECT_FALSE(h.collector->maintenanceRun().has_value());
  h.tickAt(60 + 3600, newest + 180);
  h.queue.poll();
  ASSERT_EQ(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[1], backlogLine + ") in 0s");
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 3);
}

// Damage that only maintenance reaches (a page gone bad after the check at
// open) stops the collector: nothing more is
// written into the file, the buffered records go into a side file beside it,
// and the one line names the file and says how to set it aside.
TEST_F(CollectorMaintenance, ADamagedPageStopsTheCollectorWithItsBufferKeptBesideTheFile) {
  const std::string agentSuffix = "; exiting 0 (--agent): starting again would fail the same way";
  for (const bool agent : {false, true}) {
    SCOPED_TRACE(agent ? "--agent" : "without --agent");
    Collector::Settings settings;
    settings.agent = agent;
    // A file damaged at start is refused at open; this page goes bad while
    // the collector records.
    Harness h(100, writeBacklog, settings);
    // The run's first record is written at once, and moved into the file,
    // before the page goes bad.
    h.tickAt(60, newest + 60);
    ASSERT_EQ(h.collector->recordsWritten(), 1);
    h.collector->store().writer()->checkpointTruncate(1000);
    damageOldestPage(h.path, "sample");
    const std::string damaged = testing_support::readFile(h.path);
    h.tickAt(120, newest + 120);
    h.tickAt(180, newest + 180);
    ASSERT_EQ(h.collector->buffer().records.size(), 2u);
    h.queue.poll();

    EXPECT_EQ(h.collector->exitStatus(), agent ? 0 : 74);
    const std::string side = (h.dir / ("q-unwritten-" + std::to_string(newest + 120) + ".sqlite")).string();
    ASSERT_EQ(h.lines.size(), 1u);
    const std::string& line = h.lines[0];
    EXPECT_EQ(line.rfind("cannot write to " + h.path + ": SQLite error ", 0), 0u) << line;
    EXPECT_NE(line.find(": database disk image is malformed; stopping with 2 record(s) unwritten, kept in " + side +
                        "; " + h.path + " is damaged or not a database and is left as it is: set it aside (move "
                        "it, with its -wal and -shm files if any, to another name) and start the collector again to "
                        "begin a new database"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.ends_with(agentSuffix), agent) << line;
    EXPECT_EQ(column(side, "SELECT ts FROM sample ORDER BY ts"), (std::vector<int64_t>{newest + 120, newest + 180}));
    EXPECT_TRUE(testing_support::readFile(h.path) == damaged) << "something was written into the damaged file";
  }
}

TEST_F(CollectorMaintenance, NoRunGoesOnOrStartsWhileWritesFail) {
  Harness h(1, writeBacklog);
  // A failed write should not wait the writer's usual five seconds here.
  sqlite3_busy_timeout(h.collector->store().writer()->connection()->handle(), 10);
  h.tickAt(60, newest + 60);
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());

  auto other = Connection::open(h.path, SQLITE_OPEN_READWRITE);
  other->execute("BEGIN IMMEDIATE");
  h.tickAt(120, newest + 120);
  ASSERT_TRUE(h.collector->writeFailing());
  h.queue.poll();
  EXPECT_FALSE(h.collector->maintenanceRun().has_value()) << "dropped at its step";
  EXPECT_FALSE(h.collector->lastMaintenanceNs().has_value()) << "dropped without waiting an hour";
  h.tickAt(180, newest + 180);
  EXPECT_FALSE(h.collector->maintenanceRun().has_value());

  other->execute("COMMIT");
  h.tickAt(240, newest + 240);
  EXPECT_FALSE(h.collector->writeFailing());
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  h.queue.poll();
  EXPECT_EQ(h.linesStartingWith("maintenance: "), std::vector<std::string>{backlogLine + ") in 0s"});
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 4);
}

TEST_F(CollectorMaintenance, ABlockOfADroppedRunNeverContinuesANewerOne) {
  Harness h(1, writeBacklog);
  h.tickAt(60, newest + 60);
  const uint64_t first = h.collector->maintenanceRun()->generation;

  // The file goes away; the next tick reopens a new one, which drops the run
  // and starts another while the first run's step is still queued.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(h.path + suffix);
  }
  h.tickAt(120, newest + 120);
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  const uint64_t newer = h.collector->maintenanceRun()->generation;
  EXPECT_NE(newer, first);

  // The first run's blocks leave the newer run as it is: neither a step (the
  // empty file would end the run at once) nor a checkpoint that has been
  // blocked since long ago.
  h.collector->runMaintenanceStep(first);
  h.collector->checkpointAndContinue(first, uint64_t{0});
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  EXPECT_EQ(h.collector->maintenanceRun()->generation, newer);
  EXPECT_EQ(h.collector->maintenanceRun()->summary, MaintenanceSummary{});

  h.queue.poll();
  EXPECT_FALSE(h.collector->maintenanceRun().has_value());
  EXPECT_EQ(h.collector->lastMaintenanceNs(), 120 * second);
  EXPECT_TRUE(h.linesStartingWith("maintenance").empty());
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample"), 1);
}

TEST_F(CollectorMaintenance, AStopDuringARunEndsItWithoutALine) {
  Harness h(1, writeBacklog);
  h.tickAt(60, newest + 60);
  h.queue.poll_one();
  ASSERT_TRUE(h.collector->maintenanceRun().has_value());
  h.readings.push_back(reading(61));
  h.uptime = 61 * second;
  h.collector->stop("SIGTERM");
  h.queue.restart();
  h.queue.poll();
  EXPECT_EQ(h.collector->exitStatus(), 0);
  EXPECT_TRUE(h.linesStartingWith("maintenance").empty());
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 2);
}

// A reader in another process holds a read transaction; every checkpoint
// after a step is blocked until it lets go. The awake clock moves one
// second per queued block, so each retry is a second after the last.
// Returns the harness once the run has ended.
struct BlockedRun {
  explicit BlockedRun(int releaseAfterPauses) : h(1, writeBacklog, settings()), reader(h.path) {
    EXPECT_EQ(reader.samplesSeen(), std::to_string(backlogSamples));
    h.tickAt(60, newest + 60);
    bool released = false;
    for (int blocks = 0; h.collector->maintenanceRun() && blocks < 200; ++blocks) {
      h.queue.run_one();
      h.uptime += second;
      if (!released && releaseAfterPauses > 0 && h.collector->maintenanceRun() &&
          h.collector->maintenanceRun()->summary.pauses == releaseAfterPauses) {
        released = reader.release();
        EXPECT_TRUE(released);
      }
    }
    EXPECT_FALSE(h.collector->maintenanceRun().has_value()) << "the run ended";
  }

  static Collector::Settings settings() {
    Collector::Settings settings;
    settings.checkpointRetryDelay = std::chrono::milliseconds(1);
    // Every checkpoint tries to truncate, so a reader blocks each one.
    settings.checkpointWALLimitBytes = 0;
    return settings;
  }

  Harness h;
  ReaderProcess reader;
};

TEST_F(CollectorMaintenance, ReadersBlockingTheCheckpointForHalfAMinuteAreWaitedFor) {
  BlockedRun run(30);
  Harness& h = run.h;
  ASSERT_EQ(h.lines.size(), 1u);
  EXPECT_EQ(h.lines[0].rfind(backlogLine + ", 30 pause(s) for readers) in ", 0), 0u) << h.lines[0];
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), 24);
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + h.collector->recordsWritten());
}

TEST_F(CollectorMaintenance, ReadersBlockingTheCheckpointForAMinutePauseTheRunForAnHour) {
  BlockedRun run(0);
  Harness& h = run.h;
  EXPECT_EQ(h.lines, std::vector<std::string>{
                         "maintenance paused: readers kept the database busy for a minute; continuing in an hour "
                         "(rolled 72 minute sample(s) up into 6 hour(s) (1 step(s), longest 0 ms, 60 pause(s) for "
                         "readers) so far)"});
  EXPECT_EQ(h.collector->lastMaintenanceNs(), 120 * second);
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 1) << "nothing lost while paused";

  // An hour of awake time later the run goes on from where it stopped.
  ASSERT_TRUE(run.reader.release());
  h.tickAt(120 + 3599, newest + 120);
  EXPECT_FALSE(h.collector->maintenanceRun().has_value());
  h.tickAt(120 + 3600, newest + 180);
  h.queue.poll();
  ASSERT_EQ(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[1], "maintenance: rolled 216 minute sample(s) up into 18 hour(s) (3 step(s), longest 0 ms) in 0s");
  EXPECT_EQ(scalar(h.path, "SELECT count(*) FROM sample_hourly"), 24);
  EXPECT_EQ(samplesInAllTiers(h.path), backlogSamples + 3);
}

}  // namespace collector_maintenance_test
