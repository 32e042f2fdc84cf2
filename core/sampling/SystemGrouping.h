#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sampling/OtherProcess.h"
#include "core/sampling/ProcessGroup.h"

// Groups for processes of system accounts and of other users. Stateless; the
// only memory across passes is the coalition-group cache the caller keeps.
namespace SystemGrouping {

// "Other users": no bundle id, owner other-user, no device. Made once.
const ProcessGroup& otherUsers();

// Whether a uid is a system account: below 500, 4294967294 (−2), or one the
// platform reserves for system accounts, all without a name; otherwise when
// the account's name begins with "_" (no name: not one). `name` is called at
// most once, and only when the uid alone does not decide.
bool isSystemAccount(uint32_t uid, const std::function<std::optional<std::string>()>& name,
                     bool isPlatformSystemUID = false);

// A group for every pid of `facts`. A process in a coalition of one of the
// user's apps (`coalitionGroups`) counts with that app; any other coalition
// is one app, "Other users" when a member is not a system account, else a
// system app named after its leader (earliest start, then smallest pid),
// kept from `cache` while it stays a system app. `cache` is replaced by the
// coalition groups of this call.
std::unordered_map<int32_t, ProcessGroup> groups(const std::vector<OtherProcessFacts>& facts,
                                                 const std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups,
                                                 std::unordered_map<uint64_t, ProcessGroup>& cache);

}  // namespace SystemGrouping
