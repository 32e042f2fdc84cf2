/*
 * Converts a ProcessGroup to the texts of its process_group row and back. The row is found by its
 * owner and an identity text; the identity uses the bundle id when there is one, else a device
 * UDID that is not empty, else the name. The owner and device helpers give none for the user owner
 * and for a missing or empty UDID, which is written as SQL NULL. Reading a group back gives it no
 * device and treats unknown owner texts as the user's.
 */
#include "core/storage/StoredGroup.h"

#include <utility>

namespace StoredGroup {

std::optional<std::string_view> storedOwner(const ProcessGroup& group) {
  if (group.owner == GroupOwner::user) {
    return std::nullopt;
  }
  return toString(group.owner);
}

std::optional<std::string_view> storedDeviceID(const ProcessGroup& group) {
  if (!group.device || group.device->udid.empty()) {
    return std::nullopt;
  }
  return std::string_view(group.device->udid);
}

std::string storedIdentity(const ProcessGroup& group) {
  if (group.bundleID) {
    return "b:" + *group.bundleID;
  }
  if (const auto device = storedDeviceID(group)) {
    return "d:" + std::string(*device);
  }
  return "n:" + group.name;
}

std::string storedKey(const ProcessGroup& group) {
  // The user owner adds nothing before the bar, so a user group named "Finder" with no bundle id
  // or device gets the key "|n:Finder".
  std::string key(storedOwner(group).value_or(""));
  key += '|';
  key += storedIdentity(group);
  return key;
}

ProcessGroup fromStoredTexts(std::string name, std::optional<std::string> bundleID,
                             const std::optional<std::string>& ownerText) {
  GroupOwner owner = GroupOwner::user;
  if (ownerText) {
    owner = parseGroupOwner(*ownerText).value_or(GroupOwner::user);
  }
  return ProcessGroup(std::move(name), std::move(bundleID), owner, std::nullopt);
}

}  // namespace StoredGroup
