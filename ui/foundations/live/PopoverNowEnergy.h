#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/content/GroupRowContent.h"
#include "ui/foundations/live/LiveHistoryPoint.h"
#include "ui/foundations/live/PopoverNowInputs.h"
#include "ui/foundations/text/RateFormat.h"
#include "ui/foundations/content/UsingEnergyContent.h"
#include "ui/foundations/live/UsualBaseline.h"

// The "Using energy now" card: the apps using energy now, the system
// services and everything else, each with a sparkline of the last minutes and
// a comparison with the usual level. Values are estimates from the processes'
// CPU energy, in watts or, on battery with a known capacity, in percent of
// the battery per hour.
namespace PopoverNowPresentation {

// Horizontal slots of every sparkline.
inline constexpr int64_t sparklineSlotCount = 30;
// System services below this many watts in total get no row.
inline constexpr double systemRowMinimumWatts = 0.05;
// Process lines under the system row.
inline constexpr size_t systemSubRowCount = 5;

// The recent watts of a set of groups, oldest first, at most 30 values. An
// empty function stands for none: every sparkline is then empty.
using SparklineFunction = std::function<std::vector<double>(const std::unordered_set<ProcessGroup>&)>;

// The card of the recent live points up to the current date, or a
// placeholder while there are none or no frame.
UsingEnergyContent energy(const Inputs& inputs, int64_t maxRows);

// The card of each group's average watts: at most `maxRows` rows, the apps
// (owner user) by watts, then a "System" row for the other owners when they
// use 0.05 W or more (the apps keep at least one row), then "Everything
// else" for the apps left over. `systemWatts` is the Mac's own power.
UsingEnergyContent energyRows(const std::unordered_map<ProcessGroup, double>& wattsByApp, int64_t maxRows,
                              const std::optional<UsualBaseline>& baseline, const SparklineFunction& sparkline,
                              std::optional<double> systemWatts, const RateFormat& rateFormat);

// Where the apps' energy is not measured: the card of each group's CPU, in
// percent of one core, laid out as `energyRows`, with the not-measured note.
UsingEnergyContent cpuCard(const std::unordered_map<ProcessGroup, double>& cpuByApp, int64_t maxRows);

// The row of one app at position `index` among the app rows (the first is
// drawn as the top consumer).
GroupRowContent appRow(size_t index, const ProcessGroup& group, const std::optional<UsualBaseline>& baseline,
                       const RateFormat& rateFormat, const SparklineFunction& sparkline, double watts);

// For every point in order, the groups' watts added up (an absent group counts
// 0), reduced to 30 slots.
std::vector<double> sparkline(const std::unordered_set<ProcessGroup>& groups,
                              std::span<const LiveHistoryPoint* const> history);

// The values in at most `count` slots, oldest first: from the newest end,
// each slot the mean of ⌈size ÷ count⌉ values, the oldest taking what is
// left. Unchanged when the count is not positive or the values fit.
std::vector<double> slotMeans(std::span<const double> values, int64_t count);

}  // namespace PopoverNowPresentation
