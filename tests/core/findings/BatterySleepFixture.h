#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingsData.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

// Collector databases for the drain, busy-service and sleep rule tests:
// minute samples with battery, display and idle readings, app rows and
// sleep blockers, written at the current schema version.
namespace battery_sleep_fixtures {

// 2023-11-14 22:13:00 UTC; samples end on whole minutes after it.
inline constexpr int64_t t0 = 1699999980;

// The end of minute `n` after t0.
inline constexpr int64_t minute(int64_t n) { return t0 + 60 * n; }

struct Minute {
  double intervalSeconds = 60;
  double cpuPercent = 20;
  // Absent: a machine without a battery (every battery column NULL).
  std::optional<bool> onBattery = true;
  double batteryPercent = 80;
  // Absent on battery: the reading is missing.
  std::optional<double> dischargeWatts = 0.0;
  // System and other-user groups were recorded.
  bool systemGroups = true;
  double quietSystemCpuSeconds = 0;
  // Power data: sleep, display and idle readings; absent without them.
  bool powerData = true;
  std::optional<bool> displayOn = true;
  std::optional<double> userIdleSeconds = 0.0;
};

class RulesDatabase {
 public:
  RulesDatabase();

  // The database, for writes of a test's own.
  findings_fixtures::FixtureDatabase& database() {
    begin();
    return database_;
  }
  // The connection with every write committed, for queries.
  Connection& connection() {
    commit();
    return database_.connection();
  }

  // A group; `owner` is "system", "other-user" or absent for the user's own.
  int64_t group(const std::string& name, const std::optional<std::string>& bundleID = std::nullopt,
                const std::optional<std::string>& owner = std::nullopt,
                const std::optional<std::string>& deviceUDID = std::nullopt);
  void device(const std::string& udid, const std::string& name);

  // A sample ending at `timestamp` (app totals recorded).
  void sample(int64_t timestamp, const Minute& values);
  // The same for the minutes first…last (minute numbers after t0).
  void minutes(int64_t first, int64_t last, const Minute& values);

  // A group's kernel totals in a sample, and one recorded process of it
  // named after the group with the same CPU time.
  void usage(int64_t timestamp, int64_t groupID, double cpuSeconds, double energyJoules);
  void usageMinutes(int64_t first, int64_t last, int64_t groupID, double cpuSeconds, double energyJoules);

  // The group held assertions of the kind ("system", "display") in a sample.
  void blocker(int64_t timestamp, int64_t groupID, const std::string& kind, double heldSeconds = 60,
               int64_t assertions = 1, double oldestAgeSeconds = 600);
  void blockerMinutes(int64_t first, int64_t last, int64_t groupID, const std::string& kind,
                      double heldSeconds = 60, int64_t assertions = 1);

  // Everything recorded, as the findings loader reads it.
  FindingsData load();

 private:
  // Writes run in one transaction until the next read: far faster.
  void begin();
  void commit();

  testing_support::TempDir folder_;
  findings_fixtures::FixtureDatabase database_;
  int64_t nextGroup_ = 1;
  int64_t nextPid_ = 100;
  bool writing_ = false;
};

// The rows a finding's query returns whose first column is not NULL.
int64_t valuedRows(Connection& connection, const std::string& sql);

// "<purpose>: <rows>" of every query of the finding, for comparisons.
std::vector<std::string> queryRowCounts(Connection& connection, const Finding& finding);

// The start and end of each finding's period.
std::vector<std::pair<int64_t, int64_t>> periods(const std::vector<Finding>& findings);

// The value named `name` of a list, or a failure.
const FindingValue& valueNamed(const std::vector<FindingValue>& values, const std::string& name);

}  // namespace battery_sleep_fixtures
