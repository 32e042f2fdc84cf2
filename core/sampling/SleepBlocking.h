#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/sampling/PowerSnapshot.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SleepBlocker.h"
#include "core/sampling/Snapshot.h"

// Turns power assertions into sleep blockers: per app and kind, how long it
// kept the machine or its display awake. Holds no state.
namespace SleepBlocking {

// Assertion types that keep the machine awake.
const std::unordered_set<std::string>& systemSleepTypes();
// Assertion types that keep the display awake.
const std::unordered_set<std::string>& displaySleepTypes();
// Holders whose own assertions are not charged to anyone.
const std::unordered_set<std::string>& ignoredProcessNames();

// An assertion younger than this is not counted.
inline constexpr double minimumAgeSeconds = 10.0;
inline constexpr std::string_view unknownProcessName = "(unknown process)";
// A smaller asleep time counts as 0.
inline constexpr double minimumAsleepSeconds = 0.001;

// The grouping key of blockers. Groups compare by their identity keys, so two
// groups that differ only in name fall under one key.
struct Key {
  ProcessGroup group;
  SleepBlockerKind kind = SleepBlockerKind::system;

  // Groups in their own order when their identity keys differ, else kinds by
  // raw text ("display" before "system").
  static bool isOrderedBefore(const Key& a, const Key& b);

  friend bool operator==(const Key&, const Key&) = default;
};

using GroupLookup = std::function<std::optional<ProcessGroup>(int32_t pid)>;

// The blockers of the assertions (in the given order), each assertion charged
// to the group of its owner pid in the snapshot. `intervalSeconds` caps
// `heldSeconds`; a negative or non-finite interval counts as 0.
std::vector<SleepBlocker> blockers(const std::vector<PowerAssertion>& assertions, const Snapshot& snapshot,
                                   double now, double intervalSeconds);
// The same with the caller's own pid-to-group lookup.
std::vector<SleepBlocker> blockers(const std::vector<PowerAssertion>& assertions, const GroupLookup& groupOf,
                                   double now, double intervalSeconds);

// `system` for a system-sleep type, `display` for a display-sleep type, else none.
std::optional<SleepBlockerKind> kind(std::string_view type);
// Whether `blockers` would count the assertion.
bool isBlocking(const PowerAssertion& assertion, double now);
// now − createdAt when that is positive and finite, else 0.
double age(const PowerAssertion& assertion, double now);
// The time slept between two snapshots, earlier first.
double asleepSeconds(const PowerSnapshot& earlier, const PowerSnapshot& later);

}  // namespace SleepBlocking

template <>
struct std::hash<SleepBlocking::Key> {
  size_t operator()(const SleepBlocking::Key& key) const noexcept;
};
