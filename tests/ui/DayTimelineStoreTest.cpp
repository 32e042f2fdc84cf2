// The day timeline model on the real store service, over a database written
// by the collector's writer in a temporary folder.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"
#include "tests/ui/BatteryMinutes.h"
#include "tests/ui/DatabaseStatuses.h"
#include "tests/ui/LogCapture.h"
#include "tests/ui/ReadChecks.h"
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/features/timeline/TimelineEvents.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/services/ManualRunner.h"
#include "ui/foundations/services/StoreService.h"

namespace day_timeline_store_test {

using namespace std::chrono_literals;
using testing_support::TempDir;

// Friday 13 November 2026, UTC.
constexpr int64_t kMidnight = 1794528000;
constexpr int64_t kUnplugged = kMidnight + 9 * 3600;
constexpr int64_t kNoon = kMidnight + 12 * 3600;

Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

// A minute sample every minute from midnight to noon, plugged in until nine
// and on battery from then on.
std::string writeDay(const TempDir& dir) {
  const std::string path = dir / "quillmere.sqlite";
  std::vector<IntervalRecord> records = batteryMinutes(kMidnight, 9 * 60, 6.0, 0.0);
  for (IntervalRecord& record : records) {
    record.system.battery = BatteryState{100.0, false, false, 0};
  }
  const std::vector<IntervalRecord> onBattery = batteryMinutes(kUnplugged, 3 * 60, 8.0, 0.1);
  records.insert(records.end(), onBattery.begin(), onBattery.end());
  StoreWriter(path).append(records);
  return path;
}

// The timed read lines of one label the log holds.
std::ptrdiff_t readLines(const LogCapture& log, const std::string& label) {
  const std::vector<std::string> messages = log.messages();
  return std::count_if(messages.begin(), messages.end(),
                       [&](const std::string& message) { return isStoreReadLine(message, label, true); });
}

void loadToTheEnd(DayTimelineModel& model) {
  bool over = false;
  model.load(statusWithNewest(kNoon, 720), [&over] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
}

TEST(DayTimelineStoreTest, TodayAfterUnpluggingAndTheWholeDay) {
  TempDir dir;
  DayTimelineModel model(std::make_shared<StoreService>(writeDay(dir)),
                         AppEnvironment::fixed(at(kNoon + 30), TimeZone::utc()));
  loadToTheEnd(model);
  ASSERT_EQ(model.error(), std::nullopt);
  ASSERT_TRUE(model.data());
  // Nothing chosen and on battery now: the time since unplugging.
  const DayTimelineData& unplugged = *model.data();
  EXPECT_EQ(unplugged.scope, TimelineScope::sinceUnplugged);
  EXPECT_EQ(unplugged.since, at(kUnplugged));
  EXPECT_EQ(unplugged.until, at(kNoon + 30));
  ASSERT_TRUE(unplugged.session);
  EXPECT_TRUE(unplugged.session->ongoing);
  EXPECT_EQ(unplugged.session->start, at(kUnplugged));
  ASSERT_FALSE(unplugged.points.empty());
  EXPECT_EQ(unplugged.points.front().start, at(kUnplugged));
  EXPECT_EQ(unplugged.points.front().end - unplugged.points.front().start, 60s);
  EXPECT_EQ(unplugged.report.sampleCount, 180);
  EXPECT_NEAR(unplugged.report.onBatterySeconds, 3 * 3600, 60);

  model.setChosenScope(TimelineScope::wholeDay);
  loadToTheEnd(model);
  ASSERT_EQ(model.error(), std::nullopt);
  const DayTimelineData& day = *model.data();
  EXPECT_EQ(day.scope, TimelineScope::wholeDay);
  EXPECT_EQ(day.since, at(kMidnight));
  ASSERT_FALSE(day.points.empty());
  EXPECT_EQ(day.points.front().start, at(kMidnight));
  for (const TimelinePoint& point : day.points) {
    EXPECT_EQ(point.end - point.start, 300s);
  }
  EXPECT_EQ(day.points.size(), 144u);
  EXPECT_EQ(day.report.sampleCount, 720);
  // The session is still known for the whole day.
  ASSERT_TRUE(day.session);
  EXPECT_EQ(day.session->start, at(kUnplugged));
}

// The day's rows when every minute was recorded with `reports` as its look
// for diagnostic reports: none (no look), an empty list or reports.
std::vector<TimelineEvent> dayEventsWithReports(const std::optional<std::vector<DiagnosticReportCount>>& reports,
                                                int64_t& samplesReportsChecked) {
  TempDir dir;
  const std::string path = dir / "quillmere.sqlite";
  std::vector<IntervalRecord> records = batteryMinutes(kMidnight, 12 * 60, 6.0, 0.0);
  for (IntervalRecord& record : records) {
    record.system.battery = BatteryState{100.0, false, false, 0};
    record.diagnosticReports = std::vector<DiagnosticReportCount>{};
    if (!reports) {
      record.diagnosticReports.reset();
    }
  }
  if (reports) {
    records[120].diagnosticReports = reports;
  }
  StoreWriter(path).append(records);
  DayTimelineModel model(std::make_shared<StoreService>(path), AppEnvironment::fixed(at(kNoon + 30), TimeZone::utc()));
  model.setChosenScope(TimelineScope::wholeDay);
  loadToTheEnd(model);
  EXPECT_EQ(model.error(), std::nullopt);
  if (!model.data()) {
    ADD_FAILURE() << "no day loaded";
    return {};
  }
  samplesReportsChecked = model.data()->report.samplesReportsChecked;
  return TimelinePresentation::events(*model.data(), false, std::nullopt, "12", TimeZone::utc());
}

TEST(DayTimelineStoreTest, SaysCrashReportsAreNotAvailableOnlyWhereNoMinuteLookedForThem) {
  const DiagnosticReportCount crash{"Builder", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac, std::nullopt,
                                    std::nullopt, 2, kMidnight + 7000, kMidnight + 7100};
  struct Case {
    const char* name;
    std::optional<std::vector<DiagnosticReportCount>> reports;
    int64_t samplesReportsChecked;
    bool unavailable;
    std::optional<std::string> reportTitle;
  };
  const std::vector<Case> cases{
      {"never looked", std::nullopt, 0, true, std::nullopt},
      {"looked, found none", std::vector<DiagnosticReportCount>{}, 720, false, std::nullopt},
      {"looked, found two crashes", std::vector<DiagnosticReportCount>{crash}, 720, false, "2 crashes"},
  };
  for (const Case& c : cases) {
    int64_t checked = -1;
    const std::vector<TimelineEvent> rows = dayEventsWithReports(c.reports, checked);
    EXPECT_EQ(checked, c.samplesReportsChecked) << c.name;
    const auto unavailable = std::find_if(rows.begin(), rows.end(), [](const TimelineEvent& row) {
      return row.id == "reports:unavailable";
    });
    EXPECT_EQ(unavailable != rows.end(), c.unavailable) << c.name;
    if (unavailable != rows.end()) {
      EXPECT_EQ(unavailable, rows.begin()) << c.name;
      EXPECT_EQ(unavailable->title, "Crash reports are not available on this computer");
      // The first minute recorded, not the day's start.
      EXPECT_EQ(unavailable->time, "00:01");
    }
    const auto report = std::find_if(rows.begin(), rows.end(), [](const TimelineEvent& row) {
      return row.id.starts_with("reports:") && row.id != "reports:unavailable";
    });
    EXPECT_EQ(report != rows.end() ? std::optional<std::string>(report->title) : std::nullopt, c.reportTitle)
        << c.name;
  }
}

// Quick steps back through five days: each step's load gives way to the
// next one's, so that of the days stepped past nothing is read once the
// runner gets to them (no timeline, report or findings read leaves its
// line), and the day stepped to last is read to its end and shown. Either
// with the day's report and findings asked at the load's start (the whole
// day chosen) or after its timeline (the load chooses).
TEST(DayTimelineStoreTest, QuickStepsReadOnlyTheDayShown) {
  TempDir dir;
  const std::string path = dir / "quillmere.sqlite";
  // An hour plugged in at noon on each of the six days up to the last one.
  std::vector<IntervalRecord> records;
  for (int64_t day = 5; day >= 0; --day) {
    std::vector<IntervalRecord> hour = batteryMinutes(kMidnight - day * 86400 + 11 * 3600, 60, 6.0, 0.0);
    for (IntervalRecord& record : hour) {
      record.system.battery = BatteryState{100.0, false, false, 0};
    }
    records.insert(records.end(), hour.begin(), hour.end());
  }
  StoreWriter(path).append(records);

  for (const std::optional<TimelineScope> chosen : {std::optional(TimelineScope::wholeDay),
                                                    std::optional<TimelineScope>()}) {
    SCOPED_TRACE(chosen ? "the whole day chosen" : "the scope chosen by the load");
    auto runner = std::make_shared<ManualRunner>();
    DayTimelineModel model(std::make_shared<StoreService>(path, runner),
                           AppEnvironment::fixed(at(kNoon + 30), TimeZone::utc()));
    model.setChosenScope(chosen);
    const std::optional<DatabaseStatus> status = statusWithNewest(kNoon, 360);
    int loadsEnded = 0;
    model.load(status, [&loadsEnded] { ++loadsEnded; });
    runner->runAll();
    ASSERT_EQ(loadsEnded, 1);
    ASSERT_TRUE(model.data());
    EXPECT_EQ(model.data()->day, at(kMidnight));

    LogCapture log;
    for (int step = 1; step <= 4; ++step) {
      model.step(-1);
      // As the section's host does on each change of the window.
      model.load(status, [&loadsEnded] { ++loadsEnded; });
    }
    runner->runAll();
    EXPECT_EQ(loadsEnded, 5);
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_FALSE(model.isLoading());
    ASSERT_TRUE(model.data());
    EXPECT_EQ(model.data()->day, at(kMidnight - 4 * 86400));
    EXPECT_EQ(model.data()->report.sampleCount, 60);
    for (const char* label : {"timeline", "report", "findings"}) {
      EXPECT_EQ(readLines(log, label), 1) << label;
    }
    // The day is loaded: asked again, nothing is read.
    model.load(status, nullptr);
    EXPECT_EQ(runner->pendingCount(), 0u);
  }
}

}  // namespace day_timeline_store_test
