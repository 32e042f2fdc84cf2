/*
 * Assigns a group to every process outside the user's own apps. groups makes two passes over the
 * facts. The first finds, for each coalition not claimed by the user's apps, its earliest-started
 * member and whether any member is not a system account. The second maps each pid to its user app,
 * its coalition's picked group, a system group of its own, or the shared Other users group. The
 * caller's cache carries picked system groups between calls, so a coalition keeps its name when
 * its leader changes.
 */
#include "core/sampling/SystemGrouping.h"

namespace SystemGrouping {

namespace {

// Uses the app's name and bundle id when the process belongs to an app, else the process name.
ProcessGroup systemGroup(const OtherProcessFacts& facts) {
  if (facts.app) {
    return ProcessGroup(facts.app->name, facts.app->bundleID, GroupOwner::system, std::nullopt);
  }
  return ProcessGroup(facts.name, std::nullopt, GroupOwner::system, std::nullopt);
}

struct CoalitionMembers {
  const OtherProcessFacts* leader = nullptr;
  bool mixed = false;
};

// Ties on start time are broken by pid, so the leader does not depend on input order.
bool startsBefore(const OtherProcessFacts& a, const OtherProcessFacts& b) {
  return a.startMicroseconds < b.startMicroseconds || (a.startMicroseconds == b.startMicroseconds && a.pid < b.pid);
}

}  // namespace

const ProcessGroup& otherUsers() {
  static const ProcessGroup group("Other users", std::nullopt, GroupOwner::otherUser, std::nullopt);
  return group;
}

bool isSystemAccount(uint32_t uid, const std::function<std::optional<std::string>()>& name, bool isPlatformSystemUID) {
  if (uid < 500 || uid == 4294967294u || isPlatformSystemUID) {
    return true;
  }
  // name is called only after the numeric checks fail; an empty or missing name is not a system
  // account.
  const std::optional<std::string> account = name ? name() : std::nullopt;
  return account && !account->empty() && account->front() == '_';
}

std::unordered_map<int32_t, ProcessGroup> groups(const std::vector<OtherProcessFacts>& facts,
                                                 const std::unordered_map<uint64_t, ProcessGroup>& coalitionGroups,
                                                 std::unordered_map<uint64_t, ProcessGroup>& cache) {
  // Leaders of the coalitions that are not the user's.
  std::unordered_map<uint64_t, CoalitionMembers> members;
  for (const OtherProcessFacts& process : facts) {
    if (!process.coalitionID || coalitionGroups.contains(*process.coalitionID)) {
      continue;
    }
    // operator[] creates the entry on first sight, with no leader and not mixed.
    CoalitionMembers& coalition = members[*process.coalitionID];
    if (!process.isSystemAccount) {
      coalition.mixed = true;
    }
    if (coalition.leader == nullptr || startsBefore(process, *coalition.leader)) {
      // The pointer refers into facts, so members must not outlive this call; picked groups are
      // built as copies.
      coalition.leader = &process;
    }
  }

  std::unordered_map<uint64_t, ProcessGroup> picked;
  picked.reserve(members.size());
  for (const auto& [id, coalition] : members) {
    if (coalition.mixed) {
      picked.emplace(id, otherUsers());
    } else if (auto cached = cache.find(id); cached != cache.end() && cached->second.owner == GroupOwner::system) {
      picked.emplace(id, cached->second);
    } else {
      picked.emplace(id, systemGroup(*coalition.leader));
    }
  }
  // Replacing the cache drops coalitions absent from this call, so it holds only the current ones.
  cache = std::move(picked);

  std::unordered_map<int32_t, ProcessGroup> result;
  result.reserve(facts.size());
  for (const OtherProcessFacts& process : facts) {
    if (process.coalitionID) {
      const auto own = coalitionGroups.find(*process.coalitionID);
      // at() finds every id reaching here, since the first pass recorded each coalition not in
      // coalitionGroups.
      result.insert_or_assign(process.pid, own != coalitionGroups.end() ? own->second : cache.at(*process.coalitionID));
    } else if (process.isSystemAccount) {
      result.insert_or_assign(process.pid, systemGroup(process));
    } else {
      result.insert_or_assign(process.pid, otherUsers());
    }
  }
  return result;
}

}  // namespace SystemGrouping
