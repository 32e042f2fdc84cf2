#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "ui/foundations/content/AttentionItem.h"
#include "ui/foundations/content/ChipContent.h"
#include "ui/features/week/WeekContent.h"
#include "ui/features/week/WeekData.h"
#include "ui/foundations/live/PowerPresence.h"

// Pure rules that turn a loaded week into what the Week screen shows. Texts
// are fixed English, weekday names included, whatever the user's locale.
namespace WeekPresentation {

// Some day of either week was recorded and none of them has its apps'
// energy measured (UsageReport::energyMeasured): the week is shown by its
// apps' CPU time.
bool chartsCpu(const WeekData& data);

// Some day of either week knew of a battery, or the machine may have one
// (PowerPresence).
bool hasBattery(const WeekData& data, const PowerSources& sources);

// The tiles, bars, regressions and notes of a week. Only the days of this
// week begun so far, and the same weekdays of last week, go into the totals;
// `findings` are the findings model's current report and `states` the user
// states by finding id; `sources` says whether the machine may have a
// battery. Where the week is shown by its CPU (`chartsCpu`),
// the first tile, the bars and the first note are of the apps' CPU time in
// hours; a machine without a battery has no On battery tile.
WeekContent make(const WeekData& data, const std::vector<Finding>& findings,
                 const std::map<std::string, FindingState>& states,
                 const PowerSources& sources = PowerSources{});

// The chip comparing a figure with last week's: none when either is absent,
// "New this week" after a week of nothing, "Same as last week" within 5%,
// else "+15% vs last week" or "−70% vs last week". Only a rise of more than
// 20% in a figure where higher is worse gets the severity tone.
std::optional<ChipContent> comparison(std::optional<double> current, std::optional<double> previous,
                                      bool higherIsWorse);

// The line for a finding that came back after someone resolved it (it
// resurfaced, or an earlier finding of its rule and subject was resolved);
// none for any other finding.
std::optional<AttentionItem> regression(const Finding& finding, const std::map<std::string, FindingState>& states);

}  // namespace WeekPresentation
