#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/reader/BatteryUsage.h"
#include "core/sampling/ProcessGroup.h"
#include "core/storage/StoredRows.h"

// The sums behind one BatteryUsage, folded from the minute rows as they
// arrive. Samples come first, in ascending ts: the usage rows after them are
// kept only when their sample was taken on battery.
struct BatteryUsageTotals {
  // A process name id and the app group id it was recorded under.
  struct ProcessKey {
    int64_t nameID = 0;
    std::optional<int64_t> groupID;

    friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
  };

  struct ProcessKeyHash {
    size_t operator()(const ProcessKey& key) const noexcept;
  };

  // The sample read just before the current one.
  struct PreviousSample {
    bool onBattery = false;
    std::optional<double> percent;
  };

  // ts of every sample of the period taken on battery.
  std::unordered_set<int64_t> onBatteryTimestamps;
  // Those of them with app totals (their quiet-groups block is present).
  std::unordered_set<int64_t> withTotals;
  // Periods after < ts <= through, ascending, that hold every sample on
  // battery: the only rows the usage passes keep. Runs on battery closer
  // than `runGapSeconds` share one period, so that a machine plugged in and
  // out often gives few periods; the samples between them stay off battery.
  std::vector<std::pair<int64_t, int64_t>> onBatteryPeriods;
  static constexpr int64_t runGapSeconds = 3600;
  double otherAppsJoules = 0;
  std::optional<PreviousSample> previous;
  double awakeSeconds = 0;
  double asleepSeconds = 0;
  double drainedJoules = 0;
  // Charge lost (points) and energy drawn (J) over intervals on battery without sleep.
  double plainDrop = 0;
  double plainJoules = 0;
  // The same over intervals on battery that contain sleep.
  double wakeDrop = 0;
  double wakeJoules = 0;
  std::unordered_map<int64_t, double> groupJoules;
  std::unordered_map<ProcessKey, double, ProcessKeyHash> processJoules;

  void addSample(const SampleRow& row);
  void addGroupUsage(const GroupUsageRow& row);
  void addProcessUsage(const ProcessUsageRow& row);

  // The result, with apps and process names from the two dictionaries. Group
  // ids missing from the dictionary drop their app energy; their processes
  // are still listed, without an app.
  BatteryUsage usage(int64_t since, int64_t until, const std::unordered_map<int64_t, ProcessGroup>& groups,
                     const std::unordered_map<int64_t, std::string>& names) const;
};
