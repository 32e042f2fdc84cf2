#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/reader/GroupTotal.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/content/BarRowContent.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/features/popover/PopoverHistoryContent.h"
#include "ui/features/popover/PopoverHistoryData.h"
#include "ui/features/popover/PopoverTab.h"

// The builders of the popover's Battery and Today tabs. Pure: the current
// time comes in as an argument, so the same inputs always give the same
// content.
namespace PopoverHistoryPresentation {

// Rows of the "Who used it" list.
inline constexpr size_t barLimit = 5;
// Findings listed under it.
inline constexpr size_t findingLimit = 3;
// An average on battery above this (W) drains fast.
inline constexpr double drainingFastWatts = 15;
// The Today tab tells the time on battery from this many seconds.
inline constexpr double onBatteryShownSeconds = 60;
// CPU minutes are whole numbers from here on.
inline constexpr double wholeMinutesFrom = 100;
// The chart's window before anything was read (s).
inline constexpr std::chrono::seconds placeholderWindow{3600};

// The tab's content: from `data` when it belongs to `tab` (Battery or Today),
// else the placeholder that waits for the first read. `frame` is the newest
// live reading, `sources` whether the machine may have a battery and a power
// meter, `findings` the recent ones in the order to list them, and
// `forecastWatts` the battery forecast's draw.
PopoverHistoryContent content(const std::optional<PopoverHistoryData>& data, PopoverTab tab,
                              const std::optional<LiveFrame>& frame, const PowerSources& sources,
                              const std::vector<Finding>& findings, Date now, const TimeZone& zone,
                              std::optional<double> forecastWatts);

// Row `index` (from 0) of the list: the group's CPU minutes, and its bar
// relative to the first row's `leaderCpuSeconds`.
BarRowContent barRow(size_t index, const GroupTotal& group, double leaderCpuSeconds);

}  // namespace PopoverHistoryPresentation
