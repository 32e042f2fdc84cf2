#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/storage/Connection.h"

// Collector databases for the findings tests, at any schema version, filled
// with plain SQL. Each helper writes only the columns that its version has.
namespace findings_fixtures {

// A collector database file at a schema version, built the way an older
// program built it (the first `version` migration scripts).
class FixtureDatabase {
 public:
  FixtureDatabase(std::filesystem::path path, int64_t version);

  const std::string& path() const { return path_; }
  int64_t version() const { return version_; }
  Connection& connection() { return *connection_; }
  void execute(const std::string& sql) { connection_->execute(sql); }

  struct SampleValues {
    int64_t timestamp = 0;
    double intervalSeconds = 60;
    double cpuPercent = 0;
    // Battery columns: all present (on battery or not) or all absent.
    std::optional<bool> onBattery{};
    double batteryPercent = 0;
    double dischargeWatts = 0;
    int64_t memoryPressureLevel = 1;
    int64_t swapUsedBytes = 0;
    // From version 3: the count of quiet groups; present means app totals.
    std::optional<int64_t> quietGroups{};
    // From version 4.
    std::optional<double> asleepSeconds{};
    std::optional<bool> displayOn{};
    std::optional<double> userIdleSeconds{};
    // From version 5.
    std::optional<int64_t> diagnosticReportsChecked{};
    // From version 8.
    std::optional<int64_t> quietSystemGroups{};
    std::optional<double> quietSystemCpuSeconds{};
  };
  void addSample(const SampleValues& sample);

  // A process group (version 2 on); owner from version 8, device from 9.
  void addGroup(int64_t id, const std::string& name, const std::optional<std::string>& bundleID,
                const std::optional<std::string>& owner = std::nullopt,
                const std::optional<std::string>& deviceID = std::nullopt);
  // A simulator device row (version 9 on).
  void addDevice(const std::string& udid, const std::string& name);

  struct ProcessValues {
    int64_t timestamp = 0;
    int64_t pid = 0;
    std::string name;
    // Written from version 2.
    std::optional<int64_t> groupID{};
    double cpuSeconds = 0;
    double energyJoules = 0;
    int64_t footprintBytes = 0;
    int64_t diskWrittenBytes = 0;
  };
  void addProcess(const ProcessValues& process);

  struct GroupUsageValues {
    int64_t timestamp = 0;
    int64_t groupID = 0;
    double cpuSeconds = 0;
    double energyJoules = 0;
    int64_t diskWrittenBytes = 0;
    int64_t tasksStarted = 0;
    // From version 7.
    std::optional<int64_t> footprintBytes{};
  };
  // Version 3 on.
  void addGroupUsage(const GroupUsageValues& usage);

  // Version 4 on. Any kind text is written (check constraints are off for it).
  void addBlocker(int64_t timestamp, int64_t groupID, const std::string& kind, double heldSeconds, int64_t assertions,
                  double oldestAgeSeconds);

  // Version 5 on. Any kind and origin text is written.
  void addReport(int64_t timestamp, const std::string& name, const std::string& kind, const std::string& origin,
                 const std::optional<std::string>& simulatorDevice, const std::optional<std::string>& coalition,
                 int64_t reports, int64_t firstReportAt, int64_t lastReportAt);

 private:
  int64_t nameID(const std::string& name);

  std::string path_;
  int64_t version_;
  std::shared_ptr<Connection> connection_;
};

// An SQL literal of a text, or NULL.
std::string sqlValue(const std::optional<std::string>& text);
std::string sqlValue(const std::optional<double>& value);
std::string sqlValue(const std::optional<int64_t>& value);

// The subject of an app finding.
FindingSubject appSubject(std::optional<std::string> name, std::optional<std::string> bundleID,
                          std::optional<GroupOwner> owner = std::nullopt,
                          std::optional<std::string> deviceID = std::nullopt);

// Runs every evidence query of the findings on the database and returns a
// description of each failure ("purpose: SQLite's message"); empty when all
// of them prepare and run to their end.
std::vector<std::string> failingQueries(Connection& connection, const std::vector<Finding>& findings);

// Counts the rows a query returns.
int64_t rowCount(Connection& connection, const std::string& sql);

// The recorded processes behind an app finding as one grouped query over its
// period gives them, with SQLite's own sums (sum of the CPU seconds, total of
// the bytes written), ranked by the rule's measure: what the details read in
// one pass are held to.
std::vector<FindingProcess> queriedProcesses(Connection& connection, const Finding& finding);

}  // namespace findings_fixtures
