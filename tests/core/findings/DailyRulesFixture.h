#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingsData.h"
#include "tests/core/findings/FindingsFixtures.h"
#include "tests/support/TempDir.h"

// Collector databases for the rules that judge apps day by day (disk writes,
// process storms, the collector's budget, weekly regressions): samples with
// or without app totals and apps with kernel totals and recorded processes,
// at the current schema version.
namespace daily_rules_fixtures {

// 2024-01-08 00:00 UTC, a local midnight in UTC.
inline constexpr int64_t day0 = 1704672000;

// The end of minute `n` (1 is the first) of day `d` after day0, in UTC.
inline constexpr int64_t at(int64_t d, int64_t n) { return day0 + 86400 * d + 60 * n; }

// One app in one sample.
struct AppMinute {
  // Kernel totals (written only for a sample with app totals).
  double cpuSeconds = 0;
  double energyJoules = 0;
  int64_t diskWrittenBytes = 0;
  int64_t tasksStarted = 0;
  // The one recorded process of the app: its pid (0: one per app), CPU and
  // writes. Named after the app.
  int64_t pid = 0;
  double listedCpuSeconds = 0;
  int64_t processDiskBytes = 0;
  double processEnergyJoules = 0;
};

class DailyDatabase {
 public:
  DailyDatabase();

  // A group; `owner` is "system", "other-user" or absent for the user's own.
  int64_t group(const std::string& name, const std::optional<std::string>& bundleID = std::nullopt,
                const std::optional<std::string>& owner = std::nullopt,
                const std::optional<std::string>& deviceUDID = std::nullopt);
  void device(const std::string& udid, const std::string& name);

  // A sample ending at `timestamp`.
  void sample(int64_t timestamp, bool appTotals = true, double intervalSeconds = 60,
              std::optional<bool> onBattery = std::nullopt);
  // Samples ending at first, first + step, … up to last.
  void samples(int64_t first, int64_t last, bool appTotals = true, int64_t step = 60,
               std::optional<bool> onBattery = std::nullopt);

  // The app's usage in a sample already written.
  void usage(int64_t timestamp, int64_t groupID, const AppMinute& values);
  void usages(int64_t first, int64_t last, int64_t groupID, const AppMinute& values, int64_t step = 60);
  // One more recorded process of the app in a sample already written.
  void process(int64_t timestamp, int64_t groupID, const std::string& name, int64_t pid, double cpuSeconds);

  // Everything recorded, as the findings loader reads it.
  FindingsData load();
  // The connection with every write committed.
  Connection& connection();
  // The file's path, with every write committed.
  std::string path();

 private:
  void begin();
  void commit();

  testing_support::TempDir folder_;
  findings_fixtures::FixtureDatabase database_;
  int64_t nextGroup_ = 1;
  bool writing_ = false;
};

// "<purpose>: <rows>" for every query of the finding, run on the database.
std::vector<std::string> queryRows(Connection& connection, const Finding& finding);

// The value named `name` of a list; a failure when there is none.
const FindingValue& named(const std::vector<FindingValue>& values, const std::string& name);

// The ids of the findings.
std::vector<std::string> ids(const std::vector<Finding>& findings);

}  // namespace daily_rules_fixtures
