/*
 * Builds collector databases in a temporary folder for the rule tests and reads them back as
 * FindingsData. Every write method calls begin first, which opens one transaction and keeps it
 * open across later writes. load, and the header's connection(), commit it before anything reads,
 * so a test may mix writes and reads in any order. Groups get ids 1, 2, … in creation order, and
 * usage relies on those ids to look up a group's name and to derive a pid. The free functions turn
 * findings into comparable values: valued-row counts per query, periods, and values looked up by
 * name.
 */
#include "tests/core/findings/BatterySleepFixture.h"

#include <stdexcept>

#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"

namespace battery_sleep_fixtures {

RulesDatabase::RulesDatabase()
    : database_(folder_ / "quillmere.sqlite", static_cast<int64_t>(CollectorSchema::schemaMigrations().size())) {}

void RulesDatabase::begin() {
  // The flag lets repeated writes share the one open transaction instead of issuing BEGIN again
  // inside it.
  if (!writing_) {
    database_.execute("BEGIN");
    writing_ = true;
  }
}

void RulesDatabase::commit() {
  if (writing_) {
    database_.execute("COMMIT");
    writing_ = false;
  }
}

int64_t RulesDatabase::group(const std::string& name, const std::optional<std::string>& bundleID,
                             const std::optional<std::string>& owner, const std::optional<std::string>& deviceUDID) {
  begin();
  // Ids are counted here rather than read back from the database, so the first group a test
  // creates is 1, the next 2.
  const int64_t id = nextGroup_++;
  database_.addGroup(id, name, bundleID, owner, deviceUDID);
  return id;
}

void RulesDatabase::sample(int64_t timestamp, const Minute& m) {
  begin();
  // The sleep, display and idle columns are filled only when powerData is set; otherwise all three
  // stay NULL. quietSystemGroups is 0 or NULL the same way, following systemGroups. A missing
  // discharge reading is first written as 0.0, then cleared below.
  database_.addSample({.timestamp = timestamp,
                       .intervalSeconds = m.intervalSeconds,
                       .cpuPercent = m.cpuPercent,
                       .onBattery = m.onBattery,
                       .batteryPercent = m.batteryPercent,
                       .dischargeWatts = m.dischargeWatts.value_or(0.0),
                       .quietGroups = 0,
                       .asleepSeconds = m.powerData ? std::optional<double>(0.0) : std::nullopt,
                       .displayOn = m.powerData ? m.displayOn : std::nullopt,
                       .userIdleSeconds = m.powerData ? m.userIdleSeconds : std::nullopt,
                       .diagnosticReportsChecked = 1,
                       .quietSystemGroups = m.systemGroups ? std::optional<int64_t>(0) : std::nullopt,
                       .quietSystemCpuSeconds = m.quietSystemCpuSeconds});
  // onBattery is an optional<bool>, so this holds only when it is present and true. The check
  // constraints are off only for the one UPDATE and turned back on at once, so later inserts are
  // still checked.
  if (m.onBattery && !m.dischargeWatts) {
    // The schema ties the battery columns together; older data and other
    // writers need not.
    database_.execute("PRAGMA ignore_check_constraints = ON");
    database_.execute("UPDATE sample SET discharge_w = NULL WHERE ts = " + std::to_string(timestamp));
    database_.execute("PRAGMA ignore_check_constraints = OFF");
  }
}

void RulesDatabase::minutes(int64_t first, int64_t last, const Minute& values) {
  for (int64_t n = first; n <= last; ++n) {
    sample(minute(n), values);
  }
}

void RulesDatabase::usage(int64_t timestamp, int64_t groupID, double cpuSeconds, double energyJoules) {
  begin();
  database_.addGroupUsage({.timestamp = timestamp,
                           .groupID = groupID,
                           .cpuSeconds = cpuSeconds,
                           .energyJoules = energyJoules,
                           .footprintBytes = 1000});
  // The process row takes its name from the group's row, so the group must already exist. Its pid
  // is nextPid_ plus the group id: group 2 gets pid 102, the same in every minute.
  Statement name = database_.connection().prepare("SELECT name FROM process_group WHERE id = ?1");
  name.bindInt64(groupID, 1);
  name.step();
  database_.addProcess({.timestamp = timestamp,
                        .pid = nextPid_ + groupID,
                        .name = name.text(0),
                        .groupID = groupID,
                        .cpuSeconds = cpuSeconds,
                        .energyJoules = energyJoules,
                        .footprintBytes = 1000});
}

void RulesDatabase::usageMinutes(int64_t first, int64_t last, int64_t groupID, double cpuSeconds,
                                 double energyJoules) {
  for (int64_t n = first; n <= last; ++n) {
    usage(minute(n), groupID, cpuSeconds, energyJoules);
  }
}

void RulesDatabase::blocker(int64_t timestamp, int64_t groupID, const std::string& kind, double heldSeconds,
                            int64_t assertions, double oldestAgeSeconds) {
  begin();
  database_.addBlocker(timestamp, groupID, kind, heldSeconds, assertions, oldestAgeSeconds);
}

void RulesDatabase::blockerMinutes(int64_t first, int64_t last, int64_t groupID, const std::string& kind,
                                   double heldSeconds, int64_t assertions) {
  for (int64_t n = first; n <= last; ++n) {
    // The oldest assertion is as old as the stretch so far.
    blocker(minute(n), groupID, kind, heldSeconds, assertions, static_cast<double>(60 * (n - first + 1)));
  }
}

void RulesDatabase::device(const std::string& udid, const std::string& name) {
  begin();
  database_.addDevice(udid, name);
}

FindingsData RulesDatabase::load() {
  // Committing first makes every write visible to the loader's reads.
  commit();
  return FindingsData::load(database_.connection(), 0, minute(100000));
}

int64_t valuedRows(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  int64_t rows = 0;
  while (statement.step()) {
    // Rows whose first column is NULL are stepped over but not counted.
    rows += statement.isNull(0) ? 0 : 1;
  }
  return rows;
}

std::vector<std::string> queryRowCounts(Connection& connection, const Finding& finding) {
  std::vector<std::string> counts;
  for (const FindingQuery& query : finding.queries) {
    counts.push_back(query.purpose + ": " + std::to_string(valuedRows(connection, query.sql)));
  }
  return counts;
}

std::vector<std::pair<int64_t, int64_t>> periods(const std::vector<Finding>& findings) {
  std::vector<std::pair<int64_t, int64_t>> result;
  for (const Finding& f : findings) {
    result.emplace_back(f.period.start, f.period.end);
  }
  return result;
}

const FindingValue& valueNamed(const std::vector<FindingValue>& values, const std::string& name) {
  for (const FindingValue& value : values) {
    if (value.name == name) {
      return value;
    }
  }
  // A missing name throws, which fails the calling test instead of returning a reference to
  // nothing.
  throw std::out_of_range("no value named " + name);
}

}  // namespace battery_sleep_fixtures
