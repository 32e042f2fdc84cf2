// Whether the whole history recorded a battery charge or a power figure,
// from the minute rows and the rolled-up tiers of real database files.

#include "core/reader/RecordedPower.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/TempDir.h"

namespace recorded_power_test {

using reader_fixtures::createDatabase;
using reader_fixtures::insertSample;
using reader_fixtures::insertTierRow;
using testing_support::TempDir;

// Fixed timestamps for the minute row and the start of every tier row, shared by all cases.
constexpr int64_t kMinute = 1'700'000'040;
constexpr int64_t kHour = 1'699'995'600;

// A minute on mains without a battery or any energy.
void quietMinute(Connection& connection) {
  insertSample(connection, kMinute, 60);
  // The fixture's minute row carries energy otherwise, so zeroing quiet_energy_j is what leaves
  // the power flag false in the "a minute without a battery or energy" case.
  connection.execute("UPDATE sample SET quiet_energy_j = 0");
}

// An hour or a day without a battery or any energy.
void quietTierRow(Connection& connection, const std::string& tier) {
  insertTierRow(connection, tier, kHour, kHour + 3600, 60, 3600);
  // The tier name picks the table, so "hourly" updates sample_hourly; a tier row left untouched
  // counts as energy, as the "a day with energy" case shows.
  connection.execute("UPDATE sample_" + tier + " SET total_energy_j = 0");
}

TEST(RecordedPowerTest, EveryTierSpeaksForTheHistory) {
  struct Case {
    const char* name;
    int64_t version;
    std::function<void(Connection&)> fill;
    // The three flags as the cases read them: any reading at all, a recorded charge, a recorded
    // power or energy figure.
    RecordedPower recorded;
  };
  const std::vector<Case> cases{
      {"no readings", 9, [](Connection&) {}, {false, false, false}},
      {"a minute without a battery or energy", 9, quietMinute, {true, false, false}},
      {"a minute on battery", 9,
       [](Connection& c) {
         quietMinute(c);
         c.execute("UPDATE sample SET on_battery = 1, battery_pct = 80, charging = 0, discharge_w = 9");
       },
       {true, true, true}},
      {"a minute with the machine's power", 9,
       [](Connection& c) {
         quietMinute(c);
         c.execute("UPDATE sample SET system_power_w = 14");
       },
       {true, false, true}},
      {"a minute with processes' energy", 9,
       [](Connection& c) {
         quietMinute(c);
         // Processes' energy alone, with the minute's own energy zeroed, is enough to set the
         // power flag.
         c.execute("UPDATE sample SET quiet_groups_energy_j = 0.5");
       },
       {true, false, true}},
      {"an hour without either", 9, [](Connection& c) { quietTierRow(c, "hourly"); }, {true, false, false}},
      {"an hour with a charge", 9,
       [](Connection& c) {
         quietTierRow(c, "hourly");
         c.execute("UPDATE sample_hourly SET battery_pct_first = 90, battery_pct_last = 85");
       },
       {true, true, false}},
      {"a day with energy", 9, [](Connection& c) { insertTierRow(c, "daily", kHour, kHour + 86400, 60, 3600); },
       {true, false, true}},
      {"a day on battery's drain", 9,
       [](Connection& c) {
         quietTierRow(c, "daily");
         // A power time and energy on a daily row count as power even with no charge recorded.
         c.execute("UPDATE sample_daily SET system_power_s = 600, system_energy_j = 6000");
       },
       {true, false, true}},
      {"an earlier schema's minute on battery", 5,
       [](Connection& c) {
         // The schema-5 database is filled inline with the same columns rather than through
         // quietMinute.
         insertSample(c, kMinute, 60);
         c.execute("UPDATE sample SET quiet_energy_j = 0, on_battery = 1, battery_pct = 80, charging = 0, "
                   "discharge_w = 9");
       },
       {true, true, true}},
  };
  for (const Case& c : cases) {
    // A fresh folder and database per case keeps rows from one case out of the next, and the
    // reader opens only after the fill is done.
    TempDir folder;
    const auto path = folder / "quillmere.sqlite";
    c.fill(*createDatabase(path, c.version));
    StoreReader reader(path.string());
    EXPECT_EQ(recordedPower(reader), c.recorded) << c.name;
  }
}

}  // namespace recorded_power_test
