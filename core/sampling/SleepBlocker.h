#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/sampling/ProcessGroup.h"

// What an app kept awake. Kinds order by their raw texts, so "display" comes
// before "system" although "system" is declared first; the enumerator values
// are chosen so that the built-in comparison gives that order.
enum class SleepBlockerKind { system = 1, display = 0 };

namespace SleepBlockerKinds {
// All cases in declaration order.
inline constexpr std::array<SleepBlockerKind, 2> all{SleepBlockerKind::system, SleepBlockerKind::display};
}  // namespace SleepBlockerKinds

// "system", "display".
std::string_view toString(SleepBlockerKind kind);
// The kind of a raw text (exact, case-sensitive), or none.
std::optional<SleepBlockerKind> parseSleepBlockerKind(std::string_view text);

void to_json(nlohmann::json& json, SleepBlockerKind kind);
void to_json(nlohmann::ordered_json& json, SleepBlockerKind kind);

// One app's power assertions of one kind during an interval.
struct SleepBlocker {
  ProcessGroup group;
  SleepBlockerKind kind = SleepBlockerKind::system;
  // How much of the interval the app held the kind.
  double heldSeconds = 0;
  int64_t assertionCount = 0;
  double oldestAgeSeconds = 0;

  // Groups compare by their identity keys.
  friend bool operator==(const SleepBlocker&, const SleepBlocker&) = default;
};
