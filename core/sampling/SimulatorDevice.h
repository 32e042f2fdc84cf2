#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One simulated device whose processes run on this machine. The UDID is kept
// upper-case; an empty UDID names a simulator coalition whose device was not
// identified.
struct SimulatorDevice {
  std::string udid;
  std::optional<std::string> name;
  std::optional<std::string> model;
  std::optional<std::string> runtime;

  SimulatorDevice() = default;
  // Stores the UDID upper-cased.
  SimulatorDevice(std::string udid, std::optional<std::string> name, std::optional<std::string> model,
                  std::optional<std::string> runtime);

  // The name shown for the device's group; never empty: "<name> (sim)", or
  // "<platform> Simulator <first 8 characters of the UDID>".
  std::string displayName() const;
  // The first word of the runtime ("iOS", "watchOS", …), when there is a runtime.
  std::optional<std::string> platformName() const;
  // "<model>, <runtime>" of those present; absent when both are.
  std::optional<std::string> details() const;

  friend bool operator==(const SimulatorDevice&, const SimulatorDevice&) = default;
};

template <>
struct std::hash<SimulatorDevice> {
  size_t operator()(const SimulatorDevice& device) const noexcept;
};

// JSON form: "udid", "name", "model", "runtime"; absent fields left out.
// Decoding requires "udid" and keeps it as written.
void to_json(nlohmann::json& json, const SimulatorDevice& device);
void to_json(nlohmann::ordered_json& json, const SimulatorDevice& device);
void from_json(const nlohmann::json& json, SimulatorDevice& device);
void from_json(const nlohmann::ordered_json& json, SimulatorDevice& device);
