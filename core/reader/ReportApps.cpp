/*
 * Maps stored group ids to app list entries, merging ids that share a group key; every lookup
 * reads the tables the constructor fills once.
 */
#include "core/reader/ReportApps.h"

#include <algorithm>

#include "core/reader/GroupTotal.h"

ReportApps::ReportApps(const std::unordered_map<int64_t, ProcessGroup>& groups) {
  std::vector<int64_t> ids;
  ids.reserve(groups.size());
  for (const auto& entry : groups) {
    ids.push_back(entry.first);
  }
  // Ascending order makes each identity's entry keep the group of its smallest id, whatever order
  // the map iterates in.
  std::sort(ids.begin(), ids.end());
  std::unordered_map<std::string, size_t> indexByKey;
  indexByID_.reserve(ids.size());
  for (const int64_t id : ids) {
    const ProcessGroup& group = groups.at(id);
    // Index 0 is the ungrouped entry, so new keys start at 1; a repeated key keeps its first
    // index, so ids 3 and 7 of one key both get 1.
    const auto [found, added] = indexByKey.try_emplace(group.key(), groups_.size() + 1);
    if (added) {
      groups_.push_back(group);
    }
    indexByID_.emplace(id, found->second);
  }
  // Stored ids count up from 1, so a table serves them without hashing.
  if (!ids.empty() && ids.front() >= 0 && ids.back() < static_cast<int64_t>(4 * ids.size() + 1024)) {
    // Gap ids, such as 3 and 4 for ids {1, 2, 5}, stay ungrouped here, as they would in the map.
    denseIndex_.assign(static_cast<size_t>(ids.back()) + 1, ungrouped);
    for (const auto& [id, index] : indexByID_) {
      denseIndex_[static_cast<size_t>(id)] = index;
    }
  }
}

size_t ReportApps::index(std::optional<int64_t> groupID) const {
  if (!groupID) {
    return ungrouped;
  }
  if (*groupID >= 0 && static_cast<uint64_t>(*groupID) < denseIndex_.size()) {
    return denseIndex_[static_cast<size_t>(*groupID)];
  }
  const auto found = indexByID_.find(*groupID);
  return found == indexByID_.end() ? ungrouped : found->second;
}

const ProcessGroup* ReportApps::group(size_t index) const {
  // An index of 0 or past the list gives null, which sends the accessors below to the ungrouped
  // name, no bundle ID and the user owner.
  return index == ungrouped || index > groups_.size() ? nullptr : &groups_[index - 1];
}

std::string_view ReportApps::name(size_t index) const {
  const ProcessGroup* entry = group(index);
  return entry ? std::string_view(entry->name) : GroupTotal::ungroupedName;
}

std::optional<std::string> ReportApps::bundleID(size_t index) const {
  const ProcessGroup* entry = group(index);
  return entry ? entry->bundleID : std::nullopt;
}

GroupOwner ReportApps::owner(size_t index) const {
  const ProcessGroup* entry = group(index);
  return entry ? entry->owner : GroupOwner::user;
}
