/*
 * Tests NowHistoryModel's selection. Picking a date gives a live moment at once from the readings
 * passed in, or reads a stored chart point's whole window from the store. Picking a stretch reads
 * a report over it. The fixture first loads an hour of stored points, and its clock is a shared
 * Date the test can move. Only the newest selection's read applies, and clearing drops the moment
 * at once. A window range that no longer reaches the selection drops it too, as does time passing
 * it by.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/NowFixtures.h"
#include "tests/ui/PendingStore.h"
#include "ui/features/now/NowHistoryModel.h"
#include "ui/foundations/services/StoreMessages.h"
#include "ui/foundations/services/StoreService.h"

namespace now_selection_test {

using namespace NowFixtures;

// `base` is 2026-11-13 12:00 UTC; the clock reads a minute later.
constexpr double kNow = base + 60;

// An hour of 60 s buckets before `base`, each with its own system power.
Timeline hourOfBuckets() {
  // Buckets 0 to 59 start at base - 3600; bucket 50 starts at base - 600 and carries 10 + 50 = 60
  // W.
  Timeline timeline;
  timeline.since = static_cast<int64_t>(base) - 3600;
  timeline.until = static_cast<int64_t>(base);
  timeline.bucketSeconds = 60;
  for (int64_t index = 0; index < 60; ++index) {
    TimelineBucket bucket;
    bucket.start = timeline.since + index * 60;
    bucket.sampleCount = 1;
    bucket.recordedSeconds = 60;
    bucket.averageSystemWatts = 10 + static_cast<double>(index);
    timeline.buckets.push_back(bucket);
  }
  return timeline;
}

// One Xcode row with the given joules and 3 processes. Its averageSystemWatts of 9 lets tests see
// whether a point's own power wins.
UsageReport reportOf(double appJoules, double recordedSeconds = 60) {
  UsageReport report;
  report.recordedSeconds = recordedSeconds;
  report.averageSystemWatts = 9;
  GroupTotal app;
  app.name = "Xcode";
  app.bundleID = "com.apple.dt.Xcode";
  app.energyJoules = appJoules;
  app.processCount = 3;
  report.groups.push_back(app);
  return report;
}

std::unordered_map<ProcessGroup, double> xcodeWatts(double watts) {
  return {{userApp("Xcode", "com.apple.dt.Xcode"), watts}};
}

class NowSelectionTest : public testing::Test {
 protected:
  NowSelectionTest() {
    // The one-hour chart's stored points: 11:00 to 12:00 in whole minutes.
    model_.load(statusWithNewest(static_cast<int64_t>(base)), NowRange::oneHour);
    store_->answerTimeline(0, hourOfBuckets());
    store_->asked.clear();
  }
  ~NowSelectionTest() override { store_->dropUnanswered(); }

  void setClock(double unixSeconds) { *clock_ = dateFromUnixSeconds(unixSeconds); }

  testing_support::TempDir dir_;
  UserDefaults defaults_{(dir_ / "Quillmere.conf").string()};
  std::shared_ptr<PendingStore> store_ = std::make_shared<PendingStore>();
  std::shared_ptr<Date> clock_ = std::make_shared<Date>(dateFromUnixSeconds(kNow));
  // The environment reads clock_ on every call, so setClock moves the model's now.
  NowHistoryModel model_{store_, AppEnvironment{[clock = clock_] { return *clock; }, TimeZone::utc()}, defaults_};
};

TEST_F(NowSelectionTest, ALiveDateGivesItsBucketsMomentAtOnce) {
  // One-hour chart: 20 s buckets. Readings at 5, 12 and 21 s past a bucket start.
  const std::vector<LiveHistoryPoint> live = {livePoint(after(5), 10, xcodeWatts(2)),
                                              livePoint(after(12), 14, xcodeWatts(4)),
                                              livePoint(after(21), 30, xcodeWatts(8))};
  QSignalSpy moments(&model_, &NowHistoryModel::momentChanged);
  // after(12) falls in the 0 to 20 s bucket. The readings at 5 and 12 give (10 + 14) / 2 = 12 W
  // for the Mac and (2 + 4) / 2 = 3 W for Xcode; the reading at 21 belongs to the next bucket.
  model_.select(after(12), live);

  ASSERT_TRUE(model_.moment().has_value());
  const NowMoment& moment = *model_.moment();
  EXPECT_EQ(moment.source, NowMoment::Source::live);
  EXPECT_EQ(moment.start, after(5));
  EXPECT_EQ(moment.end, after(12));
  EXPECT_EQ(moment.macWatts, 12);
  EXPECT_EQ(moment.wattsByApp, xcodeWatts(3));
  EXPECT_EQ(model_.selection(), after(12));
  EXPECT_FALSE(model_.hasRangeSelection());
  EXPECT_TRUE(store_->asked.empty());
  EXPECT_EQ(moments.count(), 1);
}

TEST_F(NowSelectionTest, AStoredPointIsReadByItsWholeWindow) {
  struct Case {
    const char* name;
    double selected;
    std::string asked;
    double start;
  };
  const std::vector<Case> cases = {
      {"the point's start", base - 600, "report 1794570600 1794570660 200", base - 600},
      {"inside the point", base - 570.5, "report 1794570600 1794570660 200", base - 600},
  };
  for (const Case& c : cases) {
    store_->asked.clear();
    // The moment shown stays until the read ends.
    const std::optional<NowMoment> before = model_.moment();
    model_.select(at(c.selected), {});
    ASSERT_EQ(store_->asked, std::vector<std::string>{c.asked}) << c.name;
    EXPECT_EQ(model_.moment(), before) << c.name;
    store_->answerReport(0, reportOf(120));
    ASSERT_TRUE(model_.moment().has_value()) << c.name;
    const NowMoment& moment = *model_.moment();
    EXPECT_EQ(moment.source, NowMoment::Source::stored);
    EXPECT_EQ(moment.date, at(c.selected));
    EXPECT_EQ(moment.start, at(c.start));
    EXPECT_EQ(moment.end, at(c.start + 60));
    // 120 J over 60 recorded seconds is 2 W.
    EXPECT_EQ(moment.wattsByApp, xcodeWatts(2));
    // The point's own power wins over the report's average (bucket 50: 60 W).
    EXPECT_EQ(moment.macWatts, 60);
    EXPECT_EQ(moment.processCounts.at("Xcode"), 3);
    EXPECT_FALSE(moment.isRange);
  }
}

TEST_F(NowSelectionTest, ADateWithoutPointOrBucketGivesAnEmptyStoredMoment) {
  // after(30) is past the last stored point, which ends at base. The only live reading lies in the
  // 0 to 20 s bucket, not the 20 to 40 s one, so no read starts and the moment is empty.
  model_.select(after(30), {livePoint(after(5), 10)});
  EXPECT_TRUE(store_->asked.empty());
  NowMoment empty;
  empty.date = empty.start = empty.end = after(30);
  empty.source = NowMoment::Source::stored;
  EXPECT_EQ(model_.moment(), empty);
}

TEST_F(NowSelectionTest, AFailedReadShowsTheStoresMessage) {
  model_.select(at(base - 600), {});
  store_->answerReport(0, PendingStore::busy<UsageReport>());
  ASSERT_TRUE(model_.moment().has_value());
  EXPECT_EQ(model_.moment()->message, StoreMessages::message(PendingStore::busy<UsageReport>().error()));
  EXPECT_TRUE(model_.moment()->wattsByApp.empty());
  EXPECT_EQ(model_.moment()->start, at(base - 600));
  EXPECT_EQ(model_.moment()->end, at(base - 540));
  // Even on failure, the moment keeps the point's bounds and its 60 W.
  EXPECT_EQ(model_.moment()->macWatts, 60);
}

TEST_F(NowSelectionTest, OnlyTheNewestSelectionsReadApplies) {
  model_.select(at(base - 600), {});
  model_.select(at(base - 300), {});
  // The second pick's read is at index 1. Answering it first makes it apply, and the first pick's
  // late answer is then ignored.
  store_->answerReport(1, reportOf(600));
  const std::optional<NowMoment> second = model_.moment();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->start, at(base - 300));
  store_->answerReport(0, reportOf(60));
  EXPECT_EQ(model_.moment(), second);

  // Clearing drops the moment at once and the read still running.
  model_.select(at(base - 120), {});
  model_.select(std::nullopt, {});
  EXPECT_EQ(model_.moment(), std::nullopt);
  EXPECT_EQ(model_.selection(), std::nullopt);
  // The read for base - 120 is answered after the clear, so it applies nothing.
  store_->answerReport(0, reportOf(60));
  EXPECT_EQ(model_.moment(), std::nullopt);
}

TEST_F(NowSelectionTest, AStretchIsReadByItsWholeSeconds) {
  QSignalSpy ranges(&model_, &NowHistoryModel::rangeSelectionChanged);
  model_.select(after(12), {livePoint(after(5), 10)});
  const ClosedDateRange stretch{at(base - 3600.7), at(base - 1800.2)};
  // A stretch replaces the point selection. The read widens to whole seconds: 1794567599.3 is
  // floored and 1794569399.8 is rounded up to 1794569400.
  model_.selectRange(stretch);
  EXPECT_EQ(model_.selection(), std::nullopt);
  EXPECT_EQ(model_.rangeSelection(), stretch);
  EXPECT_EQ(ranges.count(), 1);
  ASSERT_EQ(store_->asked, std::vector<std::string>{"report 1794567599 1794569400 200"});
  // The previous moment stays until the read ends.
  EXPECT_EQ(model_.moment()->source, NowMoment::Source::live);

  // 7200 J over 1800 s gives 4 W. With no average system power, macWatts falls back to the battery
  // discharge of 7, and the moment's date is the stretch's lower end.
  UsageReport report = reportOf(1800 * 4, 1800);
  report.averageSystemWatts = std::nullopt;
  report.averageDischargeWattsOnBattery = 7;
  store_->answerReport(0, report);
  ASSERT_TRUE(model_.moment().has_value());
  EXPECT_TRUE(model_.moment()->isRange);
  EXPECT_EQ(model_.moment()->date, stretch.lower);
  EXPECT_EQ(model_.moment()->start, stretch.lower);
  EXPECT_EQ(model_.moment()->end, stretch.upper);
  EXPECT_EQ(model_.moment()->macWatts, 7);
  EXPECT_EQ(model_.moment()->wattsByApp, xcodeWatts(4));

  // A failed read keeps the stretch and tells why; no Mac power.
  model_.selectRange(stretch);
  store_->answerReport(0, PendingStore::busy<UsageReport>());
  EXPECT_TRUE(model_.moment()->isRange);
  // A failed point read keeps the point's power, but a failed stretch has none.
  EXPECT_EQ(model_.moment()->macWatts, std::nullopt);
  EXPECT_TRUE(model_.moment()->message.has_value());

  model_.selectRange(std::nullopt);
  EXPECT_EQ(model_.rangeSelection(), std::nullopt);
  EXPECT_EQ(model_.moment(), std::nullopt);
}

TEST_F(NowSelectionTest, ChangingTheWindowRangeDropsASelectionItNoLongerReaches) {
  // Each case picks in the day view and then narrows to one hour, with the clock at kNow. The edge
  // is inclusive, so a selection exactly 3600 s old stays.
  model_.setWindowRange(NowRange::day);
  struct Case {
    const char* name;
    double age;
    bool stretch;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"moment 2 h old", 7200, false, false},
      {"moment 59 min old", 3540, false, true},
      {"moment exactly an hour old", 3600, false, true},
      {"stretch from 2 h ago", 7200, true, false},
  };
  for (const Case& c : cases) {
    model_.setWindowRange(NowRange::day);
    if (c.stretch) {
      model_.selectRange(ClosedDateRange{at(kNow - c.age), at(kNow)});
      store_->answerReport(0, reportOf(60));
    } else {
      model_.select(at(kNow - c.age), {});
    }
    // Discards any pending read, so the next case starts without one.
    store_->dropUnanswered();
    ASSERT_TRUE(model_.moment().has_value()) << c.name;
    model_.setWindowRange(NowRange::oneHour);
    EXPECT_EQ(model_.moment().has_value(), c.kept) << c.name;
    EXPECT_EQ(model_.selection().has_value() || model_.hasRangeSelection(), c.kept) << c.name;
  }

  // The same range again clears nothing, however old the selection.
  model_.select(at(kNow - 7200), {});
  model_.setWindowRange(NowRange::oneHour);
  EXPECT_TRUE(model_.moment().has_value());
  // Time passing alone: the next check drops it.
  model_.select(at(kNow - 3000), {});
  // The selection is now 3000 + 700 = 3700 s old, beyond the hour.
  setClock(kNow + 700);
  model_.clearSelectionIfOutsideRange();
  EXPECT_EQ(model_.moment(), std::nullopt);
}

TEST_F(NowSelectionTest, ObserversHearOnlyRealChangesOfWhatTheirViewReads) {
  QObject context;
  int popover = 0;
  int window = 0;
  // The first callback hears changes the popover reads, and the second hears changes the window
  // reads; the two live-pick changes below count twice for the window.
  model_.observe(&context, [&] { ++popover; }, [&] { ++window; });
  model_.setWindowMetric(NowChartMetric::gpu);
  model_.setWindowMetric(NowChartMetric::gpu);
  EXPECT_EQ(window, 1);
  EXPECT_EQ(popover, 0);
  model_.setPopoverRange(NowRange::sixHours);
  EXPECT_EQ(popover, 1);
  EXPECT_EQ(window, 1);
  // A live pick changes the selection and the moment.
  model_.select(after(5), {livePoint(after(5), 10)});
  EXPECT_EQ(window, 3);
  EXPECT_EQ(popover, 1);
}

TEST(NowSelectionStoreTest, AStretchReadsItsMomentFromTheDatabase) {
  testing_support::TempDir dir;
  const std::string path = (dir / "quillmere.sqlite").string();
  std::vector<IntervalRecord> records;
  for (int64_t minute = 1; minute <= 10; ++minute) {
    IntervalRecord record;
    // Ten one-minute records after base, each with 240 J for Xcode and 11 W for the Mac.
    record.timestamp = static_cast<int64_t>(base) + minute * 60;
    record.intervalSeconds = 60;
    record.systemPowerWatts = 11;
    GroupRecord xcode;
    xcode.group = userApp("Xcode", "com.apple.dt.Xcode");
    xcode.cpuSeconds = 30;
    xcode.energyJoules = 240;
    GroupTotals totals;
    totals.groups.push_back(xcode);
    record.groupTotals = totals;
    records.push_back(record);
  }
  StoreWriter(path).append(records);

  UserDefaults defaults;
  NowHistoryModel model(std::make_shared<StoreService>(path), AppEnvironment::fixed(after(700), TimeZone::utc()),
                        defaults);
  model.selectRange(ClosedDateRange{after(0), after(600)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.moment().has_value(); }, 60000));
  const NowMoment& moment = *model.moment();
  EXPECT_EQ(moment.message, std::nullopt);
  EXPECT_TRUE(moment.isRange);
  ASSERT_EQ(moment.wattsByApp.size(), 1u);
  // 240 J per 60 s is 4 W.
  EXPECT_DOUBLE_EQ(moment.wattsByApp.begin()->second, 4);
  EXPECT_EQ(moment.macWatts, 11);

  // A stretch whose bounds are the same whole second: the reader refuses it.
  model.selectRange(ClosedDateRange{after(100), after(100)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.moment() && model.moment()->message; }, 60000));
  EXPECT_EQ(model.moment()->message, "invalid argument: the period needs 0 <= since < until");
  EXPECT_TRUE(model.moment()->wattsByApp.empty());
}

}  // namespace now_selection_test
