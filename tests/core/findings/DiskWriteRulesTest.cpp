/*
 * Tests the heavy-disk-writes rule on databases from DailyDatabase. Each test writes samples first
 * and then app usages into them, loads everything and runs the rule with the default configuration
 * in UTC. The tests check the daily byte threshold and the high severity, the period from first to
 * last write, the texts, figures and queries, one finding per day with an id that stays fixed as
 * the day goes on, and estimated confidence when samples lack app totals.
 */
#include "core/findings/DiskWriteRules.h"

#include <gtest/gtest.h>

#include "core/findings/FindingID.h"
#include "tests/core/findings/DailyRulesFixture.h"

using daily_rules_fixtures::AppMinute;
using daily_rules_fixtures::at;
using daily_rules_fixtures::DailyDatabase;
using daily_rules_fixtures::day0;
using daily_rules_fixtures::named;
using daily_rules_fixtures::queryRows;

namespace disk_write_rules_test {

// UTC puts each day's start at day0 plus whole days, which is what the expected ids and periods
// assume.
std::vector<Finding> diskWrites(DailyDatabase& db, const FindingsConfiguration& configuration = {}) {
  const FindingsData data = db.load();
  return DiskWriteRules::heavyDiskWrites(RuleContext(data, configuration, TimeZone::utc()));
}

// Nine minutes at 1e9 bytes plus the tenth minute give 9e9 + lastMinuteBytes. 10e9 exactly is not
// reported, so the threshold is strictly greater. 9e9 + 41e9 = 50e9 is high, while one byte less
// stays medium.
TEST(DiskWriteRulesTest, MoreThanTheDailyBytesIsReportedAndTheHighBytesAreHigh) {
  struct Case {
    const char* name;
    int64_t lastMinuteBytes;  // on top of 9 × 1e9
    std::optional<FindingSeverity> severity;
  };
  const Case cases[] = {
      {"exactly the daily bytes", 1000000000, std::nullopt},
      {"one byte more", 1000000001, FindingSeverity::medium},
      {"exactly the high bytes", 41000000000, FindingSeverity::high},
      {"one byte below the high bytes", 40999999999, FindingSeverity::medium},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DailyDatabase db;
    const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
    db.samples(at(0, 1), at(0, 30));
    db.usages(at(0, 1), at(0, 9), app, {.diskWrittenBytes = 1000000000, .processDiskBytes = 1000000000});
    // The process bytes here are small, so only the kernel total can push the day over the
    // threshold.
    db.usage(at(0, 10), app, {.diskWrittenBytes = c.lastMinuteBytes, .processDiskBytes = 1000});
    const std::vector<Finding> findings = diskWrites(db);
    if (!c.severity) {
      EXPECT_TRUE(findings.empty());
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, *c.severity);
    // Every sample has app totals, so the value is the kernel total and the process bytes do not
    // add to it.
    EXPECT_EQ(named(findings[0].evidence, "diskWrittenBytes").value, 9e9 + static_cast<double>(c.lastMinuteBytes));
  }
}

TEST(DiskWriteRulesTest, FindingRunsFromFirstToLastWriteWithItsFiguresTextsAndQueries) {
  DailyDatabase db;
  const int64_t other = db.group("Other", std::string("com.example.other"));
  const int64_t app = db.group("Xcode", std::string("com.apple.dt.Xcode"));
  db.samples(at(0, 1), at(0, 120));
  // Rows before and after without writes are not part of the period.
  db.usages(at(0, 1), at(0, 120), other, {.cpuSeconds = 1, .diskWrittenBytes = 1000});
  // The app's minutes without writes still have rows, so the period can only be found from the
  // writes themselves.
  db.usages(at(0, 1), at(0, 60), app, {.cpuSeconds = 1});
  // The first write is in the sample ending at minute 61. Its 60-second interval starts at at(0,
  // 60), and that is where the period begins.
  db.usage(at(0, 61), app, {.cpuSeconds = 1, .diskWrittenBytes = 6000000000, .processDiskBytes = 6000000000});
  db.usages(at(0, 62), at(0, 89), app, {.cpuSeconds = 1});
  db.usage(at(0, 90), app, {.cpuSeconds = 1, .diskWrittenBytes = 6000000000, .processDiskBytes = 6000000000});
  db.usages(at(0, 91), at(0, 120), app, {.cpuSeconds = 1});
  const std::vector<Finding> findings = diskWrites(db);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  // The id is derived from the day's start, day0, not from the period's start at minute 60.
  EXPECT_EQ(f.id, FindingID::derive(FindingRule::heavyDiskWrites, f.subject, day0));
  EXPECT_EQ(f.rule, FindingRule::heavyDiskWrites);
  EXPECT_EQ(f.title, "Heavy disk writes");
  EXPECT_EQ(f.subject, FindingSubject::forGroup(ProcessGroup("Xcode", std::string("com.apple.dt.Xcode"),
                                                               GroupOwner::user, std::nullopt)));
  EXPECT_EQ(f.period.start, at(0, 60));
  EXPECT_EQ(f.period.end, at(0, 90));
  // The samples ending at minutes 61 to 90 are 30 samples of 60 s, so 1800 s. Then 12e9 bytes over
  // half an hour gives 24 GB per hour.
  EXPECT_EQ(f.period.recordedSeconds, 1800);
  // 12 GB over half an hour.
  EXPECT_EQ(f.summary, "Xcode wrote 12 GB to disk in one day, within 30m 0s of awake time (24 GB per awake hour).");
  EXPECT_EQ(f.advice,
            "Find what Xcode keeps writing: logs at a verbose level, caches or build output rebuilt from scratch "
            "(build/, target/, node_modules), a database or index rewritten in a loop, or a sync or download that "
            "restarts. Constant writes wear the SSD and keep the computer from idling.");
  const std::vector<FindingValue> evidence{
      FindingValue("diskWrittenBytes", "written in the day", 12e9, "bytes", 10e9, ">"),
      FindingValue("activeSeconds", "awake time from first to last write", 1800, "s"),
  };
  EXPECT_EQ(f.evidence, evidence);
  EXPECT_EQ(f.cost, std::vector<FindingValue>{FindingValue("diskWrittenBytes", "written", 12e9, "bytes")});
  // Disk writes carry no energy figure, so no watt-hours are set.
  EXPECT_FALSE(f.costWattHours);
  EXPECT_TRUE(f.relatedApps.empty());
  EXPECT_EQ(f.confidence,
            (FindingConfidence{FindingConfidence::Level::measured, "the kernel's disk counters for the app's cgroup or process tree"}));
  // One hour (1:00 to 1:30) with the app's rows only; the one process.
  EXPECT_EQ(queryRows(db.connection(), f), (std::vector<std::string>{"the app's writes per hour that day: 1",
                                                                     "its processes that wrote the most: 1"}));
}

// One 20-second sample: recordedSeconds stays 20, but the hourly rate uses a full minute. 11 GB ×
// 60 = 660 GB per hour, where 20 s would give 1980.
TEST(DiskWriteRulesTest, BurstWithinOneShortSampleCountsAsAMinute) {
  DailyDatabase db;
  const int64_t app = db.group("backupd", std::nullopt, std::string("system"));
  db.sample(at(0, 1), true, 20);
  db.usage(at(0, 1), app, {.diskWrittenBytes = 11000000000});
  const std::vector<Finding> findings = diskWrites(db);
  ASSERT_EQ(findings.size(), 1u);
  // A system service is judged like an app.
  EXPECT_EQ(findings[0].subject.owner, GroupOwner::system);
  EXPECT_EQ(findings[0].period.recordedSeconds, 20);
  EXPECT_EQ(findings[0].summary,
            "backupd wrote 11 GB to disk in one day, within 20s of awake time (660 GB per awake hour).");
  EXPECT_EQ(queryRows(db.connection(), findings[0]),
            (std::vector<std::string>{"the app's writes per hour that day: 1", "its processes that wrote the most: 1"}));
}

// Each day has 10 minutes at 2e9 bytes, 20e9 in all, so both days pass the threshold on their own.
TEST(DiskWriteRulesTest, EachDayIsItsOwnFindingAndARunningDayKeepsItsId) {
  DailyDatabase db;
  const int64_t app = db.group("node");
  for (int64_t d : {0, 1}) {
    db.samples(at(d, 1), at(d, 10));
    db.usages(at(d, 1), at(d, 10), app, {.diskWrittenBytes = 2000000000, .processDiskBytes = 2000000000});
  }
  const std::vector<Finding> twoDays = diskWrites(db);
  ASSERT_EQ(twoDays.size(), 2u);
  EXPECT_NE(twoDays[0].id, twoDays[1].id);
  EXPECT_EQ(twoDays[0].period.end, at(0, 10));
  EXPECT_EQ(twoDays[1].period.end, at(1, 10));
  // The second day holds the newest samples, so its finding is the one marked ongoing.
  EXPECT_TRUE(twoDays[1].period.ongoing);

  // More writes later the same day move the end, not the id.
  db.samples(at(1, 11), at(1, 20));
  db.usage(at(1, 20), app, {.diskWrittenBytes = 5});
  const std::vector<Finding> later = diskWrites(db);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[1].id, twoDays[1].id);
  EXPECT_EQ(later[1].period.end, at(1, 20));
}

// Minutes 1 to 5 give 5 × 2e9 = 10e9 from kernel totals, which is exactly the threshold. The
// process's 500 bytes in the sample without totals bring it to 10000000500 and make it reported.
// The 100 process bytes of the minutes with totals are not counted.
TEST(DiskWriteRulesTest, SamplesWithoutAppTotalsMakeTheFindingEstimated) {
  DailyDatabase db;
  const int64_t app = db.group("Docker", std::string("com.docker.docker"));
  db.samples(at(0, 1), at(0, 5));
  // false leaves quiet_groups null, so usage() writes only a process row for this sample.
  db.sample(at(0, 6), false);
  db.usages(at(0, 1), at(0, 5), app, {.diskWrittenBytes = 2000000000, .processDiskBytes = 100});
  // Without totals only the recorded process's writes count.
  db.usage(at(0, 6), app, {.processDiskBytes = 500});
  const std::vector<Finding> findings = diskWrites(db);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(named(findings[0].evidence, "diskWrittenBytes").value, 10000000500);
  EXPECT_EQ(findings[0].period.end, at(0, 6));
  EXPECT_EQ(findings[0].confidence,
            (FindingConfidence{FindingConfidence::Level::estimated,
                               "some samples have no app totals and count only sampled processes"}));
}

}  // namespace disk_write_rules_test
