/*
 * Tests how StoreReader::batteryDrawHistory averages battery draw over recent and usual windows,
 * and how the result is written as JSON. Each case fills a fixture database with samples, reads
 * the history at a fixed time, and compares it with the expected averages and the seconds they
 * cover.
 */
#include "core/reader/BatteryDrawHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "tests/core/reader/BatteryFixtures.h"

namespace battery_draw_history_test {

using battery_fixtures::BatteryReading;
using battery_fixtures::BatterySample;
using battery_fixtures::sampleAt;

// Fixed "now" for every query; samples are placed relative to it, and a sample later than it is
// left out.
constexpr int64_t at = 1700000000;
constexpr int64_t fourteenDays = 14 * 86400;

// A plugged-in reading has zero watts and is not on battery, so it can end the recent run.
BatteryReading onBattery(double percent, double watts) { return {true, percent, watts}; }
BatteryReading pluggedIn(double percent) { return {false, percent, 0}; }

// The rows are replaced before each read, so one database can be reused across cases without
// earlier samples leaking in.
BatteryDrawHistory historyOf(battery_fixtures::BatteryDatabase& database, const std::vector<BatterySample>& samples) {
  database.reset(samples);
  return database.reader().batteryDrawHistory(at);
}

TEST(BatteryDrawHistoryTest, RecentAndUsualDraw) {
  struct Case {
    std::string name;
    std::vector<BatterySample> samples;
    BatteryDrawHistory expected;
  };
  // Worked example for the partial interval case: recent is the whole 1000 s at 10 W plus 800 s of
  // the older 4 W row, (10000 + 3200) / 1800 ≈ 7.33 W, while usual is (10000 + 4000) / 2000 = 7 W.
  const std::vector<Case> cases{
      {"no samples", {}, BatteryDrawHistory::empty},
      {"three runs of 900 s fill the half hour with two",
       {sampleAt(at - 1800, onBattery(80, 10), 900),
        sampleAt(at - 900, onBattery(79, 10), 900),
        sampleAt(at, onBattery(78, 10), 900)},
       {10.0, 1800, 10.0, 2700}},
      {"the half hour takes part of the last interval it reaches",
       {sampleAt(at - 1000, onBattery(80, 4), 1000),
        sampleAt(at, onBattery(79, 10), 1000)},
       {(1000 * 10.0 + 800 * 4.0) / 1800, 1800, 7.0, 2000}},
      {"newest off battery leaves no recent draw",
       {sampleAt(at - 60, onBattery(80, 12)), sampleAt(at, pluggedIn(80))},
       {std::nullopt, 0, 12.0, 60}},
      {"a charge of more than half a point ends the recent run",
       // Newest first: 50, 50.2 (kept), 49 (charged since: counted as usual only), then 52.
       {sampleAt(at - 180, onBattery(52, 20)),
        sampleAt(at - 120, onBattery(49, 20)),
        sampleAt(at - 60, onBattery(50.2, 5)),
        sampleAt(at, onBattery(50, 5))},
       {5.0, 120, 12.5, 240}},
      {"rows without draw or interval add nothing",
       {sampleAt(at - 120, onBattery(60, 0), 60),
        sampleAt(at - 60, onBattery(60, 9), 0),
        sampleAt(at, onBattery(60, -3), 60)},
       BatteryDrawHistory::empty},
      {"only the last 14 days count",
       {sampleAt(at - fourteenDays, onBattery(90, 100)),
        sampleAt(at - fourteenDays + 1, onBattery(90, 6)),
        sampleAt(at - 60, pluggedIn(90)),
        sampleAt(at + 60, onBattery(80, 100))},
       {std::nullopt, 0, 6.0, 60}},
  };
  // A version 9 schema, so every column the fixtures can write exists.
  battery_fixtures::BatteryDatabase database(9);
  for (const Case& testCase : cases) {
    EXPECT_EQ(historyOf(database, testCase.samples), testCase.expected) << testCase.name;
  }
}

// At version 7 the system reading is never stored, so all three discharge values count: 26 / 3 W
// over 180 s. At version 8 the zero-reading row drops out, leaving (6 + 12) / 2 = 9 W over 120 s.
TEST(BatteryDrawHistoryTest, SystemPowerFromVersionEightDischargeBefore) {
  const std::vector<BatterySample> samples{
      // No system reading: the discharge is the draw.
      sampleAt(at - 120, onBattery(80, 6)),
      // A recorded system draw of 0 makes the row unusable; no fallback.
      sampleAt(at - 60, onBattery(80, 10)).withSystemPower(0.0),
      sampleAt(at, onBattery(80, 10)).withSystemPower(12.0),
  };
  battery_fixtures::BatteryDatabase version7(7);
  battery_fixtures::BatteryDatabase version8(8);
  EXPECT_EQ(historyOf(version7, samples), (BatteryDrawHistory{(6.0 + 10 + 10) / 3, 180, (6.0 + 10 + 10) / 3, 180}));
  EXPECT_EQ(historyOf(version8, samples), (BatteryDrawHistory{9.0, 120, 9.0, 120}));
}

TEST(BatteryDrawHistoryTest, JsonLeavesOutAbsentAverages) {
  // Missing averages leave out their watt keys, while both second counts are always written as
  // doubles, even when zero.
  EXPECT_EQ(JsonForm::Json(BatteryDrawHistory::empty).dump(), R"({"recentSeconds":0.0,"usualSeconds":0.0})");
  EXPECT_EQ(JsonForm::Json(BatteryDrawHistory{7.5, 1800, 9.25, 3600}).dump(),
            R"({"recentWatts":7.5,"recentSeconds":1800.0,"usualWatts":9.25,"usualSeconds":3600.0})");
}

}  // namespace battery_draw_history_test
