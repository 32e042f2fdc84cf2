#pragma once

#include <optional>

#include "ui/foundations/live/LiveFrame.h"

// Whether the machine has a battery to speak of, one rule for every section.
namespace BatteryPresence {

// The newest live reading leaves room for a battery: there is none yet, or
// it carries one.
bool possible(const std::optional<LiveFrame>& latest);

// The machine has a battery unless its newest live reading shows none and
// nothing `recorded` (the shown period's charges or time on battery) knew of
// one; before the first live reading it may still have one.
bool has(const std::optional<LiveFrame>& latest, bool recorded);

}  // namespace BatteryPresence
