/*
 * Tests ReportModel, which loads a usage report in steps. First it asks a store for the battery
 * status at the current second and picks or corrects the metric and period from it. Then it asks
 * for the report over that period and, on the battery metric only, for the battery usage over the
 * same window. FakeStore logs each question as text and keeps each reply queued by kind, so a test
 * answers them one at a time and in any order across kinds. This also shows that an overtaken or
 * skipped load asks nothing more. The last test runs the model against a real database instead.
 */
#include "ui/features/consumers/ReportModel.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "ui/foundations/services/StoreService.h"

namespace report_model_test {

// 2023-11-14 22:13:20.750 UTC; the day starts at 1'699'920'000.
constexpr int64_t kNow = 1'700'000'000;
// kDayStart is the UTC midnight before kNow; report questions for today begin there.
constexpr int64_t kDayStart = 1'699'920'000;
// The newest recorded sample, 20 seconds before now. Statuses name it, and it forms part of the
// loaded key.
constexpr int64_t kLastSample = kNow - 20;

// Keeps every question, answered in order by kind when the test says so.
class FakeStore final : public StoreReads {
 public:
  // Each question as text, in the order asked; tests compare it whole or by size.
  std::vector<std::string> asked;
  // Unanswered replies of each kind, oldest first.
  std::deque<Reply<BatteryStatus>> statuses;
  std::deque<Reply<UsageReport>> reports;
  std::deque<Reply<BatteryUsage>> usages;

  // Each answer goes to the oldest waiting question of its kind. Answering a kind with none
  // waiting fails the test.
  void answerStatus(ReadResult<BatteryStatus> result) { next(statuses)(std::move(result)); }
  void answerReport(ReadResult<UsageReport> result) { next(reports)(std::move(result)); }
  void answerUsage(ReadResult<BatteryUsage> result) { next(usages)(std::move(result)); }
  bool idle() const { return statuses.empty() && reports.empty() && usages.empty(); }
  // Drops the unanswered questions, and with them the loads awaiting them
  // (each of which holds this store).
  void dropUnanswered() {
    statuses.clear();
    reports.clear();
    usages.clear();
  }

  // at arrives as whole seconds: a clock at kNow + 0.75 asks about kNow.
  void readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) override {
    asked.push_back("battery status " + std::to_string(at));
    statuses.push_back(std::move(reply));
  }
  void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) override {
    asked.push_back("report " + std::to_string(since) + " " + std::to_string(until) + " " + std::to_string(limit));
    reports.push_back(std::move(reply));
  }
  void readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) override {
    asked.push_back("battery usage " + std::to_string(since) + " " + std::to_string(until));
    usages.push_back(std::move(reply));
  }
  // The model should make only the three reads above; any other read fails the test.
  void readStatus(std::function<void(DatabaseStatus)>) override { unexpected(); }
  void readBaseline(std::vector<Window>, std::string, ReportsMaker, std::function<void()>) override { unexpected(); }
  void readBatteryDraw(int64_t, Reply<BatteryDrawHistory>) override { unexpected(); }
  void readTimeline(int64_t, int64_t, int64_t, TimeZone, Reply<Timeline>) override { unexpected(); }
  void readFindings(int64_t, int64_t, TimeZone, Reply<FindingsReport>) override { unexpected(); }

 private:
  template <typename T>
  static T next(std::deque<T>& queue) {
    EXPECT_FALSE(queue.empty());
    T reply = std::move(queue.front());
    queue.pop_front();
    return reply;
  }
  static void unexpected() { ADD_FAILURE() << "the report model asked an unexpected question"; }
};

// A battery status on battery, with a run starting an hour before now and kLastSample as its last
// sample.
const BatteryStatus kOnBatteryRun{true, true, kNow - 3600, kLastSample};
// A battery on mains with no run known, so since unplugged is not offered.
const BatteryStatus kOnMains{true, false, std::nullopt, std::nullopt};

// One group named Editor. reportOf(0) is what brings up the empty-period notice.
UsageReport reportOf(int64_t samples, double cpuSeconds = 60) {
  UsageReport report;
  report.sampleCount = samples;
  report.samplesWithSystemGroups = samples;
  GroupTotal group;
  group.name = "Editor";
  group.cpuSeconds = cpuSeconds;
  group.energyJoules = 100;
  report.groups = {group};
  return report;
}

// An hour awake with the given percent used; 12 gives the summary "12% of battery used over 1h 0m
// awake."
BatteryUsage usageOf(double percent) {
  BatteryUsage usage;
  usage.awakeSeconds = 3600;
  usage.percentUsedAwake = percent;
  usage.drainedJoules = 1000;
  return usage;
}

template <typename T>
ReadResult<T> busy() {
  // SQLite's busy error, code 5, as a locked database gives.
  return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(5, "database is locked")));
}

template <typename T>
ReadResult<T> failed(const std::string& message) {
  return ReadResult<T>::failure(std::make_exception_ptr(StoreError::sqlite(1, message)));
}

// The expected report question, always with a limit of 50.
std::string reportQuestion(int64_t since, int64_t until = kNow) {
  return "report " + std::to_string(since) + " " + std::to_string(until) + " 50";
}

class ReportModelTest : public testing::Test {
 protected:
  // Clears whatever a test left unanswered before the fixture's members go.
  ~ReportModelTest() override { store_->dropUnanswered(); }

  // A refresh; true once it is over.
  std::shared_ptr<bool> refresh(const std::optional<DatabaseStatus>& status = statusWithNewest(kLastSample)) {
    // The flag is shared so the completion can set it after refresh returns. A refresh needing no
    // load sets it at once, as tests expecting *refresh() to be true show.
    auto over = std::make_shared<bool>(false);
    model_.refresh(status, [over] { *over = true; });
    return over;
  }

  // now_ is shared with the model's clock so tests can move time. The .75 fraction checks that
  // questions use whole seconds.
  std::shared_ptr<Date> now_ = std::make_shared<Date>(dateFromUnixSeconds(kNow + 0.75));
  std::shared_ptr<FakeStore> store_ = std::make_shared<FakeStore>();
  // Declared after now_ and store_, which it needs when it is built.
  ReportModel model_{store_, AppEnvironment([now = now_] { return *now; }, TimeZone::utc())};
  const std::string statusQuestion_ = "battery status " + std::to_string(kNow);
};


TEST_F(ReportModelTest, FirstLoadOnBatteryShowsTheDrainSinceUnplugged) {
  QSignalSpy loading(&model_, &ReportModel::isLoadingChanged);
  const auto over = refresh();
  EXPECT_TRUE(model_.isLoading());
  // With no choice made yet, the status picks the battery metric and the since-unplugged period
  // before the next questions go out.
  store_->answerStatus(kOnBatteryRun);
  EXPECT_EQ(model_.metric(), ConsumerMetric::battery);
  EXPECT_EQ(model_.period(), ConsumerPeriod::sinceUnplugged);
  store_->answerReport(reportOf(50));
  store_->answerUsage(usageOf(12));
  EXPECT_TRUE(*over);
  EXPECT_TRUE(store_->idle());
  // The since-unplugged window starts at kNow − 3601, one second before the run's start. Both the
  // report and the usage cover it up to kNow.
  EXPECT_EQ(store_->asked, (std::vector<std::string>{statusQuestion_, reportQuestion(kNow - 3601),
                                                     "battery usage " + std::to_string(kNow - 3601) + " " +
                                                         std::to_string(kNow)}));
  EXPECT_EQ(model_.report(), reportOf(50));
  EXPECT_EQ(model_.battery(), usageOf(12));
  EXPECT_EQ(model_.batteryStatus(), kOnBatteryRun);
  EXPECT_FALSE(model_.isLoading());
  // The spy sees two changes: loading on, then off.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(model_.metrics(), ConsumerMetrics::offered(true));
  EXPECT_EQ(model_.periods().front(), ConsumerPeriod::sinceUnplugged);
  // The key joins the period and the newest sample. The day part stays empty for since unplugged
  // and holds the day start for today, as in the mains test.
  EXPECT_EQ(model_.loadedKey(), "sinceUnplugged|" + std::to_string(kLastSample) + "|");

  const std::optional<ConsumersContent> content = model_.consumersContent(ConsumerScope::all);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->summary, "12% of battery used over 1h 0m awake.");

  // The same status again: the view the defaults chose counts as loaded.
  EXPECT_TRUE(*refresh());
  EXPECT_EQ(store_->asked.size(), 3u);
}

// On the battery metric the report and the battery usage are asked at once;
// either may answer first, and when both fail the report's failure shows.
TEST(ReportModelReadsTest, TheReportAndTheBatteryUsageAreReadAtOnce) {
  struct Case {
    std::string label;
    bool reportFails;
    bool usageFails;
    bool usageFirst;
    std::optional<std::string> shownFailure;
  };
  // Each row sets which read fails and which answers first. When both fail, the report's failure
  // is the one shown, even if the usage failed earlier.
  const std::vector<Case> cases = {
      {"both answer, the report first", false, false, false, std::nullopt},
      {"both answer, the usage first", false, false, true, std::nullopt},
      {"the report fails", true, false, false, "report broke"},
      {"the usage fails", false, true, true, "usage broke"},
      {"both fail, the usage first", true, true, true, "report broke"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const auto store = std::make_shared<FakeStore>();
    ReportModel model(store, AppEnvironment([] { return dateFromUnixSeconds(kNow + 0.75); }, TimeZone::utc()));
    bool over = false;
    model.refresh(statusWithNewest(kLastSample), [&over] { over = true; });
    store->answerStatus(kOnBatteryRun);
    ASSERT_EQ(store->reports.size(), 1u);
    ASSERT_EQ(store->usages.size(), 1u);
    const auto answerReport = [&] {
      store->answerReport(test.reportFails ? failed<UsageReport>("report broke") : reportOf(50));
    };
    const auto answerUsage = [&] {
      store->answerUsage(test.usageFails ? failed<BatteryUsage>("usage broke") : usageOf(12));
    };
    if (test.usageFirst) {
      answerUsage();
      // The load waits for both replies; one alone never ends it.
      EXPECT_FALSE(over);
      answerReport();
    } else {
      answerReport();
      answerUsage();
    }
    EXPECT_TRUE(over);
    EXPECT_TRUE(store->idle());
    if (test.shownFailure) {
      ASSERT_TRUE(model.error().has_value());
      EXPECT_NE(model.error()->find(*test.shownFailure), std::string::npos) << *model.error();
      // A failure applies nothing, so a first load that fails shows no report.
      EXPECT_EQ(model.report(), std::nullopt);
    } else {
      EXPECT_EQ(model.error(), std::nullopt);
      EXPECT_EQ(model.report(), reportOf(50));
      EXPECT_EQ(model.battery(), usageOf(12));
    }
  }
}

TEST_F(ReportModelTest, FirstLoadOnMainsReadsTheReportOnly) {
  // Before any load there is nothing to show.
  EXPECT_EQ(model_.consumersContent(ConsumerScope::all), std::nullopt);
  refresh();
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(50));
  EXPECT_TRUE(store_->idle());
  // On mains the defaults are today and CPU, so the report starts at midnight and no battery usage
  // is asked.
  EXPECT_EQ(store_->asked, (std::vector<std::string>{statusQuestion_, reportQuestion(kDayStart)}));
  EXPECT_EQ(model_.period(), ConsumerPeriod::today);
  EXPECT_EQ(model_.metric(), ConsumerMetric::cpu);
  EXPECT_EQ(model_.battery(), std::nullopt);
  EXPECT_EQ(model_.loadedKey(), "today|" + std::to_string(kLastSample) + "|1699920000.0");
  // Since unplugged is left out when there is no battery run.
  EXPECT_EQ(model_.periods(), (std::vector<ConsumerPeriod>{ConsumerPeriod::today, ConsumerPeriod::last24Hours,
                                                           ConsumerPeriod::last7Days, ConsumerPeriod::last14Days}));
  ASSERT_TRUE(model_.consumersContent(ConsumerScope::apps).has_value());
  EXPECT_EQ(model_.consumersContent(ConsumerScope::apps)->rows.size(), 1u);
}

// The metric chosen while the status was pending outlasts the defaults. GPU stays, and the period
// stays today even on battery. With no battery metric, no usage is asked: only two questions.
TEST_F(ReportModelTest, AChoiceMadeBeforeTheFirstLoadEndsKeepsTheDefaultsAway) {
  refresh();
  model_.setMetric(ConsumerMetric::gpu);
  store_->answerStatus(kOnBatteryRun);
  store_->answerReport(reportOf(50));
  EXPECT_TRUE(store_->idle());
  EXPECT_EQ(store_->asked.size(), 2u);
  EXPECT_EQ(model_.metric(), ConsumerMetric::gpu);
  EXPECT_EQ(model_.period(), ConsumerPeriod::today);
}

TEST_F(ReportModelTest, ChoicesTheBatteryNoLongerAllowsFallBackInTheSameLoad) {
  // The battery metric on a machine without a battery.
  model_.setMetric(ConsumerMetric::battery);
  // Choosing a metric with no earlier load starts one at once.
  ASSERT_EQ(store_->asked, std::vector<std::string>{statusQuestion_});
  // A machine without a battery moves the metric to CPU within the same load, and the battery
  // metric is no longer offered.
  store_->answerStatus(BatteryStatus::noBattery);
  EXPECT_EQ(model_.metric(), ConsumerMetric::cpu);
  store_->answerReport(reportOf(50));
  EXPECT_TRUE(store_->idle());
  EXPECT_EQ(store_->asked.size(), 2u);
  EXPECT_EQ(model_.metrics(), ConsumerMetrics::offered(false));

  // Since unplugged when no run is known any more: today, read at once.
  ReportModel other(store_, AppEnvironment([now = now_] { return *now; }, TimeZone::utc()));
  // other shares store_, so its questions join the same log and queues.
  ASSERT_TRUE(store_->idle());
  other.refresh(statusWithNewest(kLastSample));
  store_->answerStatus(BatteryStatus{true, false, kNow - 9000, kNow - 7200});
  store_->answerReport(reportOf(50));
  // Choosing since unplugged starts a load. Its status, with no run at all, moves the period back
  // to today, and the report is read from midnight in that same load.
  other.setPeriod(ConsumerPeriod::sinceUnplugged);
  store_->answerStatus(kOnMains);
  EXPECT_EQ(other.period(), ConsumerPeriod::today);
  store_->answerReport(reportOf(40));
  EXPECT_TRUE(store_->idle());
  EXPECT_EQ(store_->asked.back(), reportQuestion(kDayStart));
  EXPECT_EQ(other.report(), reportOf(40));
}

TEST_F(ReportModelTest, OnlyTheBatteryMetricNeedsALoad) {
  refresh();
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(50));
  ASSERT_TRUE(model_.loadedKey().has_value());

  // Switching to disk, even twice, asks nothing and keeps the key.
  model_.setMetric(ConsumerMetric::disk);
  model_.setMetric(ConsumerMetric::disk);
  EXPECT_EQ(store_->asked.size(), 2u);
  EXPECT_TRUE(model_.loadedKey().has_value());

  // The battery metric needs the usage read, so it clears the key and starts a load with a status
  // question. The period stays today.
  model_.setMetric(ConsumerMetric::battery);
  EXPECT_EQ(model_.loadedKey(), std::nullopt);
  EXPECT_EQ(store_->asked.size(), 3u);
  store_->answerStatus(kOnBatteryRun);
  store_->answerReport(reportOf(50));
  store_->answerUsage(usageOf(3));
  EXPECT_EQ(model_.battery(), usageOf(3));
  EXPECT_EQ(model_.period(), ConsumerPeriod::today);
}

TEST_F(ReportModelTest, RefreshesSkipLoadedDataUntilANewSampleOrANewDay) {
  refresh();
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(50));
  // An unchanged newest sample, no status at all and the third form all end at once without a
  // question.
  for (const std::optional<DatabaseStatus>& nothing :
       {statusWithNewest(kLastSample), std::optional<DatabaseStatus>(), statusWithNewest(kLastSample, 0)}) {
    EXPECT_TRUE(*refresh(nothing));
  }
  EXPECT_EQ(store_->asked.size(), 2u);

  // A newer sample starts a load.
  refresh(statusWithNewest(kLastSample + 60));
  EXPECT_EQ(store_->asked.size(), 3u);
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(51));

  // Past midnight with nothing new recorded: today is a new day.
  *now_ = dateFromUnixSeconds(kDayStart + 86400 + 30);
  refresh(statusWithNewest(kLastSample + 60));
  // Past midnight the loaded key's day no longer matches, so even an unchanged sample reloads. Its
  // status is asked at the new time: that makes five questions after the two loads of two.
  EXPECT_EQ(store_->asked.size(), 5u);
  EXPECT_EQ(store_->asked.back(), "battery status " + std::to_string(kDayStart + 86400 + 30));
}

TEST_F(ReportModelTest, AFailedReadKeepsTheLastGoodDataAndIsTriedAgain) {
  model_.setMetric(ConsumerMetric::battery);
  store_->answerStatus(kOnBatteryRun);
  store_->answerReport(reportOf(50));
  store_->answerUsage(usageOf(5));

  // Here the usage read fails while the report succeeds. The whole load is dropped, so
  // reportOf(70) is never shown and reportOf(50) stays.
  const auto over = refresh();
  store_->answerStatus(kOnBatteryRun);
  store_->answerReport(reportOf(70));
  store_->answerUsage(busy<BatteryUsage>());
  EXPECT_TRUE(*over);
  EXPECT_EQ(model_.report(), reportOf(50));
  EXPECT_EQ(model_.battery(), usageOf(5));
  EXPECT_FALSE(model_.isLoading());
  ASSERT_TRUE(model_.error().has_value());
  const std::optional<StateMessage> notice = model_.message(statusWithNewest(kLastSample), true);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->title, "Cannot read the report");
  EXPECT_EQ(notice->message, *model_.error());
  EXPECT_EQ(notice->systemImage, "exclamationmark.triangle");
  EXPECT_EQ(notice->command, std::nullopt);
  // With no loaded key, the next refresh reads again.
  EXPECT_EQ(model_.loadedKey(), std::nullopt);

  // The database's own notice comes first.
  EXPECT_EQ(model_.message(std::nullopt, true)->title, "Reading the database\u2026");

  refresh();
  // A failing status read also keeps the last report.
  store_->answerStatus(busy<BatteryStatus>());
  EXPECT_EQ(model_.report(), reportOf(50));
  refresh();
  store_->answerStatus(kOnBatteryRun);
  store_->answerReport(reportOf(80));
  store_->answerUsage(usageOf(6));
  // A full success clears the error and its notice.
  EXPECT_EQ(model_.error(), std::nullopt);
  EXPECT_EQ(model_.report(), reportOf(80));
  EXPECT_EQ(model_.message(statusWithNewest(kLastSample), true), std::nullopt);
}

TEST_F(ReportModelTest, AnEmptyPeriodAdvisesALongerOneUpToFourteenDays) {
  refresh();
  store_->answerStatus(BatteryStatus{true, false, kNow - 9000, kNow - 7200});
  store_->answerReport(reportOf(0));
  // A choice may start no load, for example the period already shown, so replies are given only
  // while questions wait.
  for (ConsumerPeriod period : ConsumerPeriods::all) {
    model_.setPeriod(period);
    if (!store_->idle()) {
      store_->answerStatus(BatteryStatus{true, false, kNow - 9000, kNow - 7200});
      store_->answerReport(reportOf(0));
    }
    const std::string phrase(ConsumerPeriods::phrase(period, false));
    const std::optional<StateMessage> notice = model_.message(statusWithNewest(kLastSample), true);
    ASSERT_TRUE(notice.has_value()) << phrase;
    EXPECT_EQ(notice->title, "No samples " + phrase);
    EXPECT_EQ(notice->systemImage, "calendar.badge.exclamationmark");
    EXPECT_EQ(notice->message.find("Nothing was recorded " + phrase + "."), 0u) << notice->message;
    // Every period but the longest, last 14 days, ends by advising a longer one.
    EXPECT_EQ(notice->message.ends_with(" Try a longer period."), period != ConsumerPeriod::last14Days)
        << notice->message;
  }
}

TEST_F(ReportModelTest, APeriodChangedDuringARefreshWhoseLoadFailsIsTriedAgain) {
  const auto over = refresh();
  // The period choice starts a second load while the refresh's load still awaits its status.
  model_.setPeriod(ConsumerPeriod::last7Days);
  // The refresh's own load, overtaken, ends first; the choice's load fails.
  store_->answerStatus(kOnMains);
  EXPECT_TRUE(*over);
  EXPECT_TRUE(model_.isLoading());
  store_->answerStatus(busy<BatteryStatus>());
  EXPECT_FALSE(model_.isLoading());
  EXPECT_TRUE(model_.error().has_value());
  EXPECT_EQ(model_.loadedKey(), std::nullopt);

  refresh();
  // The retry asks a fresh status, after the two earlier ones.
  EXPECT_EQ(store_->asked.size(), 3u);
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(50));
  // The retry reads the chosen week: 7 × 86400 = 604800 seconds before now.
  EXPECT_EQ(store_->asked.back(), reportQuestion(kNow - 604800));
  EXPECT_EQ(model_.loadedKey(), "last7Days|" + std::to_string(kLastSample) + "|");
}

// The load begins 10 seconds before midnight, so its key keeps the old day start even though it
// ends after. The next refresh sees a new day and asks again.
TEST_F(ReportModelTest, ALoadStartedBeforeMidnightLeavesTheNewDayToLoad) {
  *now_ = dateFromUnixSeconds(kDayStart + 86400 - 10);
  refresh();
  *now_ = dateFromUnixSeconds(kDayStart + 86400 + 10);
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(50));
  EXPECT_EQ(model_.loadedKey(), "today|" + std::to_string(kLastSample) + "|1699920000.0");
  refresh();
  EXPECT_EQ(store_->asked.size(), 3u);
}

// Both choices start loads before any reply, so the first status answer goes to the overtaken
// load.
TEST_F(ReportModelTest, AnOvertakenLoadAppliesNothing) {
  model_.setPeriod(ConsumerPeriod::last24Hours);
  model_.setPeriod(ConsumerPeriod::last7Days);
  store_->answerStatus(kOnMains);
  // The first load stopped; the second reads on.
  EXPECT_EQ(store_->reports.size(), 0u);
  store_->answerStatus(kOnMains);
  store_->answerReport(reportOf(7));
  EXPECT_EQ(model_.report(), reportOf(7));
  EXPECT_FALSE(model_.isLoading());
}

TEST(ReportModelStoreTest, AMachineWithoutABatteryReadsTwiceFromTheDatabase) {
  testing_support::TempDir dir;
  const std::string path = dir / "quillmere.sqlite";
  std::vector<IntervalRecord> records;
  // Thirty one-minute records over the last hour, with CPU and memory but no battery data.
  for (int i = 1; i <= 30; ++i) {
    IntervalRecord record;
    record.timestamp = kNow - 3600 + 60 * i;
    record.intervalSeconds = 60;
    record.system.cpuPercent = 20;
    record.system.memory.usedBytes = 8'589'934'592;
    records.push_back(record);
  }
  StoreWriter(path).append(records);

  // Counts the questions on their way to the real service.
  class Counting final : public StoreReads {
   public:
    explicit Counting(std::string path) : real(std::move(path)) {}
    StoreService real;
    // Only the three reads a report load may make are labelled; the others pass through
    // unlabelled.
    std::vector<std::string> labels;
    void readStatus(std::function<void(DatabaseStatus)> reply) override { real.readStatus(std::move(reply)); }
    void readBaseline(std::vector<Window> w, std::string l, ReportsMaker m, std::function<void()> r) override {
      real.readBaseline(std::move(w), std::move(l), std::move(m), std::move(r));
    }
    void readBatteryDraw(int64_t at, Reply<BatteryDrawHistory> reply) override { real.readBatteryDraw(at, reply); }
    void readBatteryStatus(int64_t at, Reply<BatteryStatus> reply) override {
      labels.push_back("battery status");
      real.readBatteryStatus(at, std::move(reply));
    }
    void readReport(int64_t since, int64_t until, int64_t limit, Reply<UsageReport> reply) override {
      labels.push_back("report");
      real.readReport(since, until, limit, std::move(reply));
    }
    void readBatteryUsage(int64_t since, int64_t until, Reply<BatteryUsage> reply) override {
      labels.push_back("battery usage");
      real.readBatteryUsage(since, until, std::move(reply));
    }
    void readTimeline(int64_t s, int64_t u, int64_t b, TimeZone z, Reply<Timeline> reply) override {
      real.readTimeline(s, u, b, std::move(z), std::move(reply));
    }
    void readFindings(int64_t s, int64_t u, TimeZone z, Reply<FindingsReport> reply) override {
      real.readFindings(s, u, std::move(z), std::move(reply));
    }
  };
  auto store = std::make_shared<Counting>(path);
  // A fixed clock at kNow puts every record inside today: the first is at kNow − 3540, after
  // kDayStart.
  ReportModel model(store, AppEnvironment::fixed(dateFromUnixSeconds(kNow), TimeZone::utc()));
  bool over = false;
  model.refresh(DatabaseStatus::load(path), [&] { over = true; });
  // The real service's reply is awaited with qWaitFor, which runs Qt events, for up to 60 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
  // Without a battery only the status and the report are read, never the battery usage.
  EXPECT_EQ(store->labels, (std::vector<std::string>{"battery status", "report"}));
  EXPECT_EQ(model.error(), std::nullopt);
  EXPECT_FALSE(model.batteryStatus().hasBattery);
  // The battery metric is missing from the offered list on this machine.
  EXPECT_EQ(model.metrics(), (std::vector<ConsumerMetric>{ConsumerMetric::cpu, ConsumerMetric::gpu,
                                                          ConsumerMetric::energy, ConsumerMetric::memory,
                                                          ConsumerMetric::disk}));
  ASSERT_TRUE(model.report().has_value());
  EXPECT_EQ(model.report()->sampleCount, 30);
  EXPECT_EQ(model.battery(), std::nullopt);
}

}  // namespace report_model_test
