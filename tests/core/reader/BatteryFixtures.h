#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/storage/Connection.h"
#include "tests/support/TempDir.h"

// Minute rows with battery readings, written with plain SQL into a database
// built by reader_fixtures::createDatabase at `version`. Columns the version
// lacks are not written.
namespace battery_fixtures {

// The battery columns of a sample; a sample without them has no battery.
struct BatteryReading {
  bool onBattery = true;
  double percent = 80;
  double dischargeWatts = 10;
};

struct BatterySample {
  int64_t ts = 0;
  double intervalSeconds = 60;
  std::optional<BatteryReading> battery;
  // From version 4.
  std::optional<double> asleepSeconds;
  // From version 8.
  std::optional<double> systemPowerWatts;
  double quietEnergyJoules = 0;
  // The quiet-groups block (app totals), from version 3: present when its energy is.
  std::optional<double> quietGroupsEnergyJoules;
  std::optional<double> quietGroupsGpuEnergyJoules;
  // The quiet-system-groups block, from version 8.
  std::optional<double> quietSystemEnergyJoules;
  std::optional<double> quietSystemGpuEnergyJoules;

  // Copies with one more column set.
  BatterySample withAsleep(double seconds) const;
  BatterySample withSystemPower(double watts) const;
  BatterySample withQuietEnergy(double joules) const;
  BatterySample withAppTotals(double quietJoules, std::optional<double> quietGpuJoules = std::nullopt) const;
  BatterySample withSystemTotals(double quietJoules, std::optional<double> quietGpuJoules = std::nullopt) const;
};

// A sample ending at `ts` after `intervalSeconds` awake.
BatterySample sampleAt(int64_t ts, std::optional<BatteryReading> battery, double intervalSeconds = 60);

void insertSample(Connection& connection, int64_t version, const BatterySample& sample);

// A process_group row; `owner` ("system", "other-user") from version 8.
void insertGroup(Connection& connection, int64_t id, const std::string& name,
                 const std::optional<std::string>& bundleID, const std::optional<std::string>& owner = std::nullopt);
void insertName(Connection& connection, int64_t id, const std::string& name);
// A group_usage row (version 3 on).
void insertGroupUsage(Connection& connection, int64_t ts, int64_t groupID, double energyJoules,
                      std::optional<double> gpuEnergyJoules = std::nullopt);
// A process_usage row; `groupID` from version 2.
void insertProcessUsage(Connection& connection, int64_t ts, int64_t pid, int64_t nameID,
                        std::optional<int64_t> groupID, double energyJoules);

// A collector database at one schema version with a writer and a reader
// kept open, so that table tests fill it afresh for each case without
// building the schema again.
class BatteryDatabase {
 public:
  explicit BatteryDatabase(int64_t version);

  int64_t version() const { return version_; }
  Connection& writer() { return *writer_; }
  StoreReader& reader() { return *reader_; }

  // Removes every minute row and dictionary entry.
  void clear();
  // Clears and writes the samples.
  void reset(const std::vector<BatterySample>& samples);

 private:
  testing_support::TempDir folder_;
  int64_t version_;
  std::shared_ptr<Connection> writer_;
  std::unique_ptr<StoreReader> reader_;
};

}  // namespace battery_fixtures
