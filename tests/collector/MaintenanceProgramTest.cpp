// quillmered's maintenance as a program: --maintain-once on new, backlogged,
// mostly free and locked databases, and a recording collector that rolls up
// the backlog of the database it records to.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "collector/MaintainOnce.h"
#include "base/Numeric.h"
#include "base/TimeZone.h"
#include "core/storage/LocalDay.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"
#include "tests/support/TempDir.h"

namespace maintenance_program_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

// The log's messages, without the time and program name in front.
std::vector<std::string> messages(const std::string& log) {
  // Splits on newlines; when the log ends with a newline, start reaches its size and the loop
  // stops without adding an empty entry. Lines without the marker are kept whole, so "12:00
  // quillmered: done\n" gives {"done"}.
  std::vector<std::string> result;
  const std::string marker = " quillmered: ";
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) {
      end = log.size();
    }
    const std::string line = log.substr(start, end - start);
    const size_t at = line.find(marker);
    result.push_back(at == std::string::npos ? line : line.substr(at + marker.size()));
    start = end + 1;
  }
  return result;
}

uint64_t sizeOf(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // A missing file counts as 0 bytes, so an absent write-ahead log adds nothing to storeSize.
  return error ? 0 : size;
}

// The size of the database and its write-ahead log, and the bytes of its free pages.
uint64_t storeSize(const fs::path& db) { return sizeOf(db) + sizeOf(db.string() + "-wal"); }
int64_t freeBytes(const fs::path& db) {
  return scalar(db, "SELECT page_size * freelist_count FROM pragma_page_size, pragma_freelist_count");
}

// This text must match the program's line exactly, because the tests compare with EXPECT_EQ.
std::string databaseLine(uint64_t before, uint64_t after, int64_t free) {
  return "database: " + std::to_string(before) + " bytes before, " + std::to_string(after) + " after, " +
         std::to_string(free) + " of them free inside the file and reused before it grows";
}

// Whether the message is the maintenance line of this summary text.
::testing::AssertionResult isMaintenanceLine(const std::string& message, const std::string& summaryText) {
  // Static, so the pattern compiles once; the message must end with seconds that have exactly two
  // decimals.
  static const std::regex elapsed(R"( in \d+\.\d\d s$)");
  const std::string head = "maintenance: " + summaryText + " in ";
  // rfind at position 0 is a starts-with test.
  if (message.rfind(head, 0) != 0 || !std::regex_search(message, elapsed)) {
    return ::testing::AssertionFailure() << "'" << message << "' is not '" << head << "N.NN s'";
  }
  return ::testing::AssertionSuccess();
}

// What a pass must do to `days` days of samples `every` seconds apart that
// end at `newest`: the rules of the 16 days of minute rows and 90 days of
// hourly rows, counted from the newest sample, in the zone of this process.
struct Expected {
  int64_t samplesRolled = 0;
  int64_t hoursWritten = 0;
  int64_t hoursRolled = 0;
  int64_t days = 0;
  int64_t steps = 0;

  // `now` is the wall clock of the maintenance run; retention cut-offs follow it.
  Expected(int64_t days, int64_t every, int64_t newest, std::optional<int64_t> runAt = std::nullopt) {
    // Without runAt, the cut-offs count from the newest sample.
    const int64_t now = runAt.value_or(newest);
    // The fixtures write (newest - days*day, newest], so the oldest sample is one step after that
    // start.
    const int64_t oldest = newest - days * day + every;
    // A sample stands for the interval that ends at its timestamp, so one at 7200 belongs to the
    // hour starting at 3600, and one at 3601 also belongs there.
    const auto hourOf = [](int64_t ts) { return Numeric::floorDiv(ts - 1, hour) * hour; };
    // The minute-row cut-off is 16 days before now, floored to a whole hour.
    const int64_t cutoff = Numeric::floorDiv(now - 16 * day, hour) * hour;
    // When no sample is as old as the cut-off, every count stays zero and the pass rolls up
    // nothing.
    if (cutoff < oldest) {
      return;
    }
    // Counts oldest, oldest+every and so on up to the cut-off inclusive: oldest=60, every=60,
    // cutoff=3600 gives 60 samples.
    samplesRolled = (cutoff - oldest) / every + 1;
    // From hourOf(oldest) up to the cut-off: oldest=60 gives hour 0, and a cut-off of 7200 gives 2
    // hours.
    hoursWritten = (cutoff - hourOf(oldest)) / hour;
    // Six hours make one step, rounded up, so 7 hours take 2 steps.
    steps = (hoursWritten + 5) / 6;
    const TimeZone zone = TimeZone::current();
    // Walks local days from the one holding the oldest hour; a day counts only when it ends both
    // 90 days before now and no later than the minute cut-off, and each one adds a step.
    for (LocalDay d = localDay(hourOf(oldest), zone); d.end <= now - 90 * day && d.end <= cutoff;
         d = localDay(d.end, zone)) {
      this->days += 1;
      // A first day that begins before the oldest sample counts only its hours from hourOf(oldest)
      // on.
      hoursRolled += (d.end - std::max(d.start, hourOf(oldest))) / hour;
    }
    steps += this->days;
  }

  // The text stops at "longest " because the durations after it vary; callers check the rest with
  // a regex.
  std::string summaryText() const {
    std::string text = "rolled " + std::to_string(samplesRolled) + " minute sample(s) up into " +
                       std::to_string(hoursWritten) + " hour(s)";
    if (days > 0) {
      text += ", rolled " + std::to_string(hoursRolled) + " hour(s) up into " + std::to_string(days) + " day(s)";
    }
    return text + " (" + std::to_string(steps) + " step(s), longest ";
  }
};

// --maintain-once on a copy of the fixture: the lines, the rows of each
// tier, and a second pass that finds nothing to do.
void expectMaintained(int64_t days, int64_t every) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  const int64_t newest = currentMinute();
  // Minute fixtures come from the shared cache; other spacings are written fresh.
  if (every == 60) {
    copyOfSamples(db, days, newest);
  } else {
    writeSamples(db, newest - days * day, newest, every);
  }
  // 20 days at 60 s give 28800 samples; 100 days at 600 s give 14400.
  const int64_t samples = days * day / every;
  const Expected expected(days, every, newest);
  // An expectation of no work would let the remaining checks pass without testing a roll-up.
  ASSERT_GT(expected.samplesRolled, 0);
  const uint64_t sizeBefore = storeSize(db);

  const Finished first = runToEnd(dir.path(), {"--db", db.string(), "--maintain-once"});
  EXPECT_EQ(first.status, 0) << first.log;
  const std::vector<std::string> lines = messages(first.log);
  // One summary line and one database line, nothing else.
  ASSERT_EQ(lines.size(), 2u) << first.log;
  EXPECT_EQ(lines[0].rfind("maintenance: " + expected.summaryText(), 0), 0u) << lines[0];
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(step\(s\), longest \d+ ms\) in \d+\.\d\d s$)"))) << lines[0];
  EXPECT_EQ(lines[1], databaseLine(sizeBefore, storeSize(db), freeBytes(db)));

  // Minute rows lose the samples rolled up, hourly rows lose those rolled into days, and the total
  // across tiers is unchanged.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample"), samples - expected.samplesRolled);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_hourly"), expected.hoursWritten - expected.hoursRolled);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_daily"), expected.days);
  EXPECT_EQ(samplesInAllTiers(db), samples);
  EXPECT_EQ(sizeOf(db.string() + "-wal"), 0u) << "the write-ahead log was truncated";

  // The store size after the first run is the "before" of the second run's database line.
  const uint64_t sizeBetween = storeSize(db);
  const Finished second = runToEnd(dir.path(), {"--db", db.string(), "--maintain-once"});
  EXPECT_EQ(second.status, 0) << second.log;
  // Both runs log to the same file.
  std::vector<std::string> again = messages(second.log);
  again.erase(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(lines.size()));
  ASSERT_EQ(again.size(), 2u) << second.log;
  // The second pass finds nothing older than the cut-off and takes no step.
  EXPECT_TRUE(isMaintenanceLine(again[0], "nothing old enough to roll up (0 step(s))"));
  EXPECT_EQ(again[1], databaseLine(sizeBetween, storeSize(db), freeBytes(db)));
  EXPECT_EQ(samplesInAllTiers(db), samples);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_daily"), expected.days);
}

TEST(MaintainOnce, ANewDatabaseEvenWhenPausedHasNothingToRollUp) {
  TempDir dir;
  const fs::path db = dir / "new" / "q.sqlite";
  // A pause marker exists before the database does; maintenance runs all the same.
  testing_support::writeFile(db.string() + ".paused", "");
  const Finished finished = runToEnd(dir.path(), {"--db", db.string(), "--maintain-once"});
  EXPECT_EQ(finished.status, 0) << finished.log;
  const std::vector<std::string> lines = messages(finished.log);
  ASSERT_EQ(lines.size(), 2u) << finished.log;
  EXPECT_TRUE(isMaintenanceLine(lines[0], "nothing old enough to roll up (0 step(s))"));
  // The size before is the file as start-up created it.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(database: \d+ bytes before, \d+ after, 0 of them free inside )"
                                                    R"(the file and reused before it grows)")))
      << lines[1];
  // The "after" figure is the file as it is now.
  EXPECT_NE(lines[1].find(" bytes before, " + std::to_string(storeSize(db)) + " after, "), std::string::npos)
      << lines[1];
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample"), 0);
  EXPECT_GT(scalar(db, "SELECT maintained_at FROM rollup_progress"), 0) << "the pass noted when it ran";
}

// 20 days leave 4 days behind the 16-day cut-off, which roll into hours; none is old enough for
// the 90-day rule.
TEST(MaintainOnce, TwentyDaysOfMinuteSamplesRollUpTheDaysPastSixteen) { expectMaintained(20, 60); }

// A hundred days, ten minutes apart: hours beyond the 90 days go into days.
TEST(MaintainOnce, AHundredDaysRollUpIntoHoursAndDays) { expectMaintained(100, 600); }

TEST(MaintainOnce, AFileMostlyFreeIsCompacted) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  const int64_t newest = currentMinute();
  // One day at 300 s gives 86400 / 300 = 288 samples, the count checked at the end.
  writeSamples(db, newest - day, newest, 300);
  addFreePages(db, 40);
  const uint64_t sizeBefore = storeSize(db);
  // Of the 40 MiB added, more than 32 MiB (33554432 bytes) must read as free before the run.
  ASSERT_GT(freeBytes(db), 33554432);

  const Finished finished = runToEnd(dir.path(), {"--db", db.string(), "--maintain-once"});
  EXPECT_EQ(finished.status, 0) << finished.log;
  const std::vector<std::string> lines = messages(finished.log);
  // Compaction adds its own line between the summary and the database line.
  ASSERT_EQ(lines.size(), 3u) << finished.log;
  EXPECT_TRUE(isMaintenanceLine(lines[0], "nothing old enough to roll up (0 step(s))"));
  const uint64_t sizeAfter = storeSize(db);
  EXPECT_LT(sizeAfter, 4u * 1024 * 1024);
  EXPECT_EQ(lines[1], "compacted the database from " + std::to_string(sizeBefore) + " to " +
                          std::to_string(sizeAfter) + " bytes");
  // After compaction no free bytes are left.
  EXPECT_EQ(lines[2], databaseLine(sizeBefore, sizeAfter, 0));
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample"), 288);
}

TEST(MaintainOnce, ARecordingCollectorMakesItExit75OrWaitForTheLock) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess recording(dir.path(), {"--db", db, "--interval", "1", "--flush-every", "1", "--no-reports"},
                             "recording");
  ASSERT_TRUE(recording.waitForLog("recording to " + db)) << recording.log();

  // --agent still makes it give up with 75 instead of waiting for the lock.
  CollectorProcess busy(dir.path(), {"--db", db, "--maintain-once", "--agent"}, "busy");
  EXPECT_EQ(busy.wait(), 75) << busy.log();
  EXPECT_EQ(messages(busy.log()), std::vector<std::string>{"another collector is already recording to " + db});

  CollectorProcess waiting(dir.path(), {"--db", db, "--maintain-once", "--wait-for-lock"}, "waiting");
  ASSERT_TRUE(waiting.waitForLog("waiting for it to stop")) << waiting.log();
  // The waiting run still blocks after 300 ms, so wait returns no status.
  EXPECT_FALSE(waiting.wait(300ms).has_value());
  recording.signal(SIGTERM);
  EXPECT_EQ(recording.wait(), 0) << recording.log();
  EXPECT_EQ(waiting.wait(), 0) << waiting.log();
  const std::vector<std::string> lines = messages(waiting.log());
  // Four lines in all: the second tells that the recording collector let go, and the third is the
  // pass's summary.
  ASSERT_EQ(lines.size(), 4u) << waiting.log();
  EXPECT_EQ(lines[1], "the other collector stopped; starting");
  EXPECT_TRUE(isMaintenanceLine(lines[2], "nothing old enough to roll up (0 step(s))"));
}

TEST(MaintainOnce, AFailedPassIsLoggedAndExits74EvenWithAgent) {
  // Pins the zone to UTC so local days fall on whole days; the loop runs once without and once
  // with agent.
  TimeZone::CurrentPin utc(TimeZone::utc());
  for (const bool agent : {false, true}) {
    TempDir dir;
    const fs::path db = dir / "q.sqlite";
    // 17 days at 300 s is 17 * 288 = 4896 samples; the clock is pinned 30 s after the newest.
    const int64_t newest = 1711584000;
    writeSamples(db, newest - 17 * day, newest, 300);
    StoreWriter writer(db.string());
    // Makes the writer fail after it has written the roll-up rows of a step.
    writer.setMaintenanceFailurePoint(MaintenanceFailurePoint::afterRollupRows);
    std::vector<std::string> lines;
    CollectorServices services = CollectorServices::machine({});
    services.wallClockSeconds = [] { return static_cast<double>(newest) + 30; };
    services.log = [&lines](const std::string& line) { lines.push_back(line); };

    // Runs the pass in this process, capturing its log lines through the services; both modes must
    // return 74.
    EXPECT_EQ(MaintainOnce::run(writer, db.string(), agent, services), 74);
    EXPECT_EQ(lines, std::vector<std::string>{"maintenance failed: invalid argument: test failure after rollup rows"});
    writer.close();
    // Every minute sample is still there, so the failed step's roll-up was undone.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample"), 17 * 288) << "the failed step was rolled back";
  }
}

// A collector recording to a copy of a database with a backlog rolls it up
// in its first run, in steps between its readings.
TEST(CollectorMaintenanceProgram, ARecordingCollectorRollsUpItsBacklogWhileItRecords) {
  TempDir dir;
  const fs::path db = dir / "q.sqlite";
  // A minute before now, so whatever the collector records afterwards is newer than the fixture.
  const int64_t newest = currentMinute() - 60;
  copyOfSamples(db, 20, newest);
  const int64_t samples = 20 * 1440;
  // The collector runs a minute or two after `newest`: when an hour begins in
  // between, its retention cut-off is one hour later.
  const Expected sameHour(20, 60, newest);
  // When the collector runs after the hour has turned, its cut-off is one hour later, so both
  // outcomes are prepared.
  const Expected nextHour(20, 60, newest, newest + hour);

  CollectorProcess collector(dir.path(), {"--db", db.string(), "--interval", "1", "--flush-every", "1",
                                          "--no-reports"});
  // Allows 180 s for the collector to finish its maintenance and log it.
  ASSERT_TRUE(collector.waitForLog("quillmered: maintenance: ", 180s)) << collector.log();
  const int64_t recorded = scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(newest));
  // Recording goes on after the run.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // Polls for up to 120 s until two more samples appear, which shows recording goes on after the
  // pass.
  while (scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(newest)) < recorded + 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();

  const std::vector<std::string> lines = messages(collector.log());
  std::vector<std::string> maintenance;
  for (const std::string& line : lines) {
    if (line.rfind("maintenance", 0) == 0) {
      maintenance.push_back(line);
    }
  }
  ASSERT_EQ(maintenance.size(), 1u) << collector.log();
  // Picks whichever expectation the logged summary matches.
  const bool ranInNextHour = maintenance[0].rfind("maintenance: " + nextHour.summaryText(), 0) == 0;
  const Expected& expected = ranInNextHour ? nextHour : sameHour;
  EXPECT_EQ(maintenance[0].rfind("maintenance: " + expected.summaryText(), 0), 0u) << maintenance[0];
  // Here the elapsed time is in whole seconds, not the "N.NN s" of --maintain-once.
  EXPECT_TRUE(std::regex_search(maintenance[0], std::regex(R"(longest \d+ ms\) in \d+s$)"))) << maintenance[0];
  const int64_t written = scalar(db, "SELECT count(*) FROM sample WHERE ts > " + std::to_string(newest));
  EXPECT_GE(written, recorded + 2) << "the sample table kept growing";
  // With 20 days nothing reaches the 90-day rule, so hoursRolled is 0 and every hour written
  // remains.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM sample_hourly"), expected.hoursWritten);
  // The fixture's samples plus those recorded after `newest` must all be accounted for across the
  // tiers.
  EXPECT_EQ(samplesInAllTiers(db), samples + written);
}

}  // namespace maintenance_program_test
