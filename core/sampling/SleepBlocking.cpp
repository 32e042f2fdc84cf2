/*
 * Sorts power assertions into system or display kinds and folds the counted ones into one blocker
 * per group and kind. blockingAge is the single filter, so isBlocking and blockers always agree on
 * what counts. blockers looks up each assertion's owner group, gathers the count and oldest age in
 * a hash map keyed by Key, then sorts by group order and kind text. asleepSeconds stands apart: it
 * compares the continuous and uptime clocks of two power snapshots.
 */
#include "core/sampling/SleepBlocking.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace SleepBlocking {

// Function-local statics build each set once, on first call, and hand every caller the same
// object.
const std::unordered_set<std::string>& systemSleepTypes() {
  static const std::unordered_set<std::string> types{"PreventUserIdleSystemSleep", "NoIdleSleepAssertion",
                                                     "PreventSystemSleep", "DenySystemSleep"};
  return types;
}

const std::unordered_set<std::string>& displaySleepTypes() {
  static const std::unordered_set<std::string> types{"PreventUserIdleDisplaySleep", "NoDisplaySleepAssertion"};
  return types;
}

const std::unordered_set<std::string>& ignoredProcessNames() {
  static const std::unordered_set<std::string> names{"powerd"};
  return names;
}

namespace {
// Kind text decides only when the identity keys match, so the sort order agrees with Key equality,
// and groups that differ only in name do not reorder anything.
bool orderedBefore(const ProcessGroup& groupA, SleepBlockerKind kindA, const ProcessGroup& groupB,
                   SleepBlockerKind kindB) {
  if (groupA.key() != groupB.key()) {
    return ProcessGroup::isOrderedBefore(groupA, groupB);
  }
  return toString(kindA) < toString(kindB);
}
}  // namespace

bool Key::isOrderedBefore(const Key& a, const Key& b) { return orderedBefore(a.group, a.kind, b.group, b.kind); }

std::optional<SleepBlockerKind> kind(std::string_view type) {
  // Copied into a std::string because the sets are keyed by std::string and count takes that key
  // type.
  const std::string text(type);
  if (systemSleepTypes().count(text) != 0) {
    return SleepBlockerKind::system;
  }
  if (displaySleepTypes().count(text) != 0) {
    return SleepBlockerKind::display;
  }
  return std::nullopt;
}

namespace {

// The age of a counted assertion, or none when it is not counted.
std::optional<double> blockingAge(const PowerAssertion& assertion, double now) {
  // A level below 1, or a type of neither kind, is never counted.
  if (assertion.level < 1 || !kind(assertion.type)) {
    return std::nullopt;
  }
  // Ignored holder names drop only assertions taken for the holder itself; one made on behalf of
  // another pid is still charged.
  if (!assertion.onBehalfOfPid && assertion.processName &&
      ignoredProcessNames().count(*assertion.processName) != 0) {
    return std::nullopt;
  }
  if (!assertion.createdAt || !std::isfinite(now)) {
    return std::nullopt;
  }
  const double assertionAge = now - *assertion.createdAt;
  // The negated comparisons also reject NaN. For example, an assertion created 5 s ago fails
  // minimumAgeSeconds (10), while one created 12 s ago passes with age 12.
  if (!std::isfinite(assertionAge) || !(assertionAge > 0) || !(assertionAge >= minimumAgeSeconds)) {
    return std::nullopt;
  }
  return assertionAge;
}

}  // namespace

bool isBlocking(const PowerAssertion& assertion, double now) { return blockingAge(assertion, now).has_value(); }

double age(const PowerAssertion& assertion, double now) {
  if (!assertion.createdAt || !std::isfinite(now)) {
    return 0;
  }
  const double result = now - *assertion.createdAt;
  return std::isfinite(result) && result > 0 ? result : 0;
}

std::vector<SleepBlocker> blockers(const std::vector<PowerAssertion>& assertions, const Snapshot& snapshot,
                                   double now, double intervalSeconds) {
  return blockers(
      assertions, [&snapshot](int32_t pid) { return snapshot.group(pid); }, now, intervalSeconds);
}

std::vector<SleepBlocker> blockers(const std::vector<PowerAssertion>& assertions, const GroupLookup& groupOf,
                                   double now, double intervalSeconds) {
  // An interval of -1 or of infinity becomes 0, which makes every heldSeconds 0.
  const double usableInterval = std::isfinite(intervalSeconds) && intervalSeconds >= 0 ? intervalSeconds : 0.0;
  std::unordered_map<Key, SleepBlocker> byKey;
  for (const PowerAssertion& assertion : assertions) {
    const auto assertionAge = blockingAge(assertion, now);
    if (!assertionAge) {
      continue;
    }
    // blockingAge already required a kind for this type, so the optional has a value here.
    const SleepBlockerKind assertionKind = *kind(assertion.type);
    std::optional<ProcessGroup> group = groupOf(assertion.ownerPid());
    if (!group) {
      // An owner pid with no group is charged to a user-owned group named after the holder
      // process, or the unknown name. All such assertions with one name share a key.
      group = ProcessGroup(assertion.processName.value_or(std::string(unknownProcessName)), std::nullopt,
                           GroupOwner::user, std::nullopt);
    }
    Key key{std::move(*group), assertionKind};
    auto found = byKey.find(key);
    if (found != byKey.end()) {
      SleepBlocker& blocker = found->second;
      blocker.assertionCount += 1;
      blocker.oldestAgeSeconds = std::max(blocker.oldestAgeSeconds, *assertionAge);
      // Held time follows the oldest assertion, capped by the interval. Ages 30 and 50 with a 40 s
      // interval give count 2, oldest 50 and held 40.
      blocker.heldSeconds = std::min(blocker.oldestAgeSeconds, usableInterval);
    } else {
      SleepBlocker blocker{key.group, assertionKind, std::min(*assertionAge, usableInterval), 1, *assertionAge};
      byKey.emplace(std::move(key), std::move(blocker));
    }
  }
  std::vector<SleepBlocker> result;
  result.reserve(byKey.size());
  // Hash-map order is arbitrary, so only the sort below fixes the output order.
  for (auto& entry : byKey) {
    result.push_back(std::move(entry.second));
  }
  std::sort(result.begin(), result.end(), [](const SleepBlocker& a, const SleepBlocker& b) {
    return orderedBefore(a.group, a.kind, b.group, b.kind);
  });
  return result;
}

double asleepSeconds(const PowerSnapshot& earlier, const PowerSnapshot& later) {
  // A clock that went backwards, such as snapshots passed in swapped, gives 0 instead of an
  // unsigned wrap.
  if (later.continuousNs < earlier.continuousNs || later.uptimeNs < earlier.uptimeNs) {
    return 0;
  }
  const uint64_t continuousDelta = later.continuousNs - earlier.continuousNs;
  const uint64_t uptimeDelta = later.uptimeNs - earlier.uptimeNs;
  // Continuous time keeps running during sleep while uptime stops, so the gap between them is time
  // asleep. Continuous +5 s and uptime +2 s give 3 s.
  if (uptimeDelta >= continuousDelta) {
    return 0;
  }
  const double seconds = static_cast<double>(continuousDelta - uptimeDelta) / 1'000'000'000.0;
  return seconds < minimumAsleepSeconds ? 0.0 : seconds;
}

}  // namespace SleepBlocking

// Hashes the identity key plus the kind text, the same parts Key equality compares, so equal keys
// hash alike.
size_t std::hash<SleepBlocking::Key>::operator()(const SleepBlocking::Key& key) const noexcept {
  std::string text = key.group.key();
  text += toString(key.kind);
  return std::hash<std::string>{}(text);
}
