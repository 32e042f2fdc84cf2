#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sampling/PowerSnapshot.h"
#include "platform/PowerManagement.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyValue.h"
#include "platform/ServiceRegistry.h"

// One display controller of the display hardware.
struct DisplayController {
  std::optional<std::string> role;
  std::optional<int64_t> powerState;

  friend bool operator==(const DisplayController&, const DisplayController&) = default;
};

// Takes one power snapshot: clocks, display state, user idle time and power
// assertions. Never fails: a part that cannot be read is absent.
class PowerSampler {
 public:
  PowerSampler();
  PowerSampler(platform::PowerManagement& power, platform::ServiceRegistry& registry,
               platform::ProcessTable& processes);
  PowerSampler(const PowerSampler&) = delete;
  PowerSampler& operator=(const PowerSampler&) = delete;

  PowerSnapshot read();

  // The short name of a process, decoded as UTF-8 with invalid sequences
  // replaced; none for a pid below 1, an unreadable process or an empty name.
  std::optional<std::string> processName(int32_t pid);

  // The controller of one display service's properties ("role", "DCPPowerState").
  static DisplayController displayController(const platform::PropertyValue::Dictionary& properties);
  // The display state of the controllers; none when no built-in ("DCP") or
  // external ("DCPEXT…") controller reported both fields.
  static std::optional<DisplayState> displayState(const std::vector<DisplayController>& controllers);
  // The assertions of the platform's assertion map, sorted by pid, type and
  // creation time; names not yet filled in from the process table. None when
  // the call failed.
  static std::optional<std::vector<PowerAssertion>> assertions(const platform::AssertionsByProcess& byProcess);

 private:
  std::optional<DisplayState> readDisplayState();
  std::optional<uint64_t> readUserIdleNs();
  std::optional<std::vector<PowerAssertion>> readAssertions();

  platform::PowerManagement& power_;
  platform::ServiceRegistry& registry_;
  platform::ProcessTable& processes_;
};
