#pragma once

#include <optional>
#include <span>

#include "ui/foundations/content/TimelineContent.h"
#include "ui/foundations/live/PowerPresence.h"

// What a recorded period is shown by on a machine that may measure no power
// or have no battery. The Timeline and the popover's history tabs decide by
// these rules alike, so the sections agree.
namespace RecordedForms {

// The period has points and none carries the machine's power (measured or
// the battery's discharge): it is shown by its CPU, in cores. A period
// without points (a day before recording began) is shown as the machine's
// other days are: by its CPU only where it has no power meter (`sources`,
// which joins what the history ever recorded with the machine now), so a
// history that recorded power keeps showing power though the newest live
// reading measured none.
bool chartsCpu(std::span<const TimelinePoint> points, const PowerSources& sources);

// A point of the period or the charge at its end carries a battery charge,
// or the machine may have a battery (`sources`).
bool hasBattery(std::span<const TimelinePoint> points, std::optional<double> batteryPercentAtEnd,
                const PowerSources& sources);

}  // namespace RecordedForms
