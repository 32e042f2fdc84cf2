#pragma once

#include <optional>
#include <unordered_map>

#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/environment/AppEnvironment.h"

// One applied live frame, reduced to what the charts draw.
struct LiveHistoryPoint {
  // The frame's date.
  Date date;
  // Apps drawing more than 0.005 W. Keys compare by the group's identity
  // key, so an app keeps its history through a change of name.
  std::unordered_map<ProcessGroup, double> wattsByApp;
  // Where the apps' energy is not measured: the apps using CPU, in percent of
  // one core (empty otherwise).
  std::unordered_map<ProcessGroup, double> cpuByApp;
  double systemCpuPercent = 0;
  std::optional<double> systemWatts;
  std::optional<double> gpuPercent;
  // The frame's used memory; always present in points the monitor makes.
  std::optional<double> memoryUsedBytes;

  friend bool operator==(const LiveHistoryPoint&, const LiveHistoryPoint&) = default;
};
