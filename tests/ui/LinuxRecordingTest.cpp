// Figures over a short recording made by the collector on a Linux machine
// without a battery (tests/fixtures/ui/linux-recorded.sql): fourteen readings
// of ten seconds on Monday 14 December 2026 from 01:56:28 UTC, all of them
// by root, with a 400 MB write in the middle.

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "core/findings/StoreFindings.h"
#include "core/reader/Format.h"
#include "core/storage/Connection.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DatabaseStatuses.h"
#include "ui/foundations/services/StoreService.h"
#include "ui/features/week/WeekModel.h"
#include "ui/features/week/WeekPresentation.h"

namespace linux_recording_test {

using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::TempDir;

// The first and the last reading of the recording.
constexpr int64_t kFirstSample = 1797213398;
constexpr int64_t kLastSample = 1797213528;
constexpr int64_t kSamples = 14;

// The recording as a database file in `dir`.
std::string recording(const TempDir& dir) {
  const std::string path = (dir / "quillmere.sqlite").string();
  const std::shared_ptr<Connection> connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection->execute(readFile(fixturePath("ui/linux-recorded.sql")));
  return path;
}

TEST(LinuxRecordingTest, TheWeekOfAComputerWithoutABatteryShowsNoTimeOnBattery) {
  TempDir dir;
  const std::string path = recording(dir);
  WeekModel model(std::make_shared<StoreService>(path),
                  AppEnvironment::fixed(dateFromUnixSeconds(kLastSample + 5), TimeZone::utc()));
  bool loaded = false;
  model.load(statusWithNewest(kLastSample, kSamples), [&loaded] { loaded = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 60000));
  ASSERT_TRUE(model.data()) << model.error().value_or("");
  const WeekData& data = *model.data();
  EXPECT_EQ(data.daysElapsed, 1);
  ASSERT_FALSE(data.thisWeek.empty());
  // Recorded without powercap counters or a battery: CPU time, no energy.
  EXPECT_FALSE(data.thisWeek[0].appEnergyJoules.has_value());
  EXPECT_FALSE(data.thisWeek[0].batteryKnown);

  const WeekContent content = WeekPresentation::make(data, {}, {});
  ASSERT_EQ(content.tiles.size(), 3u);
  EXPECT_EQ(content.tiles[1], (WeekTile{"battery", "On battery", "\u2014", "", std::nullopt}));
}

TEST(LinuxRecordingTest, HeavyDiskWritesSayOverWhatAwakeTimeTheDayWasMeasured) {
  TempDir dir;
  const std::string path = recording(dir);
  // The recording wrote a few GB in two minutes: judged against 1 GB a day.
  FindingsConfiguration configuration = FindingsConfiguration::standard;
  configuration.diskBytesPerDay = 1e9;
  const FindingsReport report =
      StoreFindings::findingsReport(path, ReadOnlyOpen::Mode::shared, kFirstSample - 60, kLastSample + 5, configuration,
                                    TimeZone::utc(), {FindingRule::heavyDiskWrites});
  ASSERT_FALSE(report.findings.empty());
  for (const Finding& finding : report.findings) {
    const double recorded = finding.period.recordedSeconds;
    EXPECT_LT(recorded, 200);
    const std::string within = " to disk in one day, within " + Format::duration(recorded) + " of awake time (";
    EXPECT_NE(finding.summary.find(within), std::string::npos) << finding.summary;
  }
}

}  // namespace linux_recording_test
