/*
 * Drives PopoverHistoryModel against a PendingStore, which records each request as a text line in
 * `asked` and holds it until the test answers with answerTimeline or answerReport. On the Today or
 * Battery tab, a load first asks for a timeline. Only when the timeline succeeds does it ask for a
 * report; on Battery this also requires a stretch on battery to have been found. The tab's data,
 * its loaded key and the error are set once the last needed read answers. The fixture's clock is a
 * shared Date that the environment lambda reads on each call, so a test moves time by assigning
 * through `now_`.
 */
#include "ui/features/popover/PopoverHistoryModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/PendingStore.h"
#include "ui/foundations/services/StoreMessages.h"

namespace popover_history_model_test {

// 2026-11-13 12:00:43.4 UTC; the UTC day starts at 1794528000.
constexpr double kNow = 1794571243.4;
// kNowSeconds is kNow with the fraction dropped. kLastSample is kDayStart + 43200 and lies 43 s
// before kNowSeconds, on a whole minute.
constexpr int64_t kNowSeconds = 1794571243;
constexpr int64_t kDayStart = 1794528000;
constexpr int64_t kLastSample = 1794571200;

// A one-minute bucket holding a single sample; the system average defaults to 8 W.
TimelineBucket bucketAt(int64_t start, double onBatteryFraction, std::optional<double> watts = 8) {
  TimelineBucket bucket;
  bucket.start = start;
  bucket.sampleCount = 1;
  bucket.recordedSeconds = 60;
  bucket.onBatteryFraction = onBatteryFraction;
  bucket.averageSystemWatts = watts;
  return bucket;
}

Timeline timelineOf(std::vector<TimelineBucket> buckets, int64_t bucketSeconds = 60) {
  Timeline timeline;
  timeline.bucketSeconds = bucketSeconds;
  timeline.buckets = std::move(buckets);
  return timeline;
}

// Ten minutes on battery from `start`, with a minute on power before it.
Timeline stretchFrom(int64_t start) {
  // This gives eleven buckets: one on power at start − 60, then ten battery minutes from start
  // whose power rises from 6 W to 15 W.
  std::vector<TimelineBucket> buckets{bucketAt(start - 60, 0)};
  for (int64_t minute = 0; minute < 10; ++minute) {
    buckets.push_back(bucketAt(start + 60 * minute, 1, 6 + static_cast<double>(minute)));
  }
  return timelineOf(std::move(buckets));
}

// Only the sample count is set, so the count alone tells a test which answer landed in the model.
UsageReport reportOf(int64_t samples) {
  UsageReport report;
  report.sampleCount = samples;
  return report;
}

// The expected points are whatever TimelineContent::make gives for the same timeline.
std::vector<TimelinePoint> pointsOf(const Timeline& timeline) { return TimelineContent::make(timeline).points; }

class PopoverHistoryModelTest : public testing::Test {
 protected:
  // Drops requests that are still waiting for an answer before the fixture's members are
  // destroyed.
  ~PopoverHistoryModelTest() override { store_->dropUnanswered(); }

  // The completion sets a shared flag, so the callback can still write to it after this call
  // returns. By default the newest sample is kLastSample.
  std::shared_ptr<bool> load(const std::optional<DatabaseStatus>& status = statusWithNewest(kLastSample)) {
    auto over = std::make_shared<bool>(false);
    model_.load(status, [over] { *over = true; });
    return over;
  }

  // A good Today load for this newest sample.
  void loadToday(int64_t lastSample, int64_t samples) {
    model_.setTab(PopoverTab::today);
    load(statusWithNewest(lastSample));
    store_->answerTimeline(0, timelineOf({bucketAt(kDayStart, 0)}, 300));
    store_->answerReport(0, reportOf(samples));
  }

  std::shared_ptr<Date> now_ = std::make_shared<Date>(dateFromUnixSeconds(kNow));
  std::shared_ptr<PendingStore> store_ = std::make_shared<PendingStore>();
  // UTC makes the local day start exactly kDayStart.
  PopoverHistoryModel model_{store_, AppEnvironment([now = now_] { return *now; }, TimeZone::utc())};
};

TEST_F(PopoverHistoryModelTest, NothingIsReadOnTheNowTabOrWithoutSamples) {
  EXPECT_EQ(model_.tab(), PopoverTab::now);
  // On the Now tab a load completes immediately.
  EXPECT_TRUE(*load());
  loadToday(kLastSample, 5);
  QSignalSpy error(&model_, &PopoverHistoryModel::errorChanged);
  QSignalSpy today(&model_, &PopoverHistoryModel::todayChanged);
  const size_t reads = store_->asked.size();
  // Three statuses complete at once without a read: no status at all, a status with a newer sample
  // but 0 as its second argument, and a status whose fields after the path are mostly unset.
  for (const std::optional<DatabaseStatus>& nothing :
       {std::optional<DatabaseStatus>(), statusWithNewest(kLastSample + 60, 0),
        std::optional<DatabaseStatus>(DatabaseStatus{"/x", true, false, std::nullopt, "busy", std::nullopt})}) {
    EXPECT_TRUE(*load(nothing));
  }
  // No request, no signal, and the loaded key still holds the earlier good Today load.
  EXPECT_EQ(store_->asked.size(), reads);
  EXPECT_EQ(error.count() + today.count(), 0);
  // The key is the newest sample, a bar, then the day start in seconds with one decimal.
  EXPECT_EQ(model_.loadedKey(PopoverTab::today), "1794571200|1794528000.0");
  model_.setTab(PopoverTab::now);
  // Even with a newer sample, the Now tab reads nothing and has no data.
  EXPECT_TRUE(*load(statusWithNewest(kLastSample + 60)));
  EXPECT_EQ(store_->asked.size(), reads);
  EXPECT_EQ(model_.data(PopoverTab::now), std::nullopt);
}

TEST_F(PopoverHistoryModelTest, TodayIsReadOncePerNewestSampleAndLocalDay) {
  QSignalSpy today(&model_, &PopoverHistoryModel::todayChanged);
  loadToday(kLastSample, 5);
  // The timeline runs from the day start to kNowSeconds in 300 s buckets in the model's zone. The
  // report covers the same range and is requested only after the timeline has answered.
  EXPECT_EQ(store_->asked,
            (std::vector<std::string>{"timeline 1794528000 1794571243 300 UTC", "report 1794528000 1794571243 50"}));
  ASSERT_TRUE(model_.today().has_value());
  EXPECT_EQ(today.count(), 1);
  const PopoverHistoryData expected{PopoverTab::today,
                                    dateFromUnixSeconds(kDayStart),
                                    dateFromUnixSeconds(kNow),
                                    pointsOf(timelineOf({bucketAt(kDayStart, 0)}, 300)),
                                    reportOf(5),
                                    std::nullopt};
  EXPECT_EQ(model_.today(), expected);
  EXPECT_EQ(model_.data(PopoverTab::today), expected);
  EXPECT_EQ(model_.battery(), std::nullopt);

  // The same newest sample on the same day gives the same key, so the load completes without a
  // third read.
  EXPECT_TRUE(*load());
  EXPECT_EQ(store_->asked.size(), 2u);

  // Past midnight with nothing new recorded, the day is new.
  *now_ = dateFromUnixSeconds(kDayStart + 86400 + 5);
  load();
  ASSERT_EQ(store_->asked.size(), 3u);
  EXPECT_EQ(store_->asked.back(), "timeline 1794614400 1794614405 300 UTC");
}

TEST_F(PopoverHistoryModelTest, TodayStartsAtTheFirstInstantOfALocalDayWithoutMidnight) {
  // In Santiago, clocks skip from 00:00 to 01:00 on 2026-09-06.
  constexpr int64_t dayStart = 1788667200;
  const TimeZone santiago = *TimeZone::named("America/Santiago");
  for (const int64_t nowSeconds : {dayStart + 36000, dayStart}) {
    auto store = std::make_shared<PendingStore>();
    PopoverHistoryModel model(store, AppEnvironment::fixed(dateFromUnixSeconds(nowSeconds), santiago));
    model.setTab(PopoverTab::today);
    model.load(statusWithNewest(kLastSample));
    // The window always ends at least one second after it starts. With nowSeconds equal to
    // dayStart, the end is 1788667201, but `until` in the data stays at now.
    const int64_t end = std::max(nowSeconds, dayStart + 1);
    ASSERT_EQ(store->asked, (std::vector<std::string>{"timeline " + std::to_string(dayStart) + " " +
                                                      std::to_string(end) + " 300 America/Santiago"}));
    store->answerTimeline(0, timelineOf({}, 300));
    EXPECT_EQ(store->asked.back(), "report " + std::to_string(dayStart) + " " + std::to_string(end) + " 50");
    store->answerReport(0, reportOf(0));
    ASSERT_TRUE(model.today().has_value());
    EXPECT_EQ(model.today()->since, dateFromUnixSeconds(dayStart));
    EXPECT_EQ(model.today()->until, dateFromUnixSeconds(nowSeconds));
    // The key uses the day's first instant even though that instant is not a midnight.
    EXPECT_EQ(model.loadedKey(PopoverTab::today), std::to_string(kLastSample) + "|1788667200.0");
  }
}

TEST_F(PopoverHistoryModelTest, BatteryWithoutAStretchOnBatteryShowsTheLastHourAndReadsNoReport) {
  model_.setTab(PopoverTab::battery);
  load();
  // Battery reads the last 86400 s in one-minute buckets: 1794571243 − 86400 = 1794484843.
  ASSERT_EQ(store_->asked, (std::vector<std::string>{"timeline 1794484843 1794571243 60 UTC"}));
  // Exactly half on battery is not on battery.
  store_->answerTimeline(0, timelineOf({bucketAt(kNowSeconds - 600, 0.5), bucketAt(kNowSeconds - 60, 0)}));
  // No bucket is more than half on battery, so there is no stretch. No report is read, and the
  // data covers the last hour (kNow − 3600 to kNow) with no points.
  EXPECT_EQ(store_->asked.size(), 1u);
  EXPECT_EQ(model_.battery(), (PopoverHistoryData{PopoverTab::battery,
                                                  dateFromUnixSeconds(kNow - 3600),
                                                  dateFromUnixSeconds(kNow),
                                                  {},
                                                  std::nullopt,
                                                  std::nullopt}));
  // The key is recorded even though only the timeline was read.
  EXPECT_EQ(model_.loadedKey(PopoverTab::battery), "1794571200|1794528000.0");
}

TEST_F(PopoverHistoryModelTest, BatteryReadsTheReportOfTheLatestStretch) {
  model_.setTab(PopoverTab::battery);
  // Ended: a minute on power follows ten on battery.
  constexpr int64_t start = kNowSeconds - 7200;
  // Buckets run on power at start − 60, on battery from start to start + 540, then on power at
  // start + 600. The stretch therefore ends at start + 600, the end of its last battery bucket.
  Timeline ended = stretchFrom(start);
  ended.buckets.push_back(bucketAt(start + 600, 0));
  load();
  store_->answerTimeline(0, ended);
  EXPECT_EQ(store_->asked.back(), "report " + std::to_string(start) + " " + std::to_string(start + 600) + " 50");
  store_->answerReport(0, reportOf(10));
  const std::vector<TimelinePoint> all = pointsOf(ended);
  // Not ongoing, and the stored points drop the on-power bucket at each end.
  const BatterySession session{dateFromUnixSeconds(start), dateFromUnixSeconds(start + 600), false};
  EXPECT_EQ(model_.battery(),
            (PopoverHistoryData{PopoverTab::battery, session.start, session.end,
                                std::vector<TimelinePoint>(all.begin() + 1, all.end() - 1), reportOf(10), session}));

  // Ongoing: the stretch reaches the newest point, which ended recently, so
  // it runs until now.
  const int64_t recent = kNowSeconds - 900;
  // The newer newest sample changes the key, so Battery reads again.
  load(statusWithNewest(kLastSample + 60));
  store_->answerTimeline(0, stretchFrom(recent));
  // The stretch starts at now − 900 and its last bucket ends at now − 300. Because it reaches the
  // newest point, it counts as ongoing and the report runs up to kNowSeconds.
  EXPECT_EQ(store_->asked.back(), "report " + std::to_string(recent) + " " + std::to_string(kNowSeconds) + " 50");
  store_->answerReport(0, reportOf(11));
  ASSERT_TRUE(model_.battery().has_value());
  EXPECT_TRUE(model_.battery()->session->ongoing);
  EXPECT_EQ(model_.battery()->since, dateFromUnixSeconds(recent));
  EXPECT_EQ(model_.battery()->until, dateFromUnixSeconds(kNow));
  // Ten points: only the leading on-power minute is dropped.
  EXPECT_EQ(model_.battery()->points.size(), 10u);
}

TEST_F(PopoverHistoryModelTest, AFailedReadKeepsBothTabsAndIsTriedAgain) {
  loadToday(kLastSample, 5);
  model_.setTab(PopoverTab::battery);
  load();
  store_->answerTimeline(0, stretchFrom(kNowSeconds - 900));
  store_->answerReport(0, reportOf(9));
  const std::optional<PopoverHistoryData> battery = model_.battery();
  const std::optional<PopoverHistoryData> today = model_.today();

  QSignalSpy error(&model_, &PopoverHistoryModel::errorChanged);
  // The timeline succeeds but the report fails. The load still completes, and the error text comes
  // from StoreMessages.
  const auto failing = load(statusWithNewest(kLastSample + 60));
  store_->answerTimeline(0, stretchFrom(kNowSeconds - 900));
  store_->answerReport(0, PendingStore::busy<UsageReport>());
  EXPECT_TRUE(*failing);
  EXPECT_EQ(model_.error(), StoreMessages::message(PendingStore::busy<UsageReport>().error()));
  EXPECT_EQ(error.count(), 1);
  // A failure leaves earlier data and the Battery key untouched, so the next load with this status
  // reads again.
  EXPECT_EQ(model_.battery(), battery);
  EXPECT_EQ(model_.today(), today);
  EXPECT_EQ(model_.loadedKey(PopoverTab::battery), "1794571200|1794528000.0");

  // A failed timeline reads no report.
  load(statusWithNewest(kLastSample + 60));
  // With the timeline failing, no report is asked for. The error signal does not fire a second
  // time for the same error.
  store_->answerTimeline(0, PendingStore::busy<Timeline>());
  EXPECT_TRUE(store_->reports.empty());
  EXPECT_EQ(error.count(), 1);

  // Any tab's next success clears the error.
  loadToday(kLastSample + 60, 6);
  EXPECT_EQ(model_.error(), std::nullopt);
  EXPECT_EQ(error.count(), 2);
  EXPECT_EQ(model_.today()->report, reportOf(6));
}

TEST_F(PopoverHistoryModelTest, DataLandInTheTabThatWasReadEvenAfterTheTabChanged) {
  model_.setTab(PopoverTab::today);
  load();
  // Switching tabs while reads are pending does not move their answers to the new tab.
  model_.setTab(PopoverTab::battery);
  store_->answerTimeline(0, timelineOf({}, 300));
  store_->answerReport(0, reportOf(3));
  ASSERT_TRUE(model_.today().has_value());
  EXPECT_EQ(model_.today()->report, reportOf(3));
  EXPECT_EQ(model_.battery(), std::nullopt);
  // Battery was never loaded, so it has neither data nor a key.
  EXPECT_EQ(model_.loadedKey(PopoverTab::battery), std::nullopt);
  // The Battery tab was never read: it reads now.
  load();
  EXPECT_EQ(store_->asked.back(), "timeline 1794484843 1794571243 60 UTC");
}

// Awaits one load through the app model's view of the model.
AsyncTask awaitLoad(PopoverHistoryContract& contract, std::optional<DatabaseStatus> status, bool& over) {
  // Suspends until the model finishes the load for this status.
  co_await contract.loading(status);
  over = true;
}

TEST_F(PopoverHistoryModelTest, TheAppModelAwaitsALoadThroughTheContract) {
  model_.setTab(PopoverTab::today);
  bool over = false;
  // The coroutine starts here and suspends at its co_await until the load completes.
  awaitLoad(model_, statusWithNewest(kLastSample), over);
  store_->answerTimeline(0, timelineOf({}, 300));
  // The timeline answer alone does not finish a Today load; the report must answer too.
  EXPECT_FALSE(over);
  store_->answerReport(0, reportOf(1));
  EXPECT_TRUE(over);
  EXPECT_EQ(model_.today()->report, reportOf(1));
}

TEST(PopoverHistoryModelKeyTest, TheKeyJoinsTheNewestSampleAndTheDaysStart) {
  // The second number is formatted with exactly one decimal, even for zero.
  EXPECT_EQ(PopoverHistoryModel::loadKey(1794571200, dateFromUnixSeconds(1794528000)), "1794571200|1794528000.0");
  EXPECT_EQ(PopoverHistoryModel::loadKey(0, dateFromUnixSeconds(0)), "0|0.0");
}

}  // namespace popover_history_model_test
