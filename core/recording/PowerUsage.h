#pragma once

#include <optional>
#include <vector>

#include "core/sampling/PowerSnapshot.h"
#include "core/sampling/SleepBlocker.h"

// Sleep, displays, idle time and sleep blockers of an interval.
struct PowerUsage {
  // Time the machine slept during the interval.
  double asleepSeconds = 0;
  // The display state of the later power snapshot.
  std::optional<DisplayState> display;
  // Seconds since the last user input, from the later power snapshot.
  std::optional<double> userIdleSeconds;
  // Per app and kind.
  std::vector<SleepBlocker> sleepBlockers;

  friend bool operator==(const PowerUsage&, const PowerUsage&) = default;
};
