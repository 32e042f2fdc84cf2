/*
 * Finds out, in one SELECT of three EXISTS tests, whether the history holds any reading, any
 * battery charge and any power figure. The query is built to suit the stored schema version.
 * Before version 8 only the minute sample table is asked. From version 8 on, each test also ORs in
 * the same kind of question for sample_hourly and sample_daily, using their own column names.
 */
#include "core/reader/RecordedPower.h"

#include <string>

#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

namespace {

// The first version that keeps the system's power and the tiers' columns read below.
constexpr int64_t systemPowerVersion = 8;

std::string recordedPowerQuery(bool withSystemPower) {
  if (!withSystemPower) {
    return "SELECT EXISTS (SELECT 1 FROM sample),\n"
           "       EXISTS (SELECT 1 FROM sample WHERE battery_pct IS NOT NULL),\n"
           "       EXISTS (SELECT 1 FROM sample WHERE discharge_w IS NOT NULL OR quiet_energy_j > 0)";
  }
  std::string readings = "EXISTS (SELECT 1 FROM sample)";
  std::string battery = "EXISTS (SELECT 1 FROM sample WHERE battery_pct IS NOT NULL)";
  std::string power =
      "EXISTS (SELECT 1 FROM sample WHERE system_power_w IS NOT NULL OR discharge_w IS NOT NULL"
      " OR quiet_energy_j > 0 OR quiet_groups_energy_j > 0 OR quiet_system_energy_j > 0)";
  // The battery test, for example, gains "OR EXISTS (SELECT 1 FROM sample_hourly WHERE
  // battery_pct_first IS NOT NULL)" and the same test for sample_daily.
  for (const char* tier : {"sample_hourly", "sample_daily"}) {
    const std::string table(tier);
    readings += " OR EXISTS (SELECT 1 FROM " + table + ")";
    battery += " OR EXISTS (SELECT 1 FROM " + table + " WHERE battery_pct_first IS NOT NULL)";
    power += " OR EXISTS (SELECT 1 FROM " + table +
             " WHERE total_energy_j > 0 OR system_power_s > 0 OR discharge_w IS NOT NULL)";
  }
  return "SELECT " + readings + ",\n       " + battery + ",\n       " + power;
}

}  // namespace

RecordedPower recordedPower(StoreReader& reader) {
  return reader.readTransaction([](Connection& connection) {
    // A database with no stored version counts as version 0 and so gets the minute-only query.
    const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
    Statement statement = connection.prepare(recordedPowerQuery(version >= systemPowerVersion));
    // A SELECT of EXISTS expressions without FROM always yields exactly one row, so a single step
    // reaches it.
    statement.step();
    RecordedPower recorded;
    recorded.hasReadings = statement.int64(0) != 0;
    recorded.battery = statement.int64(1) != 0;
    recorded.power = statement.int64(2) != 0;
    return recorded;
  });
}
