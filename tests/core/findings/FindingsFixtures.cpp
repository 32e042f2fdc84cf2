/*
 * Builds SQLite collector databases at a chosen schema version for the findings tests, and fills
 * them by composing INSERT statements as text. The constructor replays the first `version`
 * migration scripts, each in its own transaction that also stamps application_id and user_version.
 * The add methods then write version-dependent columns only from the version that adds them, so
 * every call depends on the version fixed at construction. Absent optionals become SQL NULL
 * through the sqlValue overloads. Free helpers run the findings' evidence queries, count rows, and
 * repeat an app finding's process query so tests can compare against it.
 */
#include "tests/core/findings/FindingsFixtures.h"

#include <sqlite3.h>

#include "core/findings/RuleFunctions.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"

namespace findings_fixtures {

// A present text is quoted through RuleFunctions::sqlLiteral, while an absent one becomes the bare
// keyword NULL, so the column gets SQL NULL rather than a string.
std::string sqlValue(const std::optional<std::string>& text) {
  return text ? RuleFunctions::sqlLiteral(*text) : std::string("NULL");
}

// Present doubles go through the same shortestDecimal as the required doubles written by number()
// below.
std::string sqlValue(const std::optional<double>& value) {
  return value ? shortestDecimal(*value) : std::string("NULL");
}

std::string sqlValue(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : std::string("NULL");
}

namespace findings_fixtures_file {

// Formats required (non-optional) doubles; optional ones go through sqlValue instead.
std::string number(double value) { return shortestDecimal(value); }

}  // namespace findings_fixtures_file

FixtureDatabase::FixtureDatabase(std::filesystem::path path, int64_t version)
    : path_(path.string()), version_(version) {
  // CREATE makes the file when it is missing, and NOMUTEX suits a connection used from one thread.
  connection_ = Connection::open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // Test files need no durability.
  connection_->execute("PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL");
  // Step n runs scripts[n - 1]. Version 0 runs nothing, and at() throws std::out_of_range when
  // version exceeds the number of scripts.
  const auto& scripts = CollectorSchema::schemaMigrations();
  for (int64_t step = 1; step <= version; ++step) {
    // Each step commits on its own together with its user_version. For version 3 that means three
    // transactions, and user_version ends at 3.
    connection_->execute("BEGIN IMMEDIATE");
    connection_->execute(scripts.at(static_cast<size_t>(step - 1)));
    connection_->execute("PRAGMA application_id = " + std::to_string(CollectorSchema::applicationID) +
                         "; PRAGMA user_version = " + std::to_string(step) + "; COMMIT");
  }
}

void FixtureDatabase::addSample(const SampleValues& s) {
  // These base columns exist from version 1; the values string below must list them in the same
  // order.
  std::string columns =
      "ts, interval_s, cpu_pct, on_battery, battery_pct, charging, discharge_w, mem_used_bytes, mem_compressed_bytes, "
      "swap_used_bytes, mem_pressure_level, thermal_state, quiet_procs, quiet_cpu_s, quiet_energy_j, unreadable_procs";
  std::string values = std::to_string(s.timestamp) + ", " + findings_fixtures_file::number(s.intervalSeconds) + ", " + findings_fixtures_file::number(s.cpuPercent) +
                       ", ";
  // Four battery columns: on_battery, battery_pct, charging (always 0) and discharge_w. onBattery
  // false still writes all four, with on_battery as 0; only an absent onBattery makes them all
  // NULL.
  if (s.onBattery) {
    values += std::string(*s.onBattery ? "1" : "0") + ", " + findings_fixtures_file::number(s.batteryPercent) + ", 0, " +
              findings_fixtures_file::number(s.dischargeWatts);
  } else {
    values += "NULL, NULL, NULL, NULL";
  }
  // These nine values fill the nine columns from mem_used_bytes to unreadable_procs. Memory used
  // is fixed at 8000000000, and only swap and pressure level come from the sample.
  values += ", 8000000000, 0, " + std::to_string(s.swapUsedBytes) + ", " + std::to_string(s.memoryPressureLevel) +
            ", 0, 0, 0.0, 0.0, 0";
  // quiet_groups is written from version 3 on even when absent (as NULL). Its CPU and energy
  // columns are named only when a count is given, so otherwise they are left to the table.
  if (version_ >= 3) {
    columns += ", quiet_groups";
    values += ", " + sqlValue(s.quietGroups);
    if (s.quietGroups) {
      columns += ", quiet_groups_cpu_s, quiet_groups_energy_j";
      values += ", 0.0, 0.0";
    }
  }
  if (version_ >= 4) {
    columns += ", asleep_s, display_on, user_idle_s";
    // The optional bool is mapped to 1 or 0 and passed through the int64_t overload, so an absent
    // displayOn gives NULL.
    values += ", " + sqlValue(s.asleepSeconds) + ", " +
              sqlValue(s.displayOn ? std::optional<int64_t>(*s.displayOn ? 1 : 0) : std::nullopt) + ", " +
              sqlValue(s.userIdleSeconds);
  }
  if (version_ >= 5) {
    columns += ", diagnostic_reports_checked";
    values += ", " + sqlValue(s.diagnosticReportsChecked);
  }
  if (version_ >= 8) {
    columns += ", quiet_system_groups, quiet_system_cpu_s";
    values += ", " + sqlValue(s.quietSystemGroups) + ", " + sqlValue(s.quietSystemCpuSeconds);
  }
  // Lets a test store a value the column's check would refuse (such as a
  // reports-checked flag of 2).
  connection_->execute("PRAGMA ignore_check_constraints = ON");
  connection_->execute("INSERT INTO sample (" + columns + ") VALUES (" + values + ")");
  // Checks are switched back on so the fixture's other inserts stay checked.
  connection_->execute("PRAGMA ignore_check_constraints = OFF");
}

void FixtureDatabase::addGroup(int64_t id, const std::string& name, const std::optional<std::string>& bundleID,
                               const std::optional<std::string>& owner, const std::optional<std::string>& deviceID) {
  std::string columns = "id, name, bundle_id";
  // name is always quoted, since it converts to a present optional; bundle_id becomes NULL when
  // absent.
  std::string values = std::to_string(id) + ", " + sqlValue(name) + ", " + sqlValue(bundleID);
  if (version_ >= 8) {
    columns += ", owner";
    values += ", " + sqlValue(owner);
  }
  if (version_ >= 9) {
    columns += ", device_id";
    values += ", " + sqlValue(deviceID);
  }
  connection_->execute("INSERT INTO process_group (" + columns + ") VALUES (" + values + ")");
}

void FixtureDatabase::addDevice(const std::string& udid, const std::string& name) {
  // Model, runtime and seen_at are fixed, so only udid and name vary between devices.
  connection_->execute("INSERT INTO simulator_device (udid, name, model, runtime, seen_at) VALUES (" + sqlValue(udid) +
                       ", " + sqlValue(name) + ", 'iPhone16,1', 'iOS 17.2', 0)");
}

// Inserts the name if absent, then reads its id by binding the name as a parameter. A name used by
// several processes or reports thus maps to one process_name id when the table refuses duplicates.
int64_t FixtureDatabase::nameID(const std::string& name) {
  connection_->execute("INSERT OR IGNORE INTO process_name (name) VALUES (" + sqlValue(name) + ")");
  Statement statement = connection_->prepare("SELECT id FROM process_name WHERE name = ?1");
  statement.bindText(name, 1);
  // The step result is unchecked; the insert above leaves a row for the name to find.
  statement.step();
  return statement.int64(0);
}

void FixtureDatabase::addProcess(const ProcessValues& p) {
  std::string columns = "ts, pid, name_id, cpu_s, energy_j, footprint_bytes, disk_written_bytes";
  // nameID runs its own statements before this insert is built.
  std::string values = std::to_string(p.timestamp) + ", " + std::to_string(p.pid) + ", " +
                       std::to_string(nameID(p.name)) + ", " + findings_fixtures_file::number(p.cpuSeconds) + ", " + findings_fixtures_file::number(p.energyJoules) +
                       ", " + std::to_string(p.footprintBytes) + ", " + std::to_string(p.diskWrittenBytes);
  // group_id is named from version 2 and written as NULL when the process has no group.
  if (version_ >= 2) {
    columns += ", group_id";
    values += ", " + sqlValue(p.groupID);
  }
  connection_->execute("INSERT INTO process_usage (" + columns + ") VALUES (" + values + ")");
}

void FixtureDatabase::addGroupUsage(const GroupUsageValues& u) {
  std::string columns = "ts, group_id, cpu_s, energy_j, disk_written_bytes, tasks_started";
  std::string values = std::to_string(u.timestamp) + ", " + std::to_string(u.groupID) + ", " + findings_fixtures_file::number(u.cpuSeconds) +
                       ", " + findings_fixtures_file::number(u.energyJoules) + ", " + std::to_string(u.diskWrittenBytes) + ", " +
                       std::to_string(u.tasksStarted);
  // footprint_bytes exists from version 7 and may be NULL.
  if (version_ >= 7) {
    columns += ", footprint_bytes";
    values += ", " + sqlValue(u.footprintBytes);
  }
  connection_->execute("INSERT INTO group_usage (" + columns + ") VALUES (" + values + ")");
}

void FixtureDatabase::addBlocker(int64_t timestamp, int64_t groupID, const std::string& kind, double heldSeconds,
                                 int64_t assertions, double oldestAgeSeconds) {
  // Lets the kind text be any string, as the header promises; checks are restored right after.
  connection_->execute("PRAGMA ignore_check_constraints = ON");
  connection_->execute("INSERT INTO sleep_blocker (ts, group_id, kind, held_s, assertions, oldest_age_s) VALUES (" +
                       std::to_string(timestamp) + ", " + std::to_string(groupID) + ", " + sqlValue(kind) + ", " +
                       findings_fixtures_file::number(heldSeconds) + ", " + std::to_string(assertions) + ", " + findings_fixtures_file::number(oldestAgeSeconds) +
                       ")");
  connection_->execute("PRAGMA ignore_check_constraints = OFF");
}

void FixtureDatabase::addReport(int64_t timestamp, const std::string& name, const std::string& kind,
                                const std::string& origin, const std::optional<std::string>& simulatorDevice,
                                const std::optional<std::string>& coalition, int64_t reports, int64_t firstReportAt,
                                int64_t lastReportAt) {
  // The id is looked up before checks are turned off, so the process_name insert still runs with
  // checks on.
  const int64_t id = nameID(name);
  connection_->execute("PRAGMA ignore_check_constraints = ON");
  connection_->execute(
      "INSERT INTO diagnostic_report (ts, name_id, kind, origin, simulator_device, coalition, reports, "
      "first_report_at, last_report_at) VALUES (" +
      std::to_string(timestamp) + ", " + std::to_string(id) + ", " + sqlValue(kind) + ", " + sqlValue(origin) + ", " +
      sqlValue(simulatorDevice) + ", " + sqlValue(coalition) + ", " + std::to_string(reports) + ", " +
      std::to_string(firstReportAt) + ", " + std::to_string(lastReportAt) + ")");
  connection_->execute("PRAGMA ignore_check_constraints = OFF");
}

FindingSubject appSubject(std::optional<std::string> name, std::optional<std::string> bundleID,
                          std::optional<GroupOwner> owner, std::optional<std::string> deviceID) {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = std::move(name);
  subject.bundleID = std::move(bundleID);
  subject.owner = owner;
  subject.deviceID = std::move(deviceID);
  return subject;
}

// Each query is prepared and stepped to its end, since some errors surface only while stepping. A
// StoreError is recorded as "id purpose: message" and the loop goes on, so one failure does not
// hide the others.
std::vector<std::string> failingQueries(Connection& connection, const std::vector<Finding>& findings) {
  std::vector<std::string> failures;
  for (const Finding& finding : findings) {
    for (const FindingQuery& query : finding.queries) {
      try {
        Statement statement = connection.prepare(query.sql);
        while (statement.step()) {
        }
      } catch (const StoreError& error) {
        failures.push_back(finding.id + " " + query.purpose + ": " + error.what());
      }
    }
  }
  return failures;
}

// Steps through every row without reading columns.
int64_t rowCount(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  int64_t rows = 0;
  while (statement.step()) {
    ++rows;
  }
  return rows;
}

std::vector<FindingProcess> queriedProcesses(Connection& connection, const Finding& finding) {
  // Ranks by CPU unless the rule has its own measure; a process storm ranks by distinct pids
  // first, with CPU breaking ties.
  std::string order = "cpu DESC";
  switch (finding.rule) {
    case FindingRule::heavyDiskWrites:
      order = "disk DESC";
      break;
    case FindingRule::memoryGrowth:
      order = "footprint DESC";
      break;
    case FindingRule::processStorm:
      order = "pids DESC, cpu DESC";
      break;
    default:
      break;
  }
  // The period is half-open (after start, up to and including end). n.name as the final key makes
  // ties come out in a fixed order before LIMIT 3. bundle_id IS ?4 lets a NULL parameter match
  // NULL bundle ids.
  Statement statement = connection.prepare(
      "SELECT n.name, count(DISTINCT u.pid) AS pids, sum(u.cpu_s) AS cpu, total(u.disk_written_bytes) AS disk, "
      "max(u.footprint_bytes) AS footprint FROM process_usage AS u JOIN process_name AS n ON n.id = u.name_id "
      "WHERE u.ts > ?1 AND u.ts <= ?2 AND u.group_id IN (SELECT id FROM process_group WHERE name = ?3 AND "
      "bundle_id IS ?4) GROUP BY n.name ORDER BY " +
      order + ", n.name LIMIT 3");
  statement.bindInt64(finding.period.start, 1);
  statement.bindInt64(finding.period.end, 2);
  // An absent subject name is bound as the empty string, which matches only groups with that name.
  statement.bindText(finding.subject.name.value_or(""), 3);
  if (finding.subject.bundleID) {
    statement.bindText(*finding.subject.bundleID, 4);
  } else {
    statement.bindNull(4);
  }
  std::vector<FindingProcess> processes;
  while (statement.step()) {
    FindingProcess process;
    process.name = statement.text(0);
    process.pidCount = statement.int64(1);
    // sum() of CPU seconds and total() of bytes written are read as reals. total() yields 0.0 over
    // NULL values, where sum() yields NULL.
    process.cpuSeconds = statement.real(2);
    process.diskWrittenBytes = statement.real(3);
    process.maxFootprintBytes = statement.real(4);
    processes.push_back(std::move(process));
  }
  return processes;
}

}  // namespace findings_fixtures
