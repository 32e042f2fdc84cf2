/*
 * Gives ProcessGroup its owner texts, ordering, identity, key and JSON encoding. One table serves
 * both toString and parseGroupOwner, so the two stay inverse. JSON decoding of an owner throws on
 * unknown text instead of choosing a default. A group's identity is its bundle id if it has one,
 * else its device's udid, else its name; key() spells the same choice with the owner in front.
 */
#include "core/sampling/ProcessGroup.h"

#include "base/EnumText.h"
#include "base/UnicodeText.h"
#include "core/sampling/ProcessFacts.h"

namespace {

constexpr EnumText::Table<GroupOwner, 3> ownerTexts{{
    {GroupOwner::user, "user"},
    {GroupOwner::system, "system"},
    {GroupOwner::otherUser, "other-user"},
}};

}  // namespace

std::string_view toString(GroupOwner owner) { return EnumText::text(ownerTexts, owner, GroupOwner::user); }

std::optional<GroupOwner> parseGroupOwner(std::string_view text) { return EnumText::value(ownerTexts, text); }

void to_json(nlohmann::json& json, GroupOwner owner) { json = std::string(toString(owner)); }
void to_json(nlohmann::ordered_json& json, GroupOwner owner) { json = std::string(toString(owner)); }

namespace {
template <typename Json>
void decodeOwner(const Json& json, GroupOwner& owner) {
  const auto text = json.template get<std::string>();
  const auto parsed = parseGroupOwner(text);
  if (!parsed) {
    // Unknown text throws rather than defaulting, so a bad value is never silently read as some
    // owner.
    throw nlohmann::json::other_error::create(501, "unknown group owner \"" + text + "\"", &json);
  }
  owner = *parsed;
}
}  // namespace

void from_json(const nlohmann::json& json, GroupOwner& owner) { decodeOwner(json, owner); }
void from_json(const nlohmann::ordered_json& json, GroupOwner& owner) { decodeOwner(json, owner); }

ProcessGroup::ProcessGroup(std::string name, std::optional<std::string> bundleID, GroupOwner owner,
                           std::optional<SimulatorDevice> device)
    : name(std::move(name)), bundleID(std::move(bundleID)), owner(owner), device(std::move(device)) {}

ProcessGroup ProcessGroup::forDevice(const SimulatorDevice& device) {
  return ProcessGroup(device.displayName(), std::nullopt, GroupOwner::user, device);
}

ProcessGroup ProcessGroup::forFacts(const ProcessFacts& facts) {
  if (facts.app) {
    return ProcessGroup(facts.app->name, facts.app->bundleID, GroupOwner::user, std::nullopt);
  }
  return ProcessGroup(facts.name, std::nullopt, GroupOwner::user, std::nullopt);
}

bool ProcessGroup::isOrderedBefore(const ProcessGroup& a, const ProcessGroup& b) {
  // Canonical comparison makes differently composed forms of the same name tie, so they fall
  // through to the later keys.
  const auto byName = UnicodeText::compareCanonically(a.name, b.name);
  if (byName != std::strong_ordering::equal) {
    return byName == std::strong_ordering::less;
  }
  // At equal names, a group without a bundle id sorts before one with it.
  if (a.bundleID.has_value() != b.bundleID.has_value()) {
    return !a.bundleID.has_value();
  }
  if (a.bundleID) {
    const auto byIdentifier = UnicodeText::compareCanonically(*a.bundleID, *b.bundleID);
    if (byIdentifier != std::strong_ordering::equal) {
      return byIdentifier == std::strong_ordering::less;
    }
  }
  // Owners compare in enum declaration order: user, system, otherUser.
  return a.owner < b.owner;
}

// A group with both a bundle id and a device is identified by the bundle id alone. The returned
// view points into this group's own strings, so it is valid only while the group lives unchanged.
std::pair<char, std::string_view> ProcessGroup::identity() const {
  if (bundleID) {
    return {'b', *bundleID};
  }
  if (device) {
    return {'d', device->udid};
  }
  return {'n', name};
}

std::string ProcessGroup::key() const {
  // Example: a system group with bundle id "com.x" gives "system|b:com.x"; a user group named
  // "Tool" with neither gives "user|n:Tool".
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
    // The device is encoded by its own to_json into a value of the same JSON type, then stored
    // under "device".
    Json device;
    to_json(device, *group.device);
    json["device"] = device;
  }
}
}  // namespace

void to_json(nlohmann::json& json, const ProcessGroup& group) { encodeGroup(json, group); }
void to_json(nlohmann::ordered_json& json, const ProcessGroup& group) { encodeGroup(json, group); }
