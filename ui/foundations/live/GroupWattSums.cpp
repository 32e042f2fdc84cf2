/*
 * Keeps per-app watt sums in two parallel vectors, groups_ and sums_, indexed in the order groups
 * were first seen, while index_ maps each identity to its slot. Identities are views into the
 * stored group objects' own strings, so the first group given for an identity must stay alive as
 * long as the sums are used.
 */
#include "ui/foundations/live/GroupWattSums.h"

#include <functional>

GroupWattSums::Identity GroupWattSums::identityOf(const ProcessGroup& group) {
  if (group.bundleID) {
    // The identity prefers the bundle id, then the device's udid, then the name; the kind letter
    // keeps a name from matching an equal bundle id.
    return {group.owner, 'b', *group.bundleID};
  }
  if (group.device) {
    return {group.owner, 'd', group.device->udid};
  }
  return {group.owner, 'n', group.name};
}

size_t GroupWattSums::IdentityHash::operator()(const Identity& identity) const noexcept {
  const size_t text = std::hash<std::string_view>{}(identity.text);
  // The kind and owner are spread by a multiplicative constant and mixed into the text's hash, so
  // the same text under another kind or owner tends to land in another bucket.
  return text ^ (static_cast<size_t>(identity.kind) << 8 | static_cast<size_t>(identity.owner)) * 0x9E3779B97F4A7C15ull;
}

size_t GroupWattSums::add(const ProcessGroup& group, double watts) {
  // try_emplace stores the next free index only for a new identity; a known identity keeps its
  // slot, and its watts add to the existing sum.
  const auto [entry, inserted] = index_.try_emplace(identityOf(group), groups_.size());
  if (inserted) {
    groups_.push_back(&group);
    sums_.push_back(0);
  }
  sums_[entry->second] += watts;
  return entry->second;
}

void GroupWattSums::add(const std::unordered_map<ProcessGroup, double>& wattsByApp) {
  for (const auto& [group, watts] : wattsByApp) {
    add(group, watts);
  }
}

std::optional<size_t> GroupWattSums::indexOf(const ProcessGroup& group) const {
  const auto found = index_.find(identityOf(group));
  if (found == index_.end()) {
    return std::nullopt;
  }
  return found->second;
}

const ProcessGroup* GroupWattSums::top() const {
  std::optional<size_t> best;
  for (size_t index = 0; index < groups_.size(); ++index) {
    // A strictly larger sum replaces the best; between equal sums, the group that isOrderedBefore
    // puts first wins.
    if (!best || sums_[index] > sums_[*best] ||
        (sums_[index] == sums_[*best] && ProcessGroup::isOrderedBefore(*groups_[index], *groups_[*best]))) {
      best = index;
    }
  }
  return best ? groups_[*best] : nullptr;
}

std::unordered_map<ProcessGroup, double> GroupWattSums::averages(double count) const {
  std::unordered_map<ProcessGroup, double> result;
  result.reserve(groups_.size());
  for (size_t index = 0; index < groups_.size(); ++index) {
    result.emplace(*groups_[index], sums_[index] / count);
  }
  return result;
}
