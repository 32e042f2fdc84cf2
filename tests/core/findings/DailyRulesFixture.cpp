/*
 * Builds a temporary collector database at the latest schema version and fills it with groups,
 * devices, samples, kernel totals and process rows for the daily rule tests. Every writer calls
 * begin(), which opens one transaction only if none is open, so a whole test's writes share it.
 * load(), connection() and path() call commit() first, so any reader sees every row written so
 * far. usage() reads back the sample row at its timestamp and needs that sample written first. The
 * free helpers turn findings into row counts, values looked up by name, or ids.
 */
#include "tests/core/findings/DailyRulesFixture.h"

#include <stdexcept>

#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"

namespace daily_rules_fixtures {

// The version passed is the number of schema migrations, so the file is at the newest schema.
// folder_ is declared before database_, so the directory exists before the file is opened in it.
DailyDatabase::DailyDatabase()
    : database_(folder_ / "quillmere.sqlite", static_cast<int64_t>(CollectorSchema::schemaMigrations().size())) {}

// writing_ keeps a second BEGIN from being sent while a transaction is open, which SQLite would
// reject.
void DailyDatabase::begin() {
  if (!writing_) {
    database_.execute("BEGIN");
    writing_ = true;
  }
}

// With nothing open this does nothing, so readers can call it any number of times.
void DailyDatabase::commit() {
  if (writing_) {
    database_.execute("COMMIT");
    writing_ = false;
  }
}

// Ids come from a counter starting at 1, so the first group of a database is 1, the second 2, and
// so on.
int64_t DailyDatabase::group(const std::string& name, const std::optional<std::string>& bundleID,
                             const std::optional<std::string>& owner, const std::optional<std::string>& deviceUDID) {
  begin();
  const int64_t id = nextGroup_++;
  database_.addGroup(id, name, bundleID, owner, deviceUDID);
  return id;
}

void DailyDatabase::device(const std::string& udid, const std::string& name) {
  begin();
  database_.addDevice(udid, name);
}

// Discharge is 10 W only when onBattery is true; false and absent both give 0. quietGroups is 0
// with app totals and null without, and that null is what usage() tests to decide whether kernel
// totals are written.
void DailyDatabase::sample(int64_t timestamp, bool appTotals, double intervalSeconds, std::optional<bool> onBattery) {
  begin();
  database_.addSample({.timestamp = timestamp,
                       .intervalSeconds = intervalSeconds,
                       .cpuPercent = 10,
                       .onBattery = onBattery,
                       .batteryPercent = 80,
                       .dischargeWatts = onBattery == true ? 10.0 : 0.0,
                       .quietGroups = appTotals ? std::optional<int64_t>(0) : std::nullopt,
                       .diagnosticReportsChecked = 1,
                       .quietSystemGroups = 0,
                       .quietSystemCpuSeconds = 0});
}

// Each sample's interval is `step` seconds. at(0, 1) to at(0, 30) with the default step gives 30
// samples. `last` is included only when it lies a whole number of steps after `first`, and step
// must be positive for the loop to end.
void DailyDatabase::samples(int64_t first, int64_t last, bool appTotals, int64_t step, std::optional<bool> onBattery) {
  for (int64_t t = first; t <= last; t += step) {
    sample(t, appTotals, static_cast<double>(step), onBattery);
  }
}

// Throws logic_error when no sample ends at `timestamp`. Kernel totals go in only for a sample
// with app totals, but a process row is written either way. Its pid is 1000 plus the group id
// unless m.pid is set, and its name is the group's.
void DailyDatabase::usage(int64_t timestamp, int64_t groupID, const AppMinute& m) {
  begin();
  Statement sample = database_.connection().prepare("SELECT quiet_groups IS NOT NULL FROM sample WHERE ts = ?1");
  sample.bindInt64(timestamp, 1);
  if (!sample.step()) {
    throw std::logic_error("no sample at " + std::to_string(timestamp));
  }
  if (sample.int64(0) != 0) {
    database_.addGroupUsage({.timestamp = timestamp,
                             .groupID = groupID,
                             .cpuSeconds = m.cpuSeconds,
                             .energyJoules = m.energyJoules,
                             .diskWrittenBytes = m.diskWrittenBytes,
                             .tasksStarted = m.tasksStarted,
                             .footprintBytes = 1000});
  }
  Statement name = database_.connection().prepare("SELECT name FROM process_group WHERE id = ?1");
  name.bindInt64(groupID, 1);
  name.step();
  database_.addProcess({.timestamp = timestamp,
                        .pid = m.pid != 0 ? m.pid : 1000 + groupID,
                        .name = name.text(0),
                        .groupID = groupID,
                        .cpuSeconds = m.listedCpuSeconds,
                        .energyJoules = m.processEnergyJoules,
                        .footprintBytes = 1000,
                        .diskWrittenBytes = m.processDiskBytes});
}

void DailyDatabase::process(int64_t timestamp, int64_t groupID, const std::string& name, int64_t pid,
                            double cpuSeconds) {
  begin();
  database_.addProcess({.timestamp = timestamp,
                        .pid = pid,
                        .name = name,
                        .groupID = groupID,
                        .cpuSeconds = cpuSeconds,
                        .footprintBytes = 1000});
}

// Writes the same values at every step; each timestamp must already have a sample.
void DailyDatabase::usages(int64_t first, int64_t last, int64_t groupID, const AppMinute& values, int64_t step) {
  for (int64_t t = first; t <= last; t += step) {
    usage(t, groupID, values);
  }
}

// The window runs from 0 to 400 days after day0, so it covers every at(d, n) with d below 400.
FindingsData DailyDatabase::load() {
  commit();
  return FindingsData::load(database_.connection(), 0, day0 + 86400 * 400);
}

Connection& DailyDatabase::connection() {
  commit();
  return database_.connection();
}

std::string DailyDatabase::path() {
  commit();
  return database_.path();
}

// Rows follow the order of finding.queries, each counted by running its SQL on `connection`.
std::vector<std::string> queryRows(Connection& connection, const Finding& finding) {
  std::vector<std::string> rows;
  for (const FindingQuery& query : finding.queries) {
    rows.push_back(query.purpose + ": " + std::to_string(findings_fixtures::rowCount(connection, query.sql)));
  }
  return rows;
}

// Returns the first match; a repeated name later in the list is never reached.
const FindingValue& named(const std::vector<FindingValue>& values, const std::string& name) {
  for (const FindingValue& value : values) {
    if (value.name == name) {
      return value;
    }
  }
  throw std::out_of_range("no value named " + name);
}

std::vector<std::string> ids(const std::vector<Finding>& findings) {
  std::vector<std::string> result;
  for (const Finding& f : findings) {
    result.push_back(f.id);
  }
  return result;
}

}  // namespace daily_rules_fixtures
