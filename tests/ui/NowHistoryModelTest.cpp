/*
 * Tests NowHistoryModel's restored and saved settings, its chart loads and its debug log. A
 * PendingStore records each read as text in `asked` and holds it until the test answers it by
 * index. That lets tests choose the answer order and see which reads a load starts. The last test
 * runs a real StoreService over a database that StoreWriter filled. Loads key each range by the
 * database's newest sample: an unchanged key completes at once, a newer one reads again, and only
 * the newest load of a range applies.
 */
#include "ui/features/now/NowHistoryModel.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/reader/StoreReader.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/LogCapture.h"
#include "tests/ui/PendingStore.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/foundations/services/StoreService.h"

namespace now_history_model_test {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// 2026-11-13 12:00:43.4 UTC.
constexpr double kNow = 1794571243.4;
// kNow minus an hour, floored to the minute.
constexpr int64_t kHourSince = 1794567600;
// The newest sample the statuses report, which is kNow floored to the minute; as text it becomes
// the loaded key.
constexpr int64_t kLastSample = 1794571200;

// `count` buckets of `bucketSeconds` from `since`, each with its own CPU.
Timeline timelineOf(size_t count, int64_t since = kHourSince, int64_t bucketSeconds = 60) {
  Timeline timeline;
  timeline.since = since;
  timeline.until = since + 3600;
  timeline.bucketSeconds = bucketSeconds;
  for (size_t index = 0; index < count; ++index) {
    TimelineBucket bucket;
    bucket.start = since + static_cast<int64_t>(index) * bucketSeconds;
    bucket.sampleCount = 1;
    bucket.recordedSeconds = 60;
    bucket.averageCpuPercent = 10 + static_cast<double>(index);
    timeline.buckets.push_back(bucket);
  }
  return timeline;
}

// This is the store's user message for the busy error, which the failure log line carries.
std::string busyText() { return StoreMessages::message(PendingStore::busy<Timeline>().error()); }

class NowHistoryModelTest : public testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so reads left pending are dropped
  // while model_ still exists.
  ~NowHistoryModelTest() override { store_->dropUnanswered(); }

  // A load; true once it is over.
  std::shared_ptr<bool> load(NowRange range, const std::optional<DatabaseStatus>& status) {
    // The flag is shared with the callback, so it stays alive however long the read stays pending.
    auto over = std::make_shared<bool>(false);
    model_.load(status, range, [over] { *over = true; });
    return over;
  }

  size_t pointsOf(NowRange range) const { return model_.storedPoints(range).size(); }

  TempDir dir_;
  std::string path_ = (dir_ / "Quillmere.conf").string();
  // The settings live in a file in the temporary directory, which tests read back to see exactly
  // what was written.
  UserDefaults defaults_{path_};
  std::shared_ptr<PendingStore> store_ = std::make_shared<PendingStore>();
  // The zone is named and not UTC, so the asked text shows that the model passes its environment's
  // zone to the read.
  TimeZone zone_ = *TimeZone::named("America/Santiago");
  NowHistoryModel model_{store_, AppEnvironment::fixed(dateFromUnixSeconds(kNow), zone_), defaults_};
};

TEST(NowHistoryModelDefaultsTest, RangesAreRestoredOnlyFromAllowedRawValuesAndNotRewritten) {
  // Stored popover text, stored window text, the ranges they give.
  const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, NowRange, NowRange>> cases{
      {"24h", "24h", NowRange::oneHour, NowRange::day},
      {"6h", "12h", NowRange::sixHours, NowRange::twelveHours},
      {"2h", "2h", NowRange::oneHour, NowRange::oneHour},
      {"", "", NowRange::oneHour, NowRange::oneHour},
      {std::nullopt, std::nullopt, NowRange::oneHour, NowRange::oneHour},
  };
  // Each case gets a fresh file and model. The popover list lacks 24h, so 24h restores to one hour
  // there but to a day in the window.
  for (const auto& [popoverText, windowText, popover, window] : cases) {
    TempDir dir;
    const auto path = dir / "Quillmere.conf";
    std::string file = "[General]\n";
    if (popoverText) {
      file += "nowPopoverRange=" + *popoverText + "\n";
    }
    if (windowText) {
      file += "nowWindowRange=" + *windowText + "\n";
    }
    writeFile(path, file);
    UserDefaults defaults(path.string());
    NowHistoryModel model(std::make_shared<PendingStore>(), AppEnvironment::fixed(Date{}, TimeZone::utc()), defaults);
    EXPECT_EQ(model.popoverRange(), popover) << popoverText.value_or("(none)");
    EXPECT_EQ(model.windowRange(), window) << windowText.value_or("(none)");
    EXPECT_EQ(model.windowMetric(), NowChartMetric::power);
    // The file is byte-for-byte unchanged, so restoring writes nothing back, even when it falls
    // back.
    EXPECT_EQ(readFile(path), file);
  }
}

TEST_F(NowHistoryModelTest, OnlyARangeThatChangesIsWrittenAndSignalled) {
  QSignalSpy popover(&model_, &NowHistoryModel::popoverRangeChanged);
  QSignalSpy window(&model_, &NowHistoryModel::windowRangeChanged);
  QSignalSpy metric(&model_, &NowHistoryModel::windowMetricChanged);

  // One hour is already the restored range, so these calls neither signal nor write.
  model_.setPopoverRange(NowRange::oneHour);
  model_.setWindowRange(NowRange::oneHour);
  EXPECT_EQ(popover.count() + window.count(), 0);
  EXPECT_FALSE(defaults_.contains("nowPopoverRange"));
  EXPECT_FALSE(defaults_.contains("nowWindowRange"));

  model_.setPopoverRange(NowRange::twelveHours);
  model_.setWindowRange(NowRange::day);
  EXPECT_EQ(popover.count(), 1);
  EXPECT_EQ(window.count(), 1);
  // A fresh UserDefaults over the same path shows that the raw texts reached the file.
  EXPECT_EQ(UserDefaults(path_).stringValue("nowPopoverRange"), "12h");
  EXPECT_EQ(UserDefaults(path_).stringValue("nowWindowRange"), "24h");

  // The same value again: nothing written, even over an edited file.
  defaults_.remove("nowPopoverRange");
  model_.setPopoverRange(NowRange::twelveHours);
  EXPECT_EQ(popover.count(), 1);
  EXPECT_FALSE(defaults_.contains("nowPopoverRange"));

  // The metric signals once per real change but is not saved: the file holds no gpu, and a new
  // model starts at power again.
  model_.setWindowMetric(NowChartMetric::gpu);
  model_.setWindowMetric(NowChartMetric::gpu);
  EXPECT_EQ(metric.count(), 1);
  EXPECT_EQ(model_.windowMetric(), NowChartMetric::gpu);
  EXPECT_EQ(readFile(path_).find("gpu"), std::string::npos);

  NowHistoryModel again(store_, AppEnvironment::fixed(Date{}, TimeZone::utc()), defaults_);
  EXPECT_EQ(again.windowRange(), NowRange::day);
  EXPECT_EQ(again.windowMetric(), NowChartMetric::power);
}

TEST_F(NowHistoryModelTest, ALoadReadsTheRangeWindowOncePerNewestSample) {
  QSignalSpy stored(&model_, &NowHistoryModel::storedChanged);
  const auto first = load(NowRange::oneHour, statusWithNewest(kLastSample));
  // since is 1794571243.4 minus 3600, or 1794567643.4, floored to 60 s, giving 1794567600. until
  // is kNow rounded up to 1794571244, plus one second.
  ASSERT_EQ(store_->asked, (std::vector<std::string>{"timeline 1794567600 1794571245 60 America/Santiago"}));
  // The completion waits for the store's answer.
  EXPECT_FALSE(*first);
  store_->answerTimeline(0, timelineOf(42));
  EXPECT_TRUE(*first);
  EXPECT_EQ(stored.count(), 1);
  ASSERT_TRUE(model_.stored().contains(NowRange::oneHour));
  const NowStoredSeries& series = model_.stored().at(NowRange::oneHour);
  EXPECT_EQ(series.range, NowRange::oneHour);
  EXPECT_EQ(series.since, dateFromUnixSeconds(kHourSince));
  EXPECT_EQ(series.points, TimelineContent::make(timelineOf(42)).points);
  EXPECT_EQ(model_.storedPoints(NowRange::oneHour), series.points);
  EXPECT_TRUE(model_.storedPoints(NowRange::sixHours).empty());
  // The key is the newest sample's unix seconds as text.
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), "1794571200");

  // With the same newest sample, the load completes at once without asking the store again.
  EXPECT_TRUE(*load(NowRange::oneHour, statusWithNewest(kLastSample)));
  EXPECT_EQ(store_->asked.size(), 1u);

  // A newer sample reads again, and the same series read again still signals.
  load(NowRange::oneHour, statusWithNewest(kLastSample + 60));
  ASSERT_EQ(store_->asked.size(), 2u);
  store_->answerTimeline(0, timelineOf(42));
  EXPECT_EQ(stored.count(), 2);
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), "1794571260");

  // No newest sample counts as sample 0.
  load(NowRange::oneHour, statusWithNewest(std::nullopt));
  store_->answerTimeline(0, timelineOf(1));
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), "0");
}

TEST_F(NowHistoryModelTest, TheReadWindowStartsOnABucketAndEndsAfterNow) {
  const Date now = dateFromUnixSeconds(kNow);
  // since floors now minus the range's duration to the stored bucket size; until rounds now up and
  // adds one second.
  EXPECT_EQ(NowHistoryModel::readWindow(NowRange::oneHour, now),
            (NowHistoryModel::ReadWindow{kHourSince, 1794571245, 60}));
  // 1794549643 floored to 120 s, and a whole-second now still gets its second.
  EXPECT_EQ(NowHistoryModel::readWindow(NowRange::sixHours, dateFromUnixSeconds(1794571243)),
            (NowHistoryModel::ReadWindow{1794549600, 1794571244, 120}));
  // For a day, now minus 86400 is 1794484843.4, which floored to 300 s gives 1794484800.
  EXPECT_EQ(NowHistoryModel::readWindow(NowRange::day, now),
            (NowHistoryModel::ReadWindow{1794484800, 1794571245, 300}));
  // Before the epoch the window is floored too, never toward zero.
  EXPECT_EQ(NowHistoryModel::readWindow(NowRange::oneHour, dateFromUnixSeconds(30.5)),
            (NowHistoryModel::ReadWindow{-3600, 32, 60}));
}

TEST_F(NowHistoryModelTest, ADatabaseWithoutSamplesDropsTheSeriesAndItsKey) {
  // Each status here stands for a database without samples. Every round first loads a real series,
  // so there is something to drop.
  for (const std::optional<DatabaseStatus>& nothing :
       {std::optional<DatabaseStatus>(), statusWithNewest(kLastSample, 0),
        std::optional<DatabaseStatus>(
            DatabaseStatus{"/data/quillmere.sqlite", false, false, std::nullopt, std::nullopt, std::nullopt})}) {
    load(NowRange::sixHours, statusWithNewest(kLastSample));
    ASSERT_EQ(store_->timelines.size(), 1u);
    store_->answerTimeline(0, timelineOf(3));
    ASSERT_EQ(pointsOf(NowRange::sixHours), 3u);

    QSignalSpy stored(&model_, &NowHistoryModel::storedChanged);
    // A sampleless status completes at once without a read, drops the series and its key, and
    // signals once.
    EXPECT_TRUE(*load(NowRange::sixHours, nothing));
    EXPECT_EQ(stored.count(), 1);
    EXPECT_FALSE(model_.stored().contains(NowRange::sixHours));
    EXPECT_EQ(model_.loadedKey(NowRange::sixHours), std::nullopt);
    // Nothing left to drop: nothing written.
    load(NowRange::sixHours, nothing);
    EXPECT_EQ(stored.count(), 1);
  }
  // Each round read again for the same newest sample.
  EXPECT_EQ(store_->asked.size(), 3u);
}

TEST_F(NowHistoryModelTest, AFailedReadKeepsTheSeriesAndIsTriedAgain) {
  load(NowRange::oneHour, statusWithNewest(kLastSample));
  store_->answerTimeline(0, timelineOf(5));
  QSignalSpy stored(&model_, &NowHistoryModel::storedChanged);

  const auto failing = load(NowRange::oneHour, statusWithNewest(kLastSample + 60));
  // A failure still completes the load but leaves the points, the key and the signal untouched.
  store_->answerTimeline(0, PendingStore::busy<Timeline>());
  EXPECT_TRUE(*failing);
  EXPECT_EQ(stored.count(), 0);
  EXPECT_EQ(pointsOf(NowRange::oneHour), 5u);
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), "1794571200");

  // The key still names the old sample, so the same newer sample reads again, which makes the
  // third ask.
  load(NowRange::oneHour, statusWithNewest(kLastSample + 60));
  ASSERT_EQ(store_->asked.size(), 3u);
  store_->answerTimeline(0, timelineOf(6));
  EXPECT_EQ(pointsOf(NowRange::oneHour), 6u);
}

TEST_F(NowHistoryModelTest, OnlyTheNewestLoadOfARangeApplies) {
  const auto older = load(NowRange::oneHour, statusWithNewest(kLastSample));
  const auto newer = load(NowRange::oneHour, statusWithNewest(kLastSample + 60));
  load(NowRange::twelveHours, statusWithNewest(kLastSample));
  ASSERT_EQ(store_->timelines.size(), 3u);
  EXPECT_EQ(store_->asked.back(), "timeline 1794528000 1794571245 300 America/Santiago");

  // The newer read, at index 1, is answered first with 7 buckets. The older read, now at index 0,
  // is answered with 2 and ignored, though its completion still runs.
  store_->answerTimeline(1, timelineOf(7));
  store_->answerTimeline(0, timelineOf(2));
  EXPECT_TRUE(*older);
  EXPECT_TRUE(*newer);
  EXPECT_EQ(pointsOf(NowRange::oneHour), 7u);
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), "1794571260");

  // The other range in flight is its own.
  store_->answerTimeline(0, timelineOf(4, 1794528000, 300));
  EXPECT_EQ(pointsOf(NowRange::twelveHours), 4u);
  EXPECT_EQ(pointsOf(NowRange::oneHour), 7u);
}

TEST_F(NowHistoryModelTest, AReadOvertakenByAnEmptiedDatabaseBringsNothingBack) {
  load(NowRange::oneHour, statusWithNewest(kLastSample));
  // A missing status drops the range at once and overtakes the pending read, whose answer then
  // applies nothing.
  load(NowRange::oneHour, std::nullopt);
  store_->answerTimeline(0, timelineOf(9));
  EXPECT_FALSE(model_.stored().contains(NowRange::oneHour));
  EXPECT_EQ(model_.loadedKey(NowRange::oneHour), std::nullopt);
}

TEST_F(NowHistoryModelTest, TheDebugLogTellsEachAppliedReadAndFailure) {
  LogCapture log;
  load(NowRange::oneHour, statusWithNewest(kLastSample));
  store_->answerTimeline(0, timelineOf(42));
  load(NowRange::sixHours, statusWithNewest(kLastSample));
  store_->answerTimeline(0, PendingStore::busy<Timeline>());
  // Log lines name the range by its raw text and count the timeline's buckets; a failure carries
  // the store's message.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"now history: 1h, 42 buckets", "now history: 6h failed: " + busyText()}));

  // Overtaken results, good or bad, say nothing.
  log.clear();
  // Two reads are pending, for +1 and +2; answering index 0 hits the overtaken +1 read and logs
  // nothing.
  load(NowRange::oneHour, statusWithNewest(kLastSample + 1));
  load(NowRange::oneHour, statusWithNewest(kLastSample + 2));
  store_->answerTimeline(0, timelineOf(1));
  // The six-hour read for +1 is overtaken by a missing status that asks nothing, so its failure at
  // index 1 is silent. Index 0 is then the newest one-hour read, and it logs.
  load(NowRange::sixHours, statusWithNewest(kLastSample + 1));
  load(NowRange::sixHours, std::nullopt);
  store_->answerTimeline(1, PendingStore::busy<Timeline>());
  EXPECT_TRUE(log.messages().empty());
  store_->answerTimeline(0, timelineOf(2));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"now history: 1h, 2 buckets"}));
}

TEST(NowHistoryModelStoreTest, ASeriesReadFromTheDatabaseHoldsAPointPerBucket) {
  TempDir dir;
  const std::string path = dir / "quillmere.sqlite";
  std::vector<IntervalRecord> records;
  // Thirty 90 s records, whose timestamps run from 2910 down to 300 seconds before kLastSample.
  for (int i = 1; i <= 30; ++i) {
    IntervalRecord record;
    record.timestamp = kLastSample - 3000 + 90 * i;
    record.intervalSeconds = 90;
    record.system.cpuPercent = 20 + i;
    record.systemPowerWatts = 5 + i;
    records.push_back(record);
  }
  StoreWriter(path).append(records);
  const Date now = dateFromUnixSeconds(kNow);
  const NowHistoryModel::ReadWindow window = NowHistoryModel::readWindow(NowRange::oneHour, now);
  StoreReader reader(path);
  // Reads the same window straight from the database to learn how many buckets the model should
  // get.
  const size_t buckets =
      reader.timeline(window.since, window.until, window.bucketSeconds, TimeZone::utc()).buckets.size();
  reader.close();
  // Most of the hour must have buckets, so the count comparison below means something.
  ASSERT_GT(buckets, 20u);

  LogCapture log;
  UserDefaults defaults;
  // A real StoreService answers asynchronously, so the test runs events until the completion flag
  // is set, with a generous time limit.
  NowHistoryModel model(std::make_shared<StoreService>(path), AppEnvironment::fixed(now, TimeZone::utc()), defaults);
  bool over = false;
  model.load(DatabaseStatus::load(path), NowRange::oneHour, [&] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
  EXPECT_EQ(model.storedPoints(NowRange::oneHour).size(), buckets);
  // since is the read window's start, not the first bucket's.
  EXPECT_EQ(model.stored().at(NowRange::oneHour).since, dateFromUnixSeconds(static_cast<double>(window.since)));
  const std::vector<std::string> messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "now history: 1h, " + std::to_string(buckets) + " buckets"),
            messages.end());
}

}  // namespace now_history_model_test
