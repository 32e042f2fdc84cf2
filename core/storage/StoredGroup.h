#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/sampling/ProcessGroup.h"

// How an app group stands in a `process_group` row. A row is identified by
// its owner text and a text computed from its columns (the same computation
// as the row's unique index and the writer's look-up query), which differs
// from the in-memory identity key in one case: a group whose device has an
// empty UDID is stored without a device, so it is found by its name.
namespace StoredGroup {

// None (SQL NULL) for the user, "system", "other-user".
std::optional<std::string_view> storedOwner(const ProcessGroup& group);

// "b:" + bundle id (an empty one counts), else "d:" + device UDID when the
// device has a non-empty UDID, else "n:" + name.
std::string storedIdentity(const ProcessGroup& group);

// The stored owner ("" for the user), "|", the stored identity: the unique
// key of the group's row.
std::string storedKey(const ProcessGroup& group);

// The UDID written into the row's device column: none without a device or
// with an empty UDID.
std::optional<std::string_view> storedDeviceID(const ProcessGroup& group);

// A group made from stored texts, without a device: "system" and
// "other-user" give those owners, none and every other text the user.
ProcessGroup fromStoredTexts(std::string name, std::optional<std::string> bundleID,
                             const std::optional<std::string>& ownerText);

}  // namespace StoredGroup
