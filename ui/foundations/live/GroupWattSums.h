#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sampling/ProcessGroup.h"

// Watts added up per app over many per-app maps, such as the live history's
// points. Groups are matched by their identity (what ProcessGroup::key
// spells out) without building the key text for every entry, which keeps a
// pass over 150 points of 200 apps cheap enough for every reading. The first
// group object seen for an identity stands for it. Holds references to the
// groups it was given: they must outlive it.
class GroupWattSums {
 public:
  GroupWattSums() = default;
  GroupWattSums(const GroupWattSums&) = delete;
  GroupWattSums& operator=(const GroupWattSums&) = delete;

  // Adds the watts to the group's sum and returns the group's index (the
  // order in which groups were first seen).
  size_t add(const ProcessGroup& group, double watts);
  // Adds every entry of the map.
  void add(const std::unordered_map<ProcessGroup, double>& wattsByApp);

  size_t size() const { return groups_.size(); }
  const ProcessGroup& group(size_t index) const { return *groups_[index]; }
  double sum(size_t index) const { return sums_[index]; }
  // The index of a group of the same identity, or none.
  std::optional<size_t> indexOf(const ProcessGroup& group) const;

  // The largest sum; between equal sums the group that sorts first
  // (ProcessGroup::isOrderedBefore). None without groups.
  const ProcessGroup* top() const;
  // Every sum divided by `count`, keyed by its group.
  std::unordered_map<ProcessGroup, double> averages(double count) const;

 private:
  // A group's identity as views into its own texts.
  struct Identity {
    GroupOwner owner = GroupOwner::user;
    // 'b' bundle id, 'd' simulator device, 'n' name.
    char kind = 'n';
    std::string_view text;

    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct IdentityHash {
    size_t operator()(const Identity& identity) const noexcept;
  };
  static Identity identityOf(const ProcessGroup& group);

  std::unordered_map<Identity, size_t, IdentityHash> index_;
  std::vector<const ProcessGroup*> groups_;
  std::vector<double> sums_;
};
