/*
 * Builds SQLite fixtures for the battery reader tests. BatterySample holds one sample row, and its
 * with* methods return edited copies so that they can be chained. The insert helpers write rows
 * through prepared statements. BatteryDatabase owns a writer connection and a StoreReader on the
 * same file. Its schema version decides which columns insertSample fills and which tables clear
 * empties, so the same samples can be read differently at versions 7 and 8.
 */
#include "tests/core/reader/BatteryFixtures.h"

#include "core/storage/Statement.h"
#include "tests/core/reader/ReaderFixtures.h"

namespace battery_fixtures {

namespace battery_fixtures_file {

// Absent values become SQL NULL, not 0, so the reader can tell a missing reading from a zero one.
void bindOptional(Statement& statement, const std::optional<double>& value, int index) {
  if (value) {
    statement.bindDouble(*value, index);
  } else {
    statement.bindNull(index);
  }
}

}  // namespace battery_fixtures_file

// Each with* setter copies *this and changes one field (or two for the totals), leaving the
// original sample as it was.
BatterySample BatterySample::withAsleep(double seconds) const {
  BatterySample copy = *this;
  copy.asleepSeconds = seconds;
  return copy;
}

BatterySample BatterySample::withSystemPower(double watts) const {
  BatterySample copy = *this;
  copy.systemPowerWatts = watts;
  return copy;
}

BatterySample BatterySample::withQuietEnergy(double joules) const {
  BatterySample copy = *this;
  copy.quietEnergyJoules = joules;
  return copy;
}

BatterySample BatterySample::withAppTotals(double quietJoules, std::optional<double> quietGpuJoules) const {
  BatterySample copy = *this;
  copy.quietGroupsEnergyJoules = quietJoules;
  copy.quietGroupsGpuEnergyJoules = quietGpuJoules;
  return copy;
}

BatterySample BatterySample::withSystemTotals(double quietJoules, std::optional<double> quietGpuJoules) const {
  BatterySample copy = *this;
  copy.quietSystemEnergyJoules = quietJoules;
  copy.quietSystemGpuEnergyJoules = quietGpuJoules;
  return copy;
}

// Only the time, interval and battery reading are set; every other field keeps the default from
// the BatterySample declaration.
BatterySample sampleAt(int64_t ts, std::optional<BatteryReading> battery, double intervalSeconds) {
  BatterySample sample;
  sample.ts = ts;
  sample.intervalSeconds = intervalSeconds;
  sample.battery = battery;
  return sample;
}

// The base row is inserted first, and each later UPDATE finds it by ts. Two samples with the same
// ts in one reset would therefore overwrite each other's columns.
void insertSample(Connection& connection, int64_t version, const BatterySample& sample) {
  reader_fixtures::insertSample(connection, sample.ts, sample.intervalSeconds);
  {
    Statement update = connection.prepare(
        "UPDATE sample SET on_battery = ?2, battery_pct = ?3, charging = ?4, discharge_w = ?5, quiet_energy_j = ?6 "
        "WHERE ts = ?1");
    update.bindInt64(sample.ts, 1);
    if (sample.battery) {
      update.bindBool(sample.battery->onBattery, 2);
      update.bindDouble(sample.battery->percent, 3);
      // The charging flag is simply the opposite of onBattery, so a plugged-in reading always
      // counts as charging.
      update.bindBool(!sample.battery->onBattery, 4);
      update.bindDouble(sample.battery->dischargeWatts, 5);
    } else {
      // With no reading, all four battery columns are set to NULL, but quiet energy is still
      // written below.
      for (int index = 2; index <= 5; ++index) {
        update.bindNull(index);
      }
    }
    update.bindDouble(sample.quietEnergyJoules, 6);
    update.step();
  }
  // The group totals are written only from version 3 and only when set. The group count and CPU
  // seconds are fixed at 3 and 1.0.
  if (version >= 3 && sample.quietGroupsEnergyJoules) {
    Statement update = connection.prepare(
        "UPDATE sample SET quiet_groups = 3, quiet_groups_cpu_s = 1.0, quiet_groups_energy_j = ?2, "
        "quiet_groups_gpu_energy_j = ?3 WHERE ts = ?1");
    update.bindInt64(sample.ts, 1);
    update.bindDouble(*sample.quietGroupsEnergyJoules, 2);
    battery_fixtures_file::bindOptional(update, sample.quietGroupsGpuEnergyJoules, 3);
    update.step();
  }
  // Asleep seconds are written only from version 4 and only when the sample sets them.
  if (version >= 4 && sample.asleepSeconds) {
    Statement update = connection.prepare("UPDATE sample SET asleep_s = ?2 WHERE ts = ?1");
    update.bindInt64(sample.ts, 1);
    update.bindDouble(*sample.asleepSeconds, 2);
    update.step();
  }
  // From version 8, system_power_w is written for every sample, as NULL when unset; below version
  // 8 it is never touched. This is what makes the version 7 and version 8 histories in the test
  // differ.
  if (version >= 8) {
    Statement update = connection.prepare("UPDATE sample SET system_power_w = ?2 WHERE ts = ?1");
    update.bindInt64(sample.ts, 1);
    battery_fixtures_file::bindOptional(update, sample.systemPowerWatts, 2);
    update.step();
    // The system totals are nested under the version 8 check, so they are never written at lower
    // versions even when set.
    if (sample.quietSystemEnergyJoules) {
      Statement system = connection.prepare(
          "UPDATE sample SET quiet_system_groups = 2, quiet_system_cpu_s = 1.0, quiet_system_energy_j = ?2, "
          "quiet_system_gpu_energy_j = ?3 WHERE ts = ?1");
      system.bindInt64(sample.ts, 1);
      system.bindDouble(*sample.quietSystemEnergyJoules, 2);
      battery_fixtures_file::bindOptional(system, sample.quietSystemGpuEnergyJoules, 3);
      system.step();
    }
  }
}

void insertGroup(Connection& connection, int64_t id, const std::string& name,
                 const std::optional<std::string>& bundleID, const std::optional<std::string>& owner) {
  // The owner decides which statement is prepared. Without an owner there are only three
  // placeholders, so parameter 4 is never bound.
  Statement statement = connection.prepare(
      owner ? "INSERT INTO process_group (id, name, bundle_id, owner) VALUES (?1, ?2, ?3, ?4)"
            : "INSERT INTO process_group (id, name, bundle_id) VALUES (?1, ?2, ?3)");
  statement.bindInt64(id, 1);
  statement.bindText(name, 2);
  if (bundleID) {
    statement.bindText(*bundleID, 3);
  } else {
    statement.bindNull(3);
  }
  if (owner) {
    statement.bindText(*owner, 4);
  }
  statement.step();
}

void insertName(Connection& connection, int64_t id, const std::string& name) {
  Statement statement = connection.prepare("INSERT INTO process_name (id, name) VALUES (?1, ?2)");
  statement.bindInt64(id, 1);
  statement.bindText(name, 2);
  statement.step();
}

void insertGroupUsage(Connection& connection, int64_t ts, int64_t groupID, double energyJoules,
                      std::optional<double> gpuEnergyJoules) {
  // CPU seconds, GPU seconds and disk and task counts are fixed, so only the energy values vary
  // between test rows.
  Statement statement = connection.prepare(
      "INSERT INTO group_usage (ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, "
      "tasks_started) VALUES (?1, ?2, 1.0, ?3, NULL, ?4, 0, 0)");
  statement.bindInt64(ts, 1);
  statement.bindInt64(groupID, 2);
  statement.bindDouble(energyJoules, 3);
  battery_fixtures_file::bindOptional(statement, gpuEnergyJoules, 4);
  statement.step();
}

void insertProcessUsage(Connection& connection, int64_t ts, int64_t pid, int64_t nameID,
                        std::optional<int64_t> groupID, double energyJoules) {
  // Only the statement with a group_id column has a fifth parameter, and it is bound only when
  // groupID is set.
  Statement statement = connection.prepare(
      groupID ? "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, "
                "group_id) VALUES (?1, ?2, ?3, 1.0, ?4, 0, 0, ?5)"
              : "INSERT INTO process_usage (ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes) "
                "VALUES (?1, ?2, ?3, 1.0, ?4, 0, 0)");
  statement.bindInt64(ts, 1);
  statement.bindInt64(pid, 2);
  statement.bindInt64(nameID, 3);
  statement.bindDouble(energyJoules, 4);
  if (groupID) {
    statement.bindInt64(*groupID, 5);
  }
  statement.step();
}

// The writer creates the file at the given schema version, and the reader opens the same path.
BatteryDatabase::BatteryDatabase(int64_t version)
    : version_(version),
      writer_(reader_fixtures::createDatabase(folder_ / "quillmere.sqlite", version)),
      reader_(std::make_unique<StoreReader>((folder_ / "quillmere.sqlite").string())) {}

void BatteryDatabase::clear() {
  // group_usage is cleared only from version 3 and process_group only from version 2, matching the
  // versions at which the fixtures write them.
  if (version_ >= 3) {
    writer_->execute("DELETE FROM group_usage");
  }
  writer_->execute("DELETE FROM process_usage; DELETE FROM sample; DELETE FROM process_name");
  if (version_ >= 2) {
    writer_->execute("DELETE FROM process_group");
  }
}

// The old rows are removed first, so the table holds exactly the given samples, each inserted at
// this database's version.
void BatteryDatabase::reset(const std::vector<BatterySample>& samples) {
  clear();
  for (const BatterySample& sample : samples) {
    insertSample(*writer_, version_, sample);
  }
}

}  // namespace battery_fixtures
