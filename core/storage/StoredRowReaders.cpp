/*
 * Reads the minute tier and the lookup tables of a collector database at whatever schema version
 * the database is at. Each reader first reads user_version. It then builds its SELECT with
 * columnsFrom, which puts literal NULLs in place of columns the version lacks, so the column
 * indexes in the row mapping stay the same for every version. Walkers bind the (since, until]
 * bounds through walk and map each statement row into a row struct for the caller's closure.
 * Loaders fill maps keyed by id or UDID, or return them empty when the version predates the table.
 */
#include "core/storage/StoredRowReaders.h"

#include "base/UnicodeText.h"
#include "core/storage/Statement.h"

namespace StoredRowReaders {

namespace {

// The version gates compare against 0 when the pragma gave no row.
int64_t versionOrZero(Connection& connection) { return storedSchemaVersion(connection).value_or(0); }

// A stored flag: NULL is none, any other value is true unless it is 0.
std::optional<bool> optionalFlag(const Statement& row, int column) {
  // Unlike diagnosticReportsChecked below, this reads any non-zero value as true.
  if (row.isNull(column)) {
    return std::nullopt;
  }
  return row.int64(column) != 0;
}

// The count and sums of unlisted groups from five columns starting at
// `first`; none when the count column is NULL.
std::optional<QuietGroups> quietGroupsAt(const Statement& row, int first) {
  // The count column decides whether all five are present. The GPU sums may still be NULL on their
  // own.
  if (row.isNull(first)) {
    return std::nullopt;
  }
  QuietGroups quiet;
  quiet.count = row.int64(first);
  quiet.cpuSeconds = row.real(first + 1);
  quiet.energyJoules = row.real(first + 2);
  quiet.gpuSeconds = row.optionalReal(first + 3);
  quiet.gpuEnergyJoules = row.optionalReal(first + 4);
  return quiet;
}

// A negative stored count becomes 0 rather than wrapping to a huge unsigned value.
uint64_t nonNegative(int64_t value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

// Integer byte counts read as double, keeping NULL as none, for columns newer versions added.
std::optional<double> optionalIntegerAsDouble(const Statement& row, int column) {
  if (row.isNull(column)) {
    return std::nullopt;
  }
  return static_cast<double>(row.int64(column));
}

// Prepares a span query, binds its bounds and hands every row to `mapRow`.
template <typename MapRow>
void walk(Connection& connection, const std::string& sql, int64_t since, int64_t until, MapRow&& mapRow) {
  // Both bounds are bound by position, so every query passed in must use ?1 for since and ?2 for
  // until.
  Statement statement = connection.prepare(sql);
  statement.bindInt64(since, 1);
  statement.bindInt64(until, 2);
  while (statement.step()) {
    mapRow(statement);
  }
}

}  // namespace

// user_version holds the schema version number.
std::optional<int64_t> storedSchemaVersion(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA user_version");
  if (!statement.step()) {
    return std::nullopt;
  }
  return statement.int64(0);
}

// For example, columnsFrom(4, 5, "x") gives "NULL" and columnsFrom(5, 5, "x") gives "x". An
// `absent` text must list as many constants as `columns` has, or later indexes shift.
std::string columnsFrom(int64_t version, int64_t firstVersion, std::string_view columns, std::string_view absent) {
  return std::string(version >= firstVersion ? columns : absent);
}

std::unordered_map<int64_t, std::string> loadProcessNames(Connection& connection) {
  std::unordered_map<int64_t, std::string> names;
  Statement statement = connection.prepare("SELECT id, name FROM process_name");
  while (statement.step()) {
    // A repeated id keeps the last row read.
    names.insert_or_assign(statement.int64(0), statement.text(1));
  }
  return names;
}

std::unordered_map<int64_t, ProcessGroup> loadProcessGroups(Connection& connection) {
  const int64_t version = versionOrZero(connection);
  std::unordered_map<int64_t, ProcessGroup> groups;
  // Before version 2 there is no process_group table, so the map is empty.
  if (version < 2) {
    return groups;
  }
  std::string sql;
  // From version 9 on, the device is joined in. Older versions pad the four device columns with
  // NULLs, so their groups get no device.
  if (version >= 9) {
    sql =
        "SELECT g.id, g.name, g.bundle_id, g.owner, g.device_id, d.name, d.model, d.runtime\n"
        "FROM process_group AS g LEFT JOIN simulator_device AS d ON d.udid = g.device_id";
  } else {
    // Before version 8 the owner column is NULL, so every group is the user's.
    sql = "SELECT id, name, bundle_id, " + columnsFrom(version, 8, "owner") +
          ", NULL, NULL, NULL, NULL FROM process_group";
  }
  Statement statement = connection.prepare(sql);
  while (statement.step()) {
    std::optional<SimulatorDevice> device;
    if (!statement.isNull(4)) {
      // The UDID is upper-cased so that it matches the keys of loadSimulatorDevices; the other
      // device fields may be NULL.
      device = SimulatorDevice(UnicodeText::upperCased(statement.text(4)), statement.optionalText(5),
                               statement.optionalText(6), statement.optionalText(7));
    }
    // NULL and texts of no known owner are the user's.
    GroupOwner owner = GroupOwner::user;
    if (!statement.isNull(3)) {
      owner = parseGroupOwner(statement.text(3)).value_or(GroupOwner::user);
    }
    // Builds the ProcessGroup from the name, the bundle id, the owner and the device and stores it
    // under the group id.
    groups.insert_or_assign(statement.int64(0), ProcessGroup(statement.text(1), statement.optionalText(2), owner,
                                                             std::move(device)));
  }
  return groups;
}

std::unordered_map<std::string, SimulatorDevice> loadSimulatorDevices(Connection& connection) {
  std::unordered_map<std::string, SimulatorDevice> devices;
  // The simulator_device table starts at version 9.
  if (versionOrZero(connection) < 9) {
    return devices;
  }
  Statement statement = connection.prepare("SELECT udid, name, model, runtime FROM simulator_device");
  while (statement.step()) {
    // Upper-casing makes UDIDs that differ only in case share a key; the later row wins.
    std::string udid = UnicodeText::upperCased(statement.text(0));
    SimulatorDevice device(udid, statement.optionalText(1), statement.optionalText(2), statement.optionalText(3));
    devices.insert_or_assign(std::move(udid), std::move(device));
  }
  return devices;
}

std::unordered_set<int64_t> loadNonUserGroupIDs(Connection& connection) {
  std::unordered_set<int64_t> ids;
  // Before version 8 no group has an owner, so every group counts as the user's.
  if (versionOrZero(connection) < 8) {
    return ids;
  }
  // User groups are stored with a NULL owner, so this selects only the system and other-user
  // groups.
  Statement statement = connection.prepare("SELECT id FROM process_group WHERE owner IS NOT NULL");
  while (statement.step()) {
    ids.insert(statement.int64(0));
  }
  return ids;
}

void forEachSampleRow(Connection& connection, int64_t since, int64_t until,
                      const std::function<void(const SampleRow&)>& body) {
  // The version is read once per call and decides the select list below.
  const int64_t version = versionOrZero(connection);
  const std::string sql =
      "SELECT ts, interval_s, cpu_pct, on_battery, battery_pct, discharge_w,\n"
      "       mem_pressure_level, swap_used_bytes, quiet_cpu_s, quiet_energy_j, " +
      columnsFrom(version, 3,
                  "quiet_groups, quiet_groups_cpu_s, quiet_groups_energy_j, quiet_groups_gpu_s, "
                  "quiet_groups_gpu_energy_j",
                  "NULL, NULL, NULL, NULL, NULL") +
      ", " + columnsFrom(version, 4, "asleep_s, display_on, user_idle_s", "NULL, NULL, NULL") +
      ",\n       mem_used_bytes, thermal_state, " + columnsFrom(version, 5, "diagnostic_reports_checked") + ", " +
      columnsFrom(version, 8,
                  "quiet_system_groups, quiet_system_cpu_s, quiet_system_energy_j, quiet_system_gpu_s, "
                  "quiet_system_gpu_energy_j, system_power_w, gpu_utilization_pct",
                  "NULL, NULL, NULL, NULL, NULL, NULL, NULL") +
      "\nFROM sample WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  // Indexes by column: 10–14 are the quiet groups, 15–17 sleep and display, 18–20 memory, thermal
  // state and the report flag, 21–25 the quiet system groups, 26–27 power and GPU. The NULL
  // padding keeps these fixed for older versions.
  walk(connection, sql, since, until, [&](const Statement& row) {
    SampleRow sample;
    sample.timestamp = row.int64(0);
    sample.intervalSeconds = row.real(1);
    sample.cpuPercent = row.real(2);
    sample.onBattery = optionalFlag(row, 3);
    sample.batteryPercent = row.optionalReal(4);
    sample.dischargeWatts = row.optionalReal(5);
    sample.memoryPressureLevel = row.int64(6);
    // A negative stored byte count becomes 0.
    sample.swapUsedBytes = nonNegative(row.int64(7));
    sample.quietCpuSeconds = row.real(8);
    sample.quietEnergyJoules = row.real(9);
    sample.quietGroups = quietGroupsAt(row, 10);
    sample.asleepSeconds = row.optionalReal(15);
    sample.displayOn = optionalFlag(row, 16);
    sample.userIdleSeconds = row.optionalReal(17);
    sample.memUsedBytes = nonNegative(row.int64(18));
    sample.thermalState = row.int64(19);
    // Only a stored 1 counts as checked. NULL, which is what versions before 5 give, and any other
    // value count as not checked.
    sample.diagnosticReportsChecked = !row.isNull(20) && row.int64(20) == 1;
    sample.quietSystem = quietGroupsAt(row, 21);
    sample.systemPowerWatts = row.optionalReal(26);
    sample.gpuUtilizationPercent = row.optionalReal(27);
    body(sample);
  });
}

void forEachProcessUsageRow(Connection& connection, int64_t since, int64_t until,
                            const std::function<void(const ProcessUsageRow&)>& body) {
  const int64_t version = versionOrZero(connection);
  // group_id is NULL before version 2, so groupID is none there.
  const std::string sql = "SELECT ts, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes, pid, " +
                          columnsFrom(version, 2, "group_id") +
                          "\nFROM process_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  walk(connection, sql, since, until, [&](const Statement& row) {
    ProcessUsageRow usage;
    usage.timestamp = row.int64(0);
    usage.nameID = row.int64(1);
    usage.groupID = row.optionalInt64(7);
    // Keeps the low 32 bits.
    usage.pid = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(row.int64(6))));
    usage.cpuSeconds = row.real(2);
    usage.energyJoules = row.real(3);
    // Integer byte counts are widened to double for summing.
    usage.footprintBytes = static_cast<double>(row.int64(4));
    usage.diskWrittenBytes = static_cast<double>(row.int64(5));
    body(usage);
  });
}

void forEachGroupUsageRow(Connection& connection, int64_t since, int64_t until,
                          const std::function<void(const GroupUsageRow&)>& body) {
  const int64_t version = versionOrZero(connection);
  // group_usage starts at version 3, so older databases yield no rows and the closure is never
  // called.
  if (version < 3) {
    return;
  }
  const std::string sql =
      "SELECT ts, group_id, cpu_s, energy_j, gpu_s, gpu_energy_j, disk_written_bytes, tasks_started, " +
      columnsFrom(version, 7, "footprint_bytes") + "\nFROM group_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  walk(connection, sql, since, until, [&](const Statement& row) {
    GroupUsageRow usage;
    usage.timestamp = row.int64(0);
    usage.groupID = row.int64(1);
    usage.cpuSeconds = row.real(2);
    usage.energyJoules = row.real(3);
    usage.gpuSeconds = row.optionalReal(4);
    usage.gpuEnergyJoules = row.optionalReal(5);
    usage.diskWrittenBytes = static_cast<double>(row.int64(6));
    usage.tasksStarted = static_cast<double>(row.int64(7));
    usage.footprintBytes = optionalIntegerAsDouble(row, 8);
    body(usage);
  });
}

void forEachProcessEnergyRow(Connection& connection, int64_t since, int64_t until,
                             const std::function<void(const ProcessUsageRow&)>& body) {
  const int64_t version = versionOrZero(connection);
  // Only four columns are read, with group_id as NULL before version 2. Every other field keeps
  // its default.
  const std::string sql = "SELECT ts, name_id, energy_j, " + columnsFrom(version, 2, "group_id") +
                          "\nFROM process_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  walk(connection, sql, since, until, [&](const Statement& row) {
    ProcessUsageRow usage;
    usage.timestamp = row.int64(0);
    usage.nameID = row.int64(1);
    usage.energyJoules = row.real(2);
    usage.groupID = row.optionalInt64(3);
    body(usage);
  });
}

void forEachGroupEnergyRow(Connection& connection, int64_t since, int64_t until,
                           const std::function<void(const GroupUsageRow&)>& body) {
  // group_usage starts at version 3.
  if (versionOrZero(connection) < 3) {
    return;
  }
  walk(connection,
       "SELECT ts, group_id, energy_j, gpu_energy_j\nFROM group_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts", since,
       until, [&](const Statement& row) {
         GroupUsageRow usage;
         usage.timestamp = row.int64(0);
         usage.groupID = row.int64(1);
         usage.energyJoules = row.real(2);
         usage.gpuEnergyJoules = row.optionalReal(3);
         body(usage);
       });
}

void forEachSleepBlockerRow(Connection& connection, int64_t since, int64_t until,
                            const std::function<void(const BlockerRow&)>& body) {
  // sleep_blocker starts at version 4, so older databases yield no rows.
  if (versionOrZero(connection) < 4) {
    return;
  }
  walk(connection,
       "SELECT ts, group_id, kind, held_s, oldest_age_s, assertions\n"
       "FROM sleep_blocker WHERE ts > ?1 AND ts <= ?2 ORDER BY ts",
       since, until, [&](const Statement& row) {
         BlockerRow blocker;
         blocker.timestamp = row.int64(0);
         blocker.groupID = row.int64(1);
         blocker.kind = row.text(2);
         blocker.heldSeconds = row.real(3);
         blocker.assertions = row.int64(5);
         blocker.oldestAgeSeconds = row.real(4);
         body(blocker);
       });
}

}  // namespace StoredRowReaders
