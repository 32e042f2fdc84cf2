/*
 * Rebuilds interval records from the minute tables for a time range. The sample table is read
 * first, one record per row, and each record's index is kept by its ts. The process, group-usage,
 * diagnostic-report and sleep-blocker queries then attach each row to the record with the same ts
 * through forEachRecordRow. Columns a schema version lacks are selected as NULL so every query
 * keeps fixed column positions, and lists a version lacks are not queried. Group, blocker and
 * report lists are sorted with IntervalRecordStoredForm afterwards; processes already arrive in
 * pid order from the SQL.
 */
#include "core/storage/IntervalRecordLoader.h"

#include <string>
#include <utility>

#include "core/storage/IntervalRecordStoredForm.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredGroup.h"
#include "core/storage/StoredRowReaders.h"

namespace IntervalRecordLoader {

namespace {

constexpr const char* columnBreak = ",\n       ";

// Stored counts are signed; a negative one reads as 0, so -5 gives 0.
uint64_t nonNegative(int64_t value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

// A NULL count means the record has no such totals; the four following columns give the two times
// and the two optional GPU figures.
std::optional<QuietGroups> quietGroupsAt(const Statement& row, int first) {
  if (row.isNull(first)) {
    return std::nullopt;
  }
  return QuietGroups{row.int64(first), row.real(first + 1), row.real(first + 2), row.optionalReal(first + 3),
                     row.optionalReal(first + 4)};
}

// Always selects 34 columns, ts at 0 through gpu_utilization_pct at 33, with NULL in place of
// those a version before 3, 4, 5 or 8 lacks, so recordOfSampleRow reads fixed indices.
std::string sampleQuery(int64_t version) {
  std::string sql =
      "SELECT ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w,\n"
      "       mem_used_bytes, mem_compressed_bytes, swap_used_bytes, mem_pressure_level,\n"
      "       thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs,\n"
      "       ";
  sql += version >= 3 ? "quiet_groups, quiet_groups_cpu_s, quiet_groups_energy_j, quiet_groups_gpu_s, "
                        "quiet_groups_gpu_energy_j"
                      : "NULL, NULL, NULL, NULL, NULL";
  sql += columnBreak;
  sql += version >= 4 ? "asleep_s, display_on, builtin_display_on, external_displays_on, user_idle_s"
                      : "NULL, NULL, NULL, NULL, NULL";
  sql += ", ";
  sql += version >= 5 ? "diagnostic_reports_checked" : "NULL";
  sql += columnBreak;
  sql += version >= 8 ? "quiet_system_groups, quiet_system_cpu_s, quiet_system_energy_j, quiet_system_gpu_s, "
                        "quiet_system_gpu_energy_j, system_power_w, gpu_utilization_pct"
                      : "NULL, NULL, NULL, NULL, NULL, NULL, NULL";
  // The bounds bind as ?1 (since, excluded) and ?2 (until, included), and rows come ascending by
  // ts.
  sql += "\nFROM sample WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  return sql;
}

IntervalRecord recordOfSampleRow(const Statement& row) {
  IntervalRecord record;
  record.timestamp = row.int64(0);
  record.intervalSeconds = row.real(1);
  record.system.cpuPercent = row.real(2);
  // Battery state exists only where on_battery was stored, and is built from battery_pct,
  // on_battery, charging and discharge_w in that order.
  if (!row.isNull(3)) {
    record.system.battery = BatteryState{row.real(4), row.int64(3) != 0, row.int64(5) != 0, row.real(6)};
  }
  record.system.memory.usedBytes = nonNegative(row.int64(7));
  record.system.memory.compressedBytes = nonNegative(row.int64(8));
  record.system.memory.swapUsedBytes = nonNegative(row.int64(9));
  record.system.memory.pressureLevel = row.int64(10);
  record.system.thermalState = row.int64(11);
  record.quiet = QuietProcesses{row.int64(12), row.real(13), row.real(14)};
  record.unreadableProcessCount = row.int64(15);
  // Columns 16 to 20 hold the quiet groups and 27 to 31 the quiet system groups; the app list
  // starts empty and is filled by the group_usage query.
  if (auto quiet = quietGroupsAt(row, 16)) {
    record.groupTotals = GroupTotals{{}, *quiet, quietGroupsAt(row, 27)};
  }
  // Power usage exists only where asleep_s was stored.
  if (!row.isNull(21)) {
    PowerUsage power;
    power.asleepSeconds = row.real(21);
    // The stored "any display on" flag only tells whether a display state was read.
    if (!row.isNull(22)) {
      DisplayState display;
      // A NULL built-in flag leaves builtInOn unset while the external count is still read.
      if (!row.isNull(23)) {
        display.builtInOn = row.int64(23) != 0;
      }
      display.externalOnCount = row.int64(24);
      power.display = display;
    }
    power.userIdleSeconds = row.optionalReal(25);
    record.power = std::move(power);
  }
  // Only a stored 1 makes an empty report list; NULL or 0 leaves the record with none, and
  // attachDiagnosticReports then skips its rows.
  if (!row.isNull(26) && row.int64(26) == 1) {
    record.diagnosticReports = std::vector<DiagnosticReportCount>{};
  }
  record.systemPowerWatts = row.optionalReal(32);
  record.gpuUtilizationPercent = row.optionalReal(33);
  return record;
}

// Where a joined row holds its group's name, bundle id, owner and id.
struct GroupColumns {
  int name;
  int bundleID;
  int owner;
  int id;
};

// The loaded group of the row's group id (with its device), else one made
// from the row's texts.
ProcessGroup groupAt(const Statement& row, GroupColumns columns,
                     const std::unordered_map<int64_t, ProcessGroup>& groups) {
  // The loaded group is used when the row's id is among those from loadProcessGroups; a NULL or
  // unknown id falls back to the row's name, bundle id and owner texts.
  if (!row.isNull(columns.id)) {
    if (const auto found = groups.find(row.int64(columns.id)); found != groups.end()) {
      return found->second;
    }
  }
  return StoredGroup::fromStoredTexts(row.text(columns.name), row.optionalText(columns.bundleID),
                                      row.optionalText(columns.owner));
}

// Prepares a period query, binds its bounds and hands each row whose ts
// belongs to a loaded record to `body` with that record.
template <typename Body>
void forEachRecordRow(Connection& connection, const std::string& sql, int64_t since, int64_t until,
                      std::vector<IntervalRecord>& records, const std::unordered_map<int64_t, size_t>& positions,
                      Body&& body) {
  Statement statement = connection.prepare(sql);
  statement.bindInt64(since, 1);
  statement.bindInt64(until, 2);
  while (statement.step()) {
    // A row whose ts has no sample record in the range is dropped.
    if (const auto found = positions.find(statement.int64(0)); found != positions.end()) {
      body(statement, records[found->second]);
    }
  }
}

}  // namespace

void attachDiagnosticReports(std::vector<IntervalRecord>& records,
                             const std::unordered_map<int64_t, size_t>& positions, Connection& connection,
                             int64_t since, int64_t until) {
  const std::string sql =
      "SELECT r.ts, n.name, r.kind, r.origin, r.simulator_device, r.coalition, r.reports,\n"
      "       r.first_report_at, r.last_report_at\n"
      "FROM diagnostic_report AS r JOIN process_name AS n ON n.id = r.name_id\n"
      "WHERE r.ts > ?1 AND r.ts <= ?2 ORDER BY r.ts";
  forEachRecordRow(connection, sql, since, until, records, positions, [](const Statement& row, IntervalRecord& record) {
    // A record without a report list was not checked for reports, so its rows are ignored.
    if (!record.diagnosticReports) {
      return;
    }
    const auto kind = parseDiagnosticReportKind(row.text(2));
    const auto origin = parseDiagnosticReportOrigin(row.text(3));
    if (!kind || !origin) {
      return;
    }
    record.diagnosticReports->push_back(DiagnosticReportCount{row.text(1), *kind, *origin, row.optionalText(4),
                                                              row.optionalText(5), row.int64(6), row.int64(7),
                                                              row.int64(8)});
  });
  // Sorting after all rows are in makes the order independent of the query's ts-only ORDER BY.
  for (IntervalRecord& record : records) {
    if (record.diagnosticReports) {
      IntervalRecordStoredForm::sortDiagnosticReports(*record.diagnosticReports);
    }
  }
}

std::vector<IntervalRecord> loadIntervalRecords(Connection& connection, int64_t since, int64_t until) {
  // A store with no readable version counts as version 0 and is read like version 1: samples and
  // processes only.
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  const std::unordered_map<int64_t, ProcessGroup> groups = StoredRowReaders::loadProcessGroups(connection);

  std::vector<IntervalRecord> records;
  // Maps each ts to its record's index for the attaching queries.
  std::unordered_map<int64_t, size_t> positions;
  {
    Statement statement = connection.prepare(sampleQuery(version));
    statement.bindInt64(since, 1);
    statement.bindInt64(until, 2);
    while (statement.step()) {
      records.push_back(recordOfSampleRow(statement));
      // insert_or_assign makes a repeated ts point at its last record.
      positions.insert_or_assign(records.back().timestamp, records.size() - 1);
    }
  }

  // The group owner column is read from version 8; earlier stores select NULL in its place.
  const std::string owner = version >= 8 ? "g.owner" : "NULL";
  std::string processSQL;
  // Version 1 rows carry no group, so columns 7 to 10 are NULL and no process gets one.
  if (version < 2) {
    processSQL =
        "SELECT u.ts, u.pid, n.name, u.cpu_s, u.energy_j, u.footprint_bytes, u.disk_written_bytes,\n"
        "       NULL, NULL, NULL, NULL\n"
        "FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id\n"
        "WHERE u.ts > ?1 AND u.ts <= ?2 ORDER BY u.ts, u.pid";
  } else {
    processSQL =
        "SELECT u.ts, u.pid, n.name, u.cpu_s, u.energy_j, u.footprint_bytes, u.disk_written_bytes,\n"
        "       g.name, g.bundle_id, " +
        owner +
        ", g.id\n"
        "FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id\n"
        "LEFT JOIN process_group AS g ON g.id = u.group_id\n"
        "WHERE u.ts > ?1 AND u.ts <= ?2 ORDER BY u.ts, u.pid";
  }
  // Ordering by ts and pid already gives sortProcesses's order within each record, so processes
  // are not sorted again.
  forEachRecordRow(connection, processSQL, since, until, records, positions,
                   [&groups](const Statement& row, IntervalRecord& record) {
                     ProcessRecord process;
                     process.pid = static_cast<int32_t>(row.int64(1));
                     process.name = row.text(2);
                     process.cpuSeconds = row.real(3);
                     process.energyJoules = row.real(4);
                     process.footprintBytes = nonNegative(row.int64(5));
                     process.diskWrittenBytes = nonNegative(row.int64(6));
                     // A NULL group name means the LEFT JOIN found no group for the process.
                     if (!row.isNull(7)) {
                       process.group = groupAt(row, {7, 8, 9, 10}, groups);
                     }
                     record.processes.push_back(std::move(process));
                   });
  // Stores before version 3 stop here: no group, report or blocker rows are read.
  if (version < 3) {
    return records;
  }

  // Columns are ts, name, bundle id, the four figures, disk written, tasks started, footprint
  // (NULL before version 7), owner and id, at 0 to 11.
  const std::string groupSQL =
      "SELECT gu.ts, g.name, g.bundle_id, gu.cpu_s, gu.energy_j, gu.gpu_s, gu.gpu_energy_j,\n"
      "       gu.disk_written_bytes, gu.tasks_started, " +
      std::string(version >= 7 ? "gu.footprint_bytes" : "NULL") + ", " + owner +
      ", g.id\n"
      "FROM group_usage AS gu JOIN process_group AS g ON g.id = gu.group_id\n"
      "WHERE gu.ts > ?1 AND gu.ts <= ?2 ORDER BY gu.ts";
  forEachRecordRow(connection, groupSQL, since, until, records, positions,
                   [&groups](const Statement& row, IntervalRecord& record) {
                     // Group rows attach only to records whose quiet-groups columns were stored.
                     if (!record.groupTotals) {
                       return;
                     }
                     GroupRecord group;
                     group.group = groupAt(row, {1, 2, 10, 11}, groups);
                     group.cpuSeconds = row.real(3);
                     group.energyJoules = row.real(4);
                     group.gpuSeconds = row.optionalReal(5);
                     group.gpuEnergyJoules = row.optionalReal(6);
                     group.diskWrittenBytes = nonNegative(row.int64(7));
                     group.tasksStarted = nonNegative(row.int64(8));
                     // A NULL footprint leaves footprintBytes unset.
                     if (!row.isNull(9)) {
                       group.footprintBytes = nonNegative(row.int64(9));
                     }
                     record.groupTotals->groups.push_back(std::move(group));
                   });
  for (IntervalRecord& record : records) {
    if (record.groupTotals) {
      IntervalRecordStoredForm::sortGroups(record.groupTotals->groups);
    }
  }

  // Report rows are read from version 5 on.
  if (version >= 5) {
    attachDiagnosticReports(records, positions, connection, since, until);
  }
  // Sleep blockers are read from version 4 on.
  if (version < 4) {
    return records;
  }

  // Columns are ts, name, bundle id, kind, held seconds, assertions, oldest age, owner and id, at
  // 0 to 8.
  const std::string blockerSQL = "SELECT b.ts, g.name, g.bundle_id, b.kind, b.held_s, b.assertions, b.oldest_age_s, " +
                                 owner +
                                 ", g.id\n"
                                 "FROM sleep_blocker AS b JOIN process_group AS g ON g.id = b.group_id\n"
                                 "WHERE b.ts > ?1 AND b.ts <= ?2 ORDER BY b.ts";
  forEachRecordRow(connection, blockerSQL, since, until, records, positions,
                   [&groups](const Statement& row, IntervalRecord& record) {
                     const auto kind = parseSleepBlockerKind(row.text(3));
                     // A blocker needs the record's power usage and a kind parseSleepBlockerKind
                     // knows; otherwise the row is dropped.
                     if (!record.power || !kind) {
                       return;
                     }
                     SleepBlocker blocker;
                     blocker.group = groupAt(row, {1, 2, 7, 8}, groups);
                     blocker.kind = *kind;
                     blocker.heldSeconds = row.real(4);
                     blocker.assertionCount = row.int64(5);
                     blocker.oldestAgeSeconds = row.real(6);
                     record.power->sleepBlockers.push_back(std::move(blocker));
                   });
  for (IntervalRecord& record : records) {
    if (record.power) {
      IntervalRecordStoredForm::sortSleepBlockers(record.power->sleepBlockers);
    }
  }
  return records;
}

}  // namespace IntervalRecordLoader
