#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/sampling/SimulatorDevice.h"

// Whose processes a group holds.
enum class GroupOwner { user, system, otherUser };

namespace GroupOwners {
// All cases in declaration order.
inline constexpr std::array<GroupOwner, 3> all{GroupOwner::user, GroupOwner::system, GroupOwner::otherUser};
}  // namespace GroupOwners

// "user", "system", "other-user".
std::string_view toString(GroupOwner owner);
// The owner of a raw text, or none for any other text.
std::optional<GroupOwner> parseGroupOwner(std::string_view text);

void to_json(nlohmann::json& json, GroupOwner owner);
void to_json(nlohmann::ordered_json& json, GroupOwner owner);
// Decoding fails (nlohmann::json::exception) on any text but the three raw values.
void from_json(const nlohmann::json& json, GroupOwner& owner);
void from_json(const nlohmann::ordered_json& json, GroupOwner& owner);

struct ProcessFacts;

// The unit the system calls an app. Two groups are the same app exactly when
// their identity keys are equal, whatever their names: a renamed app keeps
// its history.
struct ProcessGroup {
  std::string name;
  std::optional<std::string> bundleID;
  GroupOwner owner = GroupOwner::user;
  std::optional<SimulatorDevice> device;

  ProcessGroup() = default;
  ProcessGroup(std::string name, std::optional<std::string> bundleID, GroupOwner owner,
               std::optional<SimulatorDevice> device);

  // The group of a simulator device: its display name, owner user, the device.
  static ProcessGroup forDevice(const SimulatorDevice& device);
  // A process's own group: its app bundle's name and identifier, else the
  // process name; owner user, no device.
  static ProcessGroup forFacts(const ProcessFacts& facts);

  // owner raw value, "|", then "b:" + bundle id, else "d:" + device udid, else "n:" + name.
  std::string key() const;

  // Sort order: name (canonically compared scalars), then no bundle id before
  // one, then bundle id, then owner in declaration order. The device takes no
  // part.
  static bool isOrderedBefore(const ProcessGroup& a, const ProcessGroup& b);

  bool isUser() const { return owner == GroupOwner::user; }
  bool hasDevice() const { return device.has_value(); }

  // The parts of key() after the owner: 'b' and the bundle id, 'd' and the
  // device's udid, or 'n' and the name. Equality and hashing use them, so
  // that comparing groups builds no text.
  std::pair<char, std::string_view> identity() const;

  friend bool operator==(const ProcessGroup& a, const ProcessGroup& b) {
    return a.owner == b.owner && a.identity() == b.identity();
  }
};

template <>
struct std::hash<ProcessGroup> {
  size_t operator()(const ProcessGroup& group) const noexcept {
    const auto [kind, text] = group.identity();
    return std::hash<std::string_view>{}(text) * 31 + static_cast<size_t>(kind) * 7 + static_cast<size_t>(group.owner);
  }
};

// JSON form (encoding only): "name", "bundleID", "owner", "device"; absent ones left out.
void to_json(nlohmann::json& json, const ProcessGroup& group);
void to_json(nlohmann::ordered_json& json, const ProcessGroup& group);
