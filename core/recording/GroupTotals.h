#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/sampling/ProcessGroup.h"

// One listed app of an interval.
struct GroupRecord {
  ProcessGroup group;
  double cpuSeconds = 0;
  double energyJoules = 0;
  // Absent when no contributing coalition reported GPU time (energy).
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;
  uint64_t diskWrittenBytes = 0;
  // Tasks started in the app's coalitions during the interval.
  uint64_t tasksStarted = 0;
  // Absent when none of the app's coalitions reports a footprint.
  std::optional<uint64_t> footprintBytes;

  friend bool operator==(const GroupRecord&, const GroupRecord&) = default;
};

// The sum of unlisted apps. A GPU figure is absent when none of the summed
// apps had it.
struct QuietGroups {
  int64_t count = 0;
  double cpuSeconds = 0;
  double energyJoules = 0;
  std::optional<double> gpuSeconds;
  std::optional<double> gpuEnergyJoules;

  // Count 0, both sums 0, both GPU figures absent: the value built without arguments.
  static const QuietGroups zero;

  friend bool operator==(const QuietGroups&, const QuietGroups&) = default;
};

inline constexpr QuietGroups QuietGroups::zero{};

// Per-app totals of an interval.
struct GroupTotals {
  // The listed apps, in the app sort order.
  std::vector<GroupRecord> groups;
  // Unlisted apps owned by the user.
  QuietGroups quiet;
  // Unlisted apps owned by "system" or "other-user"; absent when the later
  // reading has no other users' or system processes.
  std::optional<QuietGroups> quietSystem;

  friend bool operator==(const GroupTotals&, const GroupTotals&) = default;
};
