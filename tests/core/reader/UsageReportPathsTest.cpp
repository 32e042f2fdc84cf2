#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/reader/MinuteRows.h"
#include "core/reader/MinuteStretch.h"
#include "core/reader/StoreReader.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/reader/UsageTotalsCache.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/ReadOnlyOpen.h"
#include "core/storage/StoreError.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/core/reader/UsageFixtures.h"
#include "tests/support/JsonNear.h"
#include "tests/support/TempDir.h"

using namespace usage_fixtures;
using testing_support::TempDir;

namespace usage_report_paths_test {

// A whole UTC hour.
constexpr int64_t h0 = 1699999200;
constexpr int64_t hours = 30;

const ProcessGroup mail = app("Mail", "com.apple.mail");
const ProcessGroup xcode = app("Xcode", "com.apple.dt.Xcode");
const ProcessGroup daemon = app("daemon", std::nullopt, GroupOwner::system);

SleepBlocker blocker(const ProcessGroup& group, SleepBlockerKind kind, double heldSeconds) {
  SleepBlocker result;
  result.group = group;
  result.kind = kind;
  result.heldSeconds = heldSeconds;
  result.assertionCount = 1;
  result.oldestAgeSeconds = heldSeconds * 2;
  return result;
}

// A minute of a day and some hours: the battery drains, charges and drains
// again across hour boundaries (also with hours of no reading), app totals
// come and go, pids are reused and renewed, the display turns off, sleep
// blockers are held.
IntervalRecord busyMinute(int64_t index, int64_t start = h0) {
  const int64_t ts = start + 60 * (index + 1);
  const int64_t phase = index % 200;
  IntervalRecord record = phase < 120 ? onBattery(ts, 90 - static_cast<double>(phase) / 7.0, 8 + index % 5)
                                      : onBattery(ts, 60 + static_cast<double>(phase % 50), -20);
  if (index % 310 > 290) {
    record.system.battery.reset();
  }
  const double wave = static_cast<double>((index * 37) % 101) / 100.0;
  for (int32_t p = 0; p < 9; ++p) {
    const ProcessGroup& group = p % 3 == 0 ? mail : (p % 3 == 1 ? xcode : daemon);
    const int32_t pid = p == 4 ? static_cast<int32_t>(5000 + index % 7) : 100 + p;
    record.processes.push_back(process(pid, "proc-" + std::to_string(p % 6), group, 0.1 + wave * (p + 1) / 3.0,
                                       0.3 + wave * p, static_cast<uint64_t>(1000000 * (p + 1) + index * 10),
                                       static_cast<uint64_t>(p * 100 + index)));
  }
  record.processes.push_back(process(900, "loose", std::nullopt, 0.05 * wave, 0.1, 4000, 0));
  if (index % 90 < 70) {
    withAppTotals(record, {appTotal(mail, 1 + wave, 2 + wave, static_cast<uint64_t>(50000000 + index)),
                           appTotal(xcode, 3 * wave, 5 * wave), appTotal(daemon, 0.2, 0.3, 7000)});
  }
  withPower(record, index % 45 == 0 ? 120 : 0, index % 130 < 100,
            {blocker(mail, SleepBlockerKind::system, 60), blocker(xcode, SleepBlockerKind::display, 30 + index % 3)});
  return record;
}

void expectSame(const UsageReport& actual, const UsageReport& expected, const std::string& label) {
  JsonForm::Json a;
  JsonForm::Json b;
  to_json(a, actual);
  to_json(b, expected);
  std::string where;
  EXPECT_TRUE(testing_support::jsonNear(a, b, 1e-9, where)) << label << ": " << where;
}

class UsageReportPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<IntervalRecord> records;
    for (int64_t index = 0; index < hours * 60; ++index) {
      records.push_back(busyMinute(index));
    }
    write(path_, records);
    // The first two hours are rolled up, as maintenance would.
    rollUp(path_, RollupTier::hourly, h0, h0 + 3600);
    rollUp(path_, RollupTier::hourly, h0 + 3600, h0 + 7200);
    execute(path_, "UPDATE rollup_progress SET minutes_rolled_through = " + std::to_string(h0 + 7200));
  }

  UsageReport onePass(int64_t since, int64_t until) {
    StoreReader reader(path_);
    reader.setUsageTotalsCache(nullptr);
    reader.setScanConnections(1);
    return reader.usageReport(since, until, 50);
  }

  TempDir dir_;
  std::string path_ = (dir_ / "busy.sqlite").string();
};

// Whole hours, cut hours at both ends, periods reaching into the rolled-up
// hours and past the newest sample, each asked first and again.
const std::vector<std::pair<int64_t, int64_t>> periods = {
    {h0, h0 + hours * 3600},
    {h0 + 7200, h0 + 20 * 3600},
    {h0 + 7200 + 1830, h0 + 20 * 3600 - 1770},
    {h0 + 3000, h0 + 9 * 3600 + 60},
    {h0 + 10 * 3600 + 120, h0 + 10 * 3600 + 600},
    {h0 + 25 * 3600 + 59, h0 + 40 * 3600},
    {h0 + hours * 3600 - 60, h0 + hours * 3600},
};

// Each stretch of a scan holds exactly what one pass over its own rows
// gives, to the bit: the same rows summed in the same order, the same
// processes (reused and renewed pids), app rows only of samples with app
// totals. Runs of whole hours, cut hours and a run past the newest sample.
TEST_F(UsageReportPathsTest, EveryStretchOfAScanEqualsOnePassOverItsRows) {
  const std::vector<std::vector<int64_t>> runs = {
      {h0 + 7200, h0 + 3 * 3600, h0 + 4 * 3600, h0 + 5 * 3600},
      {h0 + 7200 + 1830, h0 + 3 * 3600, h0 + 3 * 3600 + 60, h0 + 9 * 3600 - 1770},
      {h0 + 28 * 3600, h0 + 29 * 3600, h0 + 40 * 3600},
  };
  auto connection = reader_fixtures::openWritable(path_);
  for (const std::vector<int64_t>& bounds : runs) {
    std::vector<MinuteStretch> stretches;
    for (size_t i = 1; i < bounds.size(); ++i) {
      stretches.emplace_back(bounds[i - 1], bounds[i]);
    }
    MinuteStretchScan::fill(*connection, stretches);
    for (const MinuteStretch& stretch : stretches) {
      const std::string label = std::to_string(stretch.after - h0) + ".." + std::to_string(stretch.through - h0);
      MinuteTotals once(true, std::nullopt, {});
      MinuteRows::add(once, *connection, stretch.after, stretch.through);
      EXPECT_EQ(stretch.totals.spanTotals(), once.spanTotals()) << label;
      EXPECT_EQ(stretch.totals.kernelByGroup, once.kernelByGroup) << label;
      EXPECT_EQ(stretch.totals.byName, once.byName) << label;
      EXPECT_EQ(stretch.totals.processesByGroup, once.processesByGroup) << label;
      EXPECT_EQ(stretch.totals.listedCpu, once.listedCpu) << label;
      EXPECT_EQ(stretch.totals.withoutTotalsEnergy, once.withoutTotalsEnergy) << label;
    }
  }
}

TEST_F(UsageReportPathsTest, HourByHourInParallelAndFromTheCacheEqualsOnePass) {
  StoreReader reader(path_);
  reader.setScanConnections(4);
  for (int round = 0; round < 2; ++round) {
    for (const auto& [since, until] : periods) {
      expectSame(reader.usageReport(since, until, 50), onePass(since, until),
                 "round " + std::to_string(round) + " " + std::to_string(since - h0) + ".." +
                     std::to_string(until - h0));
    }
  }
  // Only whole hours followed by a sample are kept.
  EXPECT_EQ(reader.usageTotalsCache()->size(), static_cast<size_t>(hours - 2 - 1));
}

TEST_F(UsageReportPathsTest, OneConnectionWithTheCacheAndManyWithoutEqualOnePass) {
  StoreReader cached(path_);
  cached.setScanConnections(1);
  StoreReader parallel(path_);
  parallel.setUsageTotalsCache(nullptr);
  parallel.setScanConnections(3);
  for (const auto& [since, until] : periods) {
    const UsageReport expected = onePass(since, until);
    expectSame(cached.usageReport(since, until, 50), expected, "cached");
    expectSame(parallel.usageReport(since, until, 50), expected, "parallel");
  }
  EXPECT_EQ(parallel.usageTotalsCache(), nullptr);
}

TEST_F(UsageReportPathsTest, ReadersSharingACacheAndARollUpThatDropsIt) {
  const auto cache = std::make_shared<UsageTotalsCache>();
  const int64_t since = h0 + 1800;
  const int64_t until = h0 + 12 * 3600 + 1800;
  {
    StoreReader reader(path_);
    reader.setUsageTotalsCache(cache);
    expectSame(reader.usageReport(since, until, 50), onePass(since, until), "first reader");
  }
  const size_t kept = cache->size();
  EXPECT_GT(kept, 0u);
  {
    StoreReader reader(path_);
    reader.setUsageTotalsCache(cache);
    expectSame(reader.usageReport(since, until, 50), onePass(since, until), "second reader");
    EXPECT_EQ(cache->size(), kept);
  }

  // Maintenance moves two more hours into the hourly tier: the kept hours
  // belong to the old state and are not used again.
  rollUp(path_, RollupTier::hourly, h0 + 7200, h0 + 10800);
  rollUp(path_, RollupTier::hourly, h0 + 10800, h0 + 14400);
  execute(path_, "UPDATE rollup_progress SET minutes_rolled_through = " + std::to_string(h0 + 14400));
  StoreReader reader(path_);
  reader.setUsageTotalsCache(cache);
  expectSame(reader.usageReport(since, until, 50), onePass(since, until), "after the roll-up");
  EXPECT_LT(cache->size(), kept);
}

// A period of more whole hours than the cache holds keeps the newest ones;
// the others are read in longer stretches.
TEST_F(UsageReportPathsTest, ACacheSmallerThanThePeriodKeepsItsNewestHours) {
  StoreReader reader(path_);
  const auto cache = std::make_shared<UsageTotalsCache>(5);
  reader.setUsageTotalsCache(cache);
  for (const int connections : {1, 3}) {
    reader.setScanConnections(connections);
    for (const auto& [since, until] : periods) {
      expectSame(reader.usageReport(since, until, 50), onePass(since, until), std::to_string(connections));
    }
  }
  reader.usageReport(h0, h0 + hours * 3600, 50);
  EXPECT_EQ(cache->size(), 5u);
  SnapshotWorkers::State state;
  {
    const auto connection = ReadOnlyOpen::open(path_, ReadOnlyOpen::Mode::shared);
    state = SnapshotWorkers::read(*connection, FileIdentity::ofPath(path_));
  }
  // Hours 24 to 28; hour 29 ends at the newest sample.
  EXPECT_NE(cache->find(state, h0 + 24 * 3600), nullptr);
  EXPECT_EQ(cache->find(state, h0 + 23 * 3600), nullptr);
}

// Keeping a period's usage hours without its report keeps exactly the hours
// its report would keep, read once: the report then takes them from the
// cache and still equals one pass, and keeping them again reads nothing.
// Step by step, the oldest missing hours come first.
TEST_F(UsageReportPathsTest, KeepingAPeriodsHoursKeepsWhatItsReportKeeps) {
  SnapshotWorkers::State state;
  {
    const auto connection = ReadOnlyOpen::open(path_, ReadOnlyOpen::Mode::shared);
    state = SnapshotWorkers::read(*connection, FileIdentity::ofPath(path_));
  }
  for (const auto& [since, until] : periods) {
    const std::string label = std::to_string(since - h0) + ".." + std::to_string(until - h0);
    StoreReader keeping(path_);
    keeping.setScanConnections(1);
    StoreReader reporting(path_);
    const size_t kept = keeping.keepUsageHours(since, until, 1000);
    reporting.usageReport(since, until, 50);
    EXPECT_EQ(kept, reporting.usageTotalsCache()->size()) << label;
    EXPECT_EQ(keeping.usageTotalsCache()->size(), kept) << label;
    for (int64_t hour = h0; hour < h0 + 40 * 3600; hour += 3600) {
      EXPECT_EQ(keeping.usageTotalsCache()->find(state, hour) != nullptr,
                reporting.usageTotalsCache()->find(state, hour) != nullptr)
          << label << " hour " << (hour - h0) / 3600;
    }
    EXPECT_EQ(keeping.keepUsageHours(since, until, 1000), 0u) << label;
    expectSame(keeping.usageReport(since, until, 50), onePass(since, until), label);
  }

  // Three hours a step: the minute rows start after the two rolled-up hours.
  StoreReader reader(path_);
  EXPECT_EQ(reader.keepUsageHours(h0, h0 + hours * 3600, 3), 3u);
  EXPECT_NE(reader.usageTotalsCache()->find(state, h0 + 4 * 3600), nullptr);
  EXPECT_EQ(reader.usageTotalsCache()->find(state, h0 + 5 * 3600), nullptr);
  EXPECT_EQ(reader.keepUsageHours(h0, h0 + hours * 3600, 1000), static_cast<size_t>(hours - 2 - 1 - 3));
  // Without a cache nothing is read; a bad period is refused.
  reader.setUsageTotalsCache(nullptr);
  EXPECT_EQ(reader.keepUsageHours(h0, h0 + hours * 3600, 1000), 0u);
  EXPECT_THROW(reader.keepUsageHours(h0, h0, 1), StoreError);
}

TEST_F(UsageReportPathsTest, TimelineOverSeveralConnectionsEqualsOnePass) {
  StoreReader parallel(path_);
  parallel.setScanConnections(4);
  StoreReader single(path_);
  single.setScanConnections(1);
  const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  for (const int64_t bucketSeconds : {int64_t{60}, int64_t{900}, int64_t{7000}, int64_t{86400}}) {
    for (const auto& [since, until] : periods) {
      JsonForm::Json a;
      JsonForm::Json b;
      to_json(a, parallel.timeline(since, until, bucketSeconds, zone));
      to_json(b, single.timeline(since, until, bucketSeconds, zone));
      std::string where;
      EXPECT_TRUE(testing_support::jsonNear(a, b, 1e-9, where))
          << bucketSeconds << " " << since - h0 << ".." << until - h0 << ": " << where;
    }
  }
}

// The usage reports and the timelines are the same bytes at 1, 2, 4 and 8
// connections, read without a cache and through one (a cache of its own for
// each reader, the periods asked in turn): where a read is split does not
// decide how its sums are added.
TEST_F(UsageReportPathsTest, TheSameBytesAtAnyNumberOfConnections) {
  const auto text = [](const auto& value) {
    JsonForm::Json json;
    to_json(json, value);
    return json.dump();
  };
  const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  // The first answer of each question, by its label.
  std::map<std::string, std::string> first;
  const auto expectFirst = [&first](const std::string& label, std::string answer, int connections) {
    const auto [found, added] = first.try_emplace(label, answer);
    EXPECT_TRUE(added || answer == found->second) << connections << " connections: " << label;
  };
  for (const int connections : {1, 2, 4, 8}) {
    for (const bool cached : {false, true}) {
      StoreReader reader(path_);
      if (!cached) {
        reader.setUsageTotalsCache(nullptr);
      }
      reader.setScanConnections(connections);
      for (const auto& [since, until] : periods) {
        const std::string period = std::to_string(since - h0) + ".." + std::to_string(until - h0);
        expectFirst((cached ? "cached report " : "report ") + period, text(reader.usageReport(since, until, 50)),
                    connections);
        if (!cached) {
          for (const int64_t bucketSeconds : {int64_t{900}, int64_t{7000}}) {
            expectFirst("timeline " + std::to_string(bucketSeconds) + " " + period,
                        text(reader.timeline(since, until, bucketSeconds, zone)), connections);
          }
        }
      }
    }
  }
}

TEST(UsageTotalsCacheTest, KeepsTheRecentHoursOfOneState) {
  UsageTotalsCache cache(2);
  SnapshotWorkers::State state;
  state.minutesRolledThrough = 3600;
  const auto hour = std::make_shared<const MinuteStretch>(0, 3600);
  cache.store(state, 0, hour);
  cache.store(state, 3600, hour);
  EXPECT_EQ(cache.find(state, 0), hour);  // now the most recently used
  cache.store(state, 7200, hour);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(state, 3600), nullptr);
  EXPECT_EQ(cache.find(state, 0), hour);

  SnapshotWorkers::State later = state;
  later.minutesRolledThrough = 7200;
  EXPECT_EQ(cache.find(later, 0), nullptr);
  cache.store(later, 10800, hour);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(state, 10800), nullptr);
}

TEST(UsageTotalsCacheTest, KeepsMergedDaysBesideTheHours) {
  SnapshotWorkers::State state;
  state.minutesRolledThrough = 3600;
  const auto day = std::make_shared<const MinuteStretch>(0, 86400);
  // Two days' hours make room for three days, the newest ones.
  UsageTotalsCache cache(48);
  for (const int64_t start : {0, 86400, 2 * 86400, 3 * 86400}) {
    cache.storeDay(state, start, day);
  }
  EXPECT_EQ(cache.findDay(state, 0), nullptr);
  EXPECT_EQ(cache.findDay(state, 86400), day);
  EXPECT_EQ(cache.findDay(state, 3 * 86400), day);
  EXPECT_EQ(cache.size(), 0u);  // counts hours only

  SnapshotWorkers::State later = state;
  later.minutesRolledThrough = 7200;
  EXPECT_EQ(cache.findDay(later, 86400), nullptr);
  cache.store(later, 0, std::make_shared<const MinuteStretch>(0, 3600));
  EXPECT_EQ(cache.findDay(state, 86400), nullptr);

  // A cache smaller than a day keeps no days.
  UsageTotalsCache small(23);
  small.storeDay(state, 0, day);
  EXPECT_EQ(small.findDay(state, 0), nullptr);
}

// A database of minutes around a UTC midnight, and a reader of it in one pass.
class UsageReportDaysTest : public ::testing::Test {
 protected:
  static constexpr int64_t midnight = 1700006400;
  static_assert(midnight % 86400 == 0);

  void writeMinutes(const std::vector<IntervalRecord>& records) {
    write(path_, records);
    onePass_.emplace(path_);
    onePass_->setUsageTotalsCache(nullptr);
    onePass_->setScanConnections(1);
  }

  StoreReader& onePass() { return *onePass_; }

  TempDir dir_;
  std::string path_ = (dir_ / "days.sqlite").string();
  std::optional<StoreReader> onePass_;
};

TEST_F(UsageReportDaysTest, TheBatteryDropIntoAKeptDayCounts) {
  // On battery and draining across the midnight that starts a whole day.
  std::vector<IntervalRecord> records;
  for (int64_t index = 0; index < 26 * 60; ++index) {
    records.push_back(onBattery(midnight - 3600 + 60 * (index + 1), 100 - static_cast<double>(index) / 20));
  }
  writeMinutes(records);
  StoreReader reader(path_);
  reader.setScanConnections(1);
  for (int round = 0; round < 2; ++round) {
    const UsageReport report = reader.usageReport(midnight - 1800, midnight + 86400 + 1800, 10);
    const UsageReport expected = onePass().usageReport(midnight - 1800, midnight + 86400 + 1800, 10);
    ASSERT_TRUE(report.batteryPercentDroppedOnBattery);
    EXPECT_NEAR(*report.batteryPercentDroppedOnBattery, *expected.batteryPercentDroppedOnBattery, 1e-9) << round;
    EXPECT_NEAR(*expected.batteryPercentDroppedOnBattery, 1499.0 / 20, 1e-9);
  }
}

// The whole days of a period are merged from their hours side by side and
// kept; the report equals one pass, built so and from the kept days.
TEST_F(UsageReportDaysTest, SeveralWholeDaysMergedSideBySideEqualOnePass) {
  std::vector<IntervalRecord> records;
  for (int64_t index = 0; index < (3 * 24 + 4) * 60; ++index) {
    records.push_back(busyMinute(index, midnight - 7200));
  }
  writeMinutes(records);
  StoreReader reader(path_);
  reader.setScanConnections(4);
  const int64_t since = midnight - 5400;
  const int64_t until = midnight + 3 * 86400 + 5400;
  const UsageReport expected = onePass().usageReport(since, until, 50);
  expectSame(reader.usageReport(since, until, 50), expected, "merged");
  const auto connection = ReadOnlyOpen::open(path_, ReadOnlyOpen::Mode::shared);
  const SnapshotWorkers::State state = SnapshotWorkers::read(*connection, FileIdentity::ofPath(path_));
  for (int64_t day = 0; day < 3; ++day) {
    EXPECT_NE(reader.usageTotalsCache()->findDay(state, midnight + day * 86400), nullptr) << day;
  }
  expectSame(reader.usageReport(since, until, 50), expected, "kept");
}

// The reports of several periods read in one pass are each what its own
// report gives when the periods are asked one after the other: the days of
// two weeks as the Week section reads them (whole days, today so far, a day
// up to the same time of day inside an earlier whole day), and periods before
// the rows, past them, and the same twice.
TEST_F(UsageReportDaysTest, ReportsOfSeveralPeriodsInOnePassEqualEachOnesReport) {
  std::vector<IntervalRecord> records;
  for (int64_t index = 0; index < (2 * 24 + 11) * 60; ++index) {
    records.push_back(busyMinute(index, midnight - 3600));
  }
  writeMinutes(records);
  const int64_t today = midnight + 2 * 86400;
  const int64_t now = today + 10 * 3600 + 1830;
  const std::vector<StoreReader::Period> periods{
      {today, now},
      {midnight - 86400, midnight},
      {midnight, midnight + 86400},
      {midnight, midnight + 10 * 3600 + 1830},
      {midnight + 86400, today},
      {today + 86400, today + 2 * 86400},
      {midnight - 3 * 86400, midnight - 2 * 86400},
      {midnight + 86400, today},
  };
  for (const int connections : {1, 4}) {
    StoreReader together(path_);
    together.setScanConnections(connections);
    StoreReader inTurn(path_);
    inTurn.setScanConnections(connections);
    const std::vector<UsageReport> reports = together.usageReports(periods, 50);
    ASSERT_EQ(reports.size(), periods.size());
    for (size_t index = 0; index < periods.size(); ++index) {
      const auto [since, until] = periods[index];
      const std::string label = std::to_string(connections) + " connections, " + std::to_string(since - midnight) +
                                ".." + std::to_string(until - midnight);
      EXPECT_EQ(reports[index], inTurn.usageReport(since, until, 50)) << label;
      expectSame(reports[index], onePass().usageReport(since, until, 50), label);
    }
    // The hours and days it kept answer the same reports again.
    EXPECT_EQ(together.usageReports(periods, 50), reports) << connections;
    EXPECT_EQ(together.usageTotalsCache()->size(), inTurn.usageTotalsCache()->size()) << connections;
  }

  // Without the cache on one connection, each period is read on its own.
  std::vector<UsageReport> expected;
  for (const auto& [since, until] : periods) {
    expected.push_back(onePass().usageReport(since, until, 50));
  }
  EXPECT_EQ(onePass().usageReports(periods, 50), expected);
  EXPECT_TRUE(onePass().usageReports({}, 50).empty());
}

TEST_F(UsageReportDaysTest, ReportsOfSeveralPeriodsRefuseABadOneBeforeReadingAny) {
  std::vector<IntervalRecord> records;
  for (int64_t index = 0; index < 3 * 60; ++index) {
    records.push_back(busyMinute(index, midnight));
  }
  writeMinutes(records);
  StoreReader reader(path_);
  const StoreReader::Period good{midnight, midnight + 3 * 3600};
  for (const auto& [bad, limit, message] : std::vector<std::tuple<StoreReader::Period, int64_t, std::string>>{
           {{midnight, midnight}, 10, "the period needs 0 <= since < until"},
           {{-60, midnight}, 10, "the period needs 0 <= since < until"},
           {good, -1, "limit must not be negative"}}) {
    try {
      reader.usageReports({good, bad, good}, limit);
      ADD_FAILURE() << message;
    } catch (const StoreError& error) {
      EXPECT_EQ(error, StoreError::invalidArgument(message));
    }
  }
  EXPECT_EQ(reader.usageTotalsCache()->size(), 0u);
}

TEST_F(UsageReportPathsTest, ARepeatedReportTakesWholeDaysFromTheCache) {
  // The minute rows hold one whole day (from h0 + 2 h, a midnight in UTC).
  ASSERT_EQ((h0 + 7200) % 86400, 0);
  StoreReader reader(path_);
  reader.setScanConnections(1);
  const UsageReport expected = onePass(h0 + 3600, h0 + 28 * 3600);
  expectSame(reader.usageReport(h0 + 3600, h0 + 28 * 3600, 50), expected, "first");
  const auto connection = ReadOnlyOpen::open(path_, ReadOnlyOpen::Mode::shared);
  const SnapshotWorkers::State state = SnapshotWorkers::read(*connection, FileIdentity::ofPath(path_));
  ASSERT_NE(reader.usageTotalsCache()->findDay(state, h0 + 7200), nullptr);
  // Asked again, the day comes from the cache; other periods around it too.
  expectSame(reader.usageReport(h0 + 3600, h0 + 28 * 3600, 50), expected, "again");
  expectSame(reader.usageReport(h0 + 7200 - 1800, h0 + 26 * 3600 + 1, 50), onePass(h0 + 7200 - 1800, h0 + 26 * 3600 + 1),
             "around the day");
}

}  // namespace usage_report_paths_test
