#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One power assertion: a process keeping the machine or its display awake.
struct PowerAssertion {
  // The holder (0 or more).
  int32_t pid = 0;
  // The process the assertion was taken for; present only when at least 1 and
  // different from `pid`.
  std::optional<int32_t> onBehalfOfPid;
  // Never empty.
  std::string type;
  // The holder's name, or that of the process it was taken for; never empty.
  std::optional<std::string> processName;
  // Creation time in unix seconds.
  std::optional<double> createdAt;
  // Present only when finite and greater than 0.
  std::optional<double> timeoutSeconds;
  // 255 when not reported.
  int64_t level = 255;

  // The process the assertion is charged to.
  int32_t ownerPid() const { return onBehalfOfPid ? *onBehalfOfPid : pid; }

  friend bool operator==(const PowerAssertion&, const PowerAssertion&) = default;
};

struct DisplayState {
  // Whether the built-in display is on; absent without a reading of it.
  std::optional<bool> builtInOn;
  // External displays that are on.
  int64_t externalOnCount = 0;

  bool anyOn() const { return builtInOn.value_or(false) || externalOnCount > 0; }

  friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

// JSON form (encoding only): "builtInOn" (left out when absent), "externalOnCount".
void to_json(nlohmann::json& json, const DisplayState& state);
void to_json(nlohmann::ordered_json& json, const DisplayState& state);

// One instant's clocks, displays, user idle time and power assertions.
struct PowerSnapshot {
  // Nanoseconds of the clock that stops while the machine sleeps.
  uint64_t uptimeNs = 0;
  // Nanoseconds of the clock that keeps running in sleep.
  uint64_t continuousNs = 0;
  // Unix seconds with fraction.
  double wallClockSeconds = 0;
  std::optional<DisplayState> display;
  // Nanoseconds since the last user input.
  std::optional<uint64_t> userIdleNs;
  // Absent when the list could not be read, empty when there are none.
  std::optional<std::vector<PowerAssertion>> assertions;

  friend bool operator==(const PowerSnapshot&, const PowerSnapshot&) = default;
};
