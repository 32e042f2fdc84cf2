/*
 * Recorded evidence of a battery wins; otherwise a missing frame, or a frame that carries a
 * battery, leaves room for one.
 */
#include "ui/foundations/live/BatteryPresence.h"

namespace BatteryPresence {

bool possible(const std::optional<LiveFrame>& latest) { return !latest || latest->battery.has_value(); }

bool has(const std::optional<LiveFrame>& latest, bool recorded) { return recorded || possible(latest); }

}  // namespace BatteryPresence
