#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sampling/ProcessGroup.h"

// The app list of a usage report or timeline. Index 0 is the ungrouped entry:
// rows recorded before app grouping and group ids without a stored group.
// Every other entry is one app identity (ProcessGroup::key), so two stored
// ids of the same app (a renamed app) share an index. Each stored id is
// resolved once, in ascending id order, when the list is made; the entry
// keeps the group of the first id of its identity.
class ReportApps {
 public:
  static constexpr size_t ungrouped = 0;

  explicit ReportApps(const std::unordered_map<int64_t, ProcessGroup>& groups);
  ReportApps(const ReportApps&) = delete;
  ReportApps& operator=(const ReportApps&) = delete;

  // The index of a stored group id; 0 for none or an unknown id.
  size_t index(std::optional<int64_t> groupID) const;

  // Entries, the ungrouped one included.
  size_t size() const { return groups_.size() + 1; }

  // The entry's group; none for the ungrouped entry.
  const ProcessGroup* group(size_t index) const;
  // The group's name, or the ungrouped entry's name.
  std::string_view name(size_t index) const;
  std::optional<std::string> bundleID(size_t index) const;
  // The ungrouped entry belongs to the user.
  GroupOwner owner(size_t index) const;

 private:
  std::vector<ProcessGroup> groups_;  // entry i + 1
  std::unordered_map<int64_t, size_t> indexByID_;
  // The same for small ids, by id; empty when the ids are too sparse.
  std::vector<size_t> denseIndex_;
};
