#include "core/sampling/ProcessGroup.h"

#include <stdexcept>

std::string_view toString(GroupOwner owner) {
  switch (owner) {
    case GroupOwner::user:
      return "user";
    case GroupOwner::system:
      return "system";
    case GroupOwner::otherUser:
      return "other-user";
  }
  return "user";
}

std::optional<GroupOwner> parseGroupOwner(std::string_view text) {
  for (GroupOwner owner : GroupOwners::all) {
    if (toString(owner) == text) {
      return owner;
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, GroupOwner owner) { json = std::string(toString(owner)); }
void to_json(nlohmann::ordered_json& json, GroupOwner owner) { json = std::string(toString(owner)); }

void from_json(const nlohmann::json& json, GroupOwner& owner) {
  if (!json.is_string()) {
    throw std::invalid_argument("a group owner must be a text");
  }
  const auto parsed = parseGroupOwner(json.get<std::string>());
  if (!parsed) {
    throw std::invalid_argument("unknown group owner \"" + json.get<std::string>() + "\"");
  }
  owner = *parsed;
}

ProcessGroup::ProcessGroup(std::string name, std::optional<std::string> bundleID, GroupOwner owner,
                           std::optional<SimulatorDevice> device)
    : name(std::move(name)), bundleID(std::move(bundleID)), owner(owner), device(std::move(device)) {}

ProcessGroup ProcessGroup::forDevice(const SimulatorDevice& device) {
  return ProcessGroup(device.displayName(), std::nullopt, GroupOwner::user, device);
}

std::string ProcessGroup::key() const {
  std::string result(toString(owner));
  result += '|';
  if (bundleID) {
    result += "b:";
    result += *bundleID;
  } else if (device) {
    result += "d:";
    result += device->udid;
  } else {
    result += "n:";
    result += name;
  }
  return result;
}

namespace {
template <typename Json>
void encodeGroup(Json& json, const ProcessGroup& group) {
  json = Json::object();
  json["name"] = group.name;
  if (group.bundleID) {
    json["bundleID"] = *group.bundleID;
  }
  json["owner"] = std::string(toString(group.owner));
  if (group.device) {
    Json device;
    to_json(device, *group.device);
    json["device"] = device;
  }
}
}  // namespace

void to_json(nlohmann::json& json, const ProcessGroup& group) { encodeGroup(json, group); }
void to_json(nlohmann::ordered_json& json, const ProcessGroup& group) { encodeGroup(json, group); }
