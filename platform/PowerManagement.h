#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/PropertyValue.h"

namespace platform {

// The power assertions of all processes: a map from pid (the key, a number) to
// the list of that process's assertion dictionaries ("AssertPID",
// "AssertType", "AssertionTrueType", "AssertionOnBehalfOfPID",
// "AssertStartWhen" (a date), "TimeoutSeconds", "Process Name",
// "AssertLevel"). Kept as entries because keys need not be texts.
struct AssertionsByProcess {
  // False when the call failed.
  bool succeeded = false;
  // None when the call succeeded without handing over a map.
  std::optional<std::vector<std::pair<PropertyValue, PropertyValue>>> entries;
};

// Clocks and power management. Nothing here throws; implementations are safe
// to call from several threads.
class PowerManagement {
 public:
  PowerManagement() = default;
  PowerManagement(const PowerManagement&) = delete;
  PowerManagement& operator=(const PowerManagement&) = delete;
  virtual ~PowerManagement() = default;

  // Nanoseconds of the clock that stops while the machine sleeps.
  virtual uint64_t uptimeNs() = 0;
  // Nanoseconds of the clock that keeps running in sleep.
  virtual uint64_t continuousNs() = 0;
  // Nanoseconds since 1970-01-01 UTC.
  virtual uint64_t wallClockNs() = 0;
  virtual AssertionsByProcess assertionsByProcess() = 0;
};

// This machine's power management (one shared instance).
PowerManagement& machinePowerManagement();

}  // namespace platform
