// The Week model on the real store service, over a database written by the
// collector's writer in a temporary folder, alone and after the Timeline read
// other days through the same service.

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
#include "ui/features/timeline/DayTimelineModel.h"
#include "ui/features/week/WeekModel.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace week_model_store_test {

using testing_support::TempDir;

constexpr int64_t kDay = 86400;
// Monday 2 November 2026, 00:00 UTC: last week's Monday.
constexpr int64_t kLastMonday = 1793577600;
constexpr int64_t kMonday = kLastMonday + 7 * kDay;
// Thursday 12 November 2026, noon UTC.
constexpr int64_t kNow = kMonday + 3 * kDay + 12 * 3600;
constexpr int kDrainMinutes = 45;
constexpr int64_t kLastSample = kMonday + 3 * kDay + 10 * 3600 + kDrainMinutes * 60;

Date at(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

// Every day from last Monday to today a fast drain from 10:00, 45 minutes at
// 22 W losing half a percent a minute, with an editor busy meanwhile; last
// Tuesday's is missing, so the weeks differ.
std::string writeDrains(const TempDir& dir) {
  const std::string path = dir / "quillmere.sqlite";
  ProcessGroup editor;
  editor.name = "Editor";
  editor.bundleID = "com.example.editor";
  std::vector<IntervalRecord> records;
  for (int64_t day = kLastMonday; day <= kMonday + 3 * kDay; day += kDay) {
    if (day == kLastMonday + kDay) {
      continue;
    }
    for (IntervalRecord& record : batteryMinutes(day + 10 * 3600, kDrainMinutes, 22.0, 0.5)) {
      record.processes.push_back(ProcessRecord{42, "editor", editor, 6.0, 3.0, 100'000'000, 0});
      records.push_back(std::move(record));
    }
  }
  StoreWriter(path).append(records);
  return path;
}

// Runs a load to its end on the event loop.
template <typename Start>
void finish(Start start) {
  bool over = false;
  start([&over] { over = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
}

std::optional<WeekData> loadWeek(const std::shared_ptr<StoreReads>& store) {
  WeekModel model(store, AppEnvironment::fixed(at(kNow), TimeZone::utc()));
  finish([&](auto done) { model.load(statusWithNewest(kLastSample), done); });
  EXPECT_EQ(model.error(), std::nullopt);
  return model.data();
}

// The Week compares this week with last week whatever another section read
// before through the same store: the Timeline's earlier days share the
// Week's start and its kept findings data reach up to now.
TEST(WeekModelStoreTest, TheWeekIsTheSameAfterTheTimelineSteppedBackToItsMonday) {
  TempDir dir;
  const std::string path = writeDrains(dir);
  const std::optional<WeekData> first = loadWeek(std::make_shared<StoreService>(path));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->findingsThisWeek, 8);
  EXPECT_EQ(first->findingsLastWeek, 6);
  ASSERT_EQ(first->thisWeek.size(), 7u);
  EXPECT_TRUE(first->thisWeek[0].appEnergyJoules);

  const auto store = std::make_shared<StoreService>(path);
  DayTimelineModel timeline(store, AppEnvironment::fixed(at(kNow), TimeZone::utc()));
  finish([&](auto done) { timeline.load(statusWithNewest(kLastSample), done); });
  for (int step = 0; step < 3; ++step) {
    timeline.step(-1);
    finish([&](auto done) { timeline.load(statusWithNewest(kLastSample), done); });
  }
  ASSERT_TRUE(timeline.data());
  EXPECT_EQ(timeline.data()->day, at(kMonday));
  EXPECT_EQ(timeline.data()->findings.size(), 2u);

  const std::optional<WeekData> afterTimeline = loadWeek(store);
  ASSERT_TRUE(afterTimeline);
  EXPECT_EQ(afterTimeline->findingsThisWeek, first->findingsThisWeek);
  EXPECT_EQ(afterTimeline->findingsLastWeek, first->findingsLastWeek);
  EXPECT_EQ(afterTimeline, first);
}

}  // namespace week_model_store_test
