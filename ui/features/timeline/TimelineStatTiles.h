#pragma once

#include <optional>
#include <vector>

#include "core/reader/UsageReport.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/features/timeline/DayTimelineData.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/features/timeline/StatTileContent.h"

// The tiles above the Timeline chart: Power, Battery, Background, Sleep;
// where power is not measured, CPU, Battery, Power ("Not measured"), Sleep.
// A machine without a battery has no Battery tile.
namespace TimelinePresentation {

// The window has points and none carries the machine's power (measured or
// the battery's discharge), or it has none and neither the history nor the
// machine now measures power (`sources`): it is shown by its CPU.
bool chartsCpu(const DayTimelineData& data, const PowerSources& sources);

// The window carries a battery charge, or the machine may have a battery
// (`sources`). Without one there is no Battery tile.
bool hasBattery(const DayTimelineData& data, const PowerSources& sources);

// The tiles in that order, the Battery tile only where `hasBattery`. `endsNow` is the data's own flag;
// `background` and `maximum` are the chart's background watts and axis top
// (in cores where power is not measured).
// The fast-drain and background thresholds are those of the default findings
// configuration, never a user-adjusted one.
std::vector<StatTileContent> statTiles(const DayTimelineData& data, bool endsNow,
                                       const std::optional<LiveFrame>& latest, const PowerSources& sources, Date now,
                                       std::optional<double> forecastWatts, std::optional<double> background,
                                       double maximum);

// The Sleep tile of a day: while the data ends now, the whole hours awake
// since the later of the last point that slept a minute or more and the boot,
// or since the day's start followed by "+" when that lies before it (or
// neither is known); else the hours asleep.
StatTileValue daySleepValue(const DayTimelineData& data, bool endsNow, Date now);

// The Sleep tile of an hour span: minutes asleep under two hours, else hours.
StatTileValue asleepValue(const UsageReport& report);

}  // namespace TimelinePresentation
