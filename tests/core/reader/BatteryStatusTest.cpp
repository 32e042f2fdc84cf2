/*
 * Checks StoreReader::batteryStatus against samples written through the battery fixtures, along
 * with its result on an old schema and at the ends of the 64-bit range, its failure once closed,
 * and its JSON form. The status is compared whole; going by the JSON keys, its members are whether
 * there is a battery, whether it is on battery, and the start and end of the latest run.
 */
#include "core/reader/BatteryStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "tests/core/reader/BatteryFixtures.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/TempDir.h"

namespace battery_status_test {

using battery_fixtures::BatteryReading;
using battery_fixtures::BatterySample;
using battery_fixtures::sampleAt;
using testing_support::TempDir;

// The fixed query time; every row's ts is an offset from it.
constexpr int64_t at = 1700000000;

// One sample row: ts, and its battery reading when it has one.
struct Row {
  int64_t ts = 0;
  std::optional<BatteryReading> battery;
};

BatteryReading onBattery(double percent) { return {true, percent, 8}; }
BatteryReading pluggedIn(double percent) { return {false, percent, 0}; }

// reset clears the previous case's rows before writing, so each case sees only its own samples,
// each a 60 s interval by sampleAt's default.
BatteryStatus statusOf(battery_fixtures::BatteryDatabase& database, const std::vector<Row>& rows) {
  std::vector<BatterySample> samples;
  for (const Row& row : rows) {
    samples.push_back(sampleAt(row.ts, row.battery));
  }
  database.reset(samples);
  return database.reader().batteryStatus(at);
}

// The window is (at − batteryStatusLookbackSeconds, at]. A run is the newest unbroken stretch on
// battery: a plugged-in sample ends it. A step that rises by a whole point (79 → 80) splits it,
// but a rise of half a point does not. Small rises that add up across steps never split it.
TEST(BatteryStatusTest, RunsFromRecordedSamples) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
    BatteryStatus expected;
  };
  // A newest sample with no reading means no battery, even right after a run. Plugged-in samples
  // after a run keep that run but report off battery.
  const std::vector<Case> cases{
      {"empty lookback", {}, BatteryStatus::noBattery},
      {"samples only outside the lookback",
       {{at - StoreReader::batteryStatusLookbackSeconds, onBattery(50)}, {at + 1, onBattery(49)}},
       BatteryStatus::noBattery},
      {"newest without a percentage",
       {{at - 120, onBattery(60)}, {at - 60, onBattery(59)}, {at, std::nullopt}},
       {false, false, std::nullopt, std::nullopt}},
      {"plugged in after a run",
       {{at - 300, pluggedIn(40)},
        {at - 240, onBattery(70)},
        {at - 180, onBattery(69)},
        {at - 120, pluggedIn(69)},
        {at - 60, pluggedIn(75)}},
       {true, false, at - 240, at - 180}},
      {"plugged in throughout", {{at - 60, pluggedIn(90)}, {at, pluggedIn(91)}}, {true, false, std::nullopt, std::nullopt}},
      {"a charge of one point splits the run",
       {{at - 180, onBattery(79)}, {at - 120, onBattery(80)}, {at - 60, onBattery(79.8)}},
       {true, true, at - 120, at - 60}},
      {"half a point keeps the run going",
       {{at - 180, onBattery(79.5)}, {at - 120, onBattery(80)}, {at - 60, onBattery(79.8)}},
       {true, true, at - 180, at - 60}},
      {"charges add up only step by step",
       // 80.4 at the end of the run, 79.6 at its start: no single step rose by more than half a point.
       {{at - 180, onBattery(79.6)}, {at - 120, onBattery(80)}, {at - 60, onBattery(80.4)}},
       {true, true, at - 180, at - 60}},
      {"a sample off battery ends the run",
       {{at - 180, onBattery(90)}, {at - 120, pluggedIn(85)}, {at - 60, onBattery(84)}, {at, onBattery(83)}},
       {true, true, at - 60, at}},
      {"a single sample on battery", {{at - 60, pluggedIn(50)}, {at, onBattery(50)}}, {true, true, at, at}},
      {"the lookback start is exclusive and `at` inclusive",
       {{at - StoreReader::batteryStatusLookbackSeconds, onBattery(90)},
        {at - StoreReader::batteryStatusLookbackSeconds + 1, onBattery(89)},
        {at, onBattery(40)}},
       {true, true, at - StoreReader::batteryStatusLookbackSeconds + 1, at}},
  };
  // Schema version 9 is built once; statusOf refills it for each case.
  battery_fixtures::BatteryDatabase database(9);
  for (const Case& testCase : cases) {
    EXPECT_EQ(statusOf(database, testCase.rows), testCase.expected) << testCase.name;
  }
}

// Version 1 still yields a two-sample run ending at `at`.
TEST(BatteryStatusTest, ReadsOlderSchemaVersionsAndExtremeTimes) {
  battery_fixtures::BatteryDatabase database(1);
  database.reset({sampleAt(at - 60, onBattery(70)), sampleAt(at, onBattery(69))});
  EXPECT_EQ(database.reader().batteryStatus(at), (BatteryStatus{true, true, at - 60, at}));
  // A lookback that would leave the 64-bit range stops at its end.
  EXPECT_EQ(database.reader().batteryStatus(INT64_MIN + 5), BatteryStatus::noBattery);
  // At INT64_MAX the window holds neither sample, and the expectation is noBattery rather than a
  // throw.
  EXPECT_EQ(database.reader().batteryStatus(INT64_MAX), BatteryStatus::noBattery);
}

TEST(BatteryStatusTest, ClosedReaderFails) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  reader_fixtures::createDatabase(path, 9);
  StoreReader reader(path.string());
  reader.close();
  // True only when the call throws a StoreError of kind Closed. A call that returns gives false,
  // and other exception types escape to gtest and fail the test.
  const auto failsClosed = [](auto&& question) {
    try {
      question();
    } catch (const StoreError& error) {
      return error.is<StoreError::Closed>();
    }
    return false;
  };
  EXPECT_TRUE(failsClosed([&] { reader.batteryStatus(at); }));
  EXPECT_TRUE(failsClosed([&] { reader.batteryDrawHistory(at); }));
  EXPECT_TRUE(failsClosed([&] { reader.batteryUsage(0, at); }));
}

TEST(BatteryStatusTest, JsonLeavesOutAnAbsentRun) {
  // The run's start and end keys appear only when the run is present.
  EXPECT_EQ(JsonForm::Json(BatteryStatus::noBattery).dump(), R"({"hasBattery":false,"isOnBattery":false})");
  EXPECT_EQ(JsonForm::Json(BatteryStatus{true, true, 100, 200}).dump(),
            R"({"hasBattery":true,"isOnBattery":true,"latestRunStart":100,"latestRunEnd":200})");
}

}  // namespace battery_status_test
