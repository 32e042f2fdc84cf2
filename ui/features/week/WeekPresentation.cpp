#include "ui/features/week/WeekPresentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/CLocale.h"
#include "base/Numeric.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/foundations/text/FindingStatusWords.h"
#include "ui/foundations/text/MeasureTexts.h"
#include "ui/foundations/text/SymbolNames.h"

namespace WeekPresentation {
namespace {

constexpr std::string_view missing = "\u2014";
constexpr std::string_view minus = "\u2212";
constexpr std::string_view sameAsLastWeek = "Same as last week";
constexpr int64_t titleLimit = 256;
constexpr int64_t personLimit = 40;
constexpr double joulesPerWattHour = 3600;
constexpr double secondsPerHour = 3600;
// Changes smaller than this share of last week's figure read as the same.
constexpr double sameShare = 0.05;
// A rise above this share of a figure where higher is worse is flagged.
constexpr double severeShare = 0.2;

constexpr std::array<std::string_view, 7> shortNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> fullNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};

// What the chart and the first tile show of a day: the apps' energy, or
// where energy is not measured their CPU time.
enum class Figure { energy, cpu };

std::optional<double> figureOf(const WeekDayData& day, Figure figure) {
  return figure == Figure::energy ? day.appEnergyJoules : day.appCpuSeconds;
}

// The figure and time on battery of the first `count` days; both absent when
// none of them has the figure. Only days with the figure add their time, and
// the time stays absent unless one of those days knew of a battery.
struct Totals {
  std::optional<double> figure;
  std::optional<double> battery;
};

void add(Totals& sum, const WeekDayData& day, Figure figure) {
  const std::optional<double> value = figureOf(day, figure);
  if (!value) {
    return;
  }
  sum.figure = sum.figure.value_or(0) + *value;
  if (day.batteryKnown || sum.battery) {
    sum.battery = sum.battery.value_or(0) + day.onBatterySeconds;
  }
}

Totals totals(const std::vector<WeekDayData>& days, size_t count, Figure figure) {
  Totals sum;
  for (size_t i = 0; i < std::min(count, days.size()); ++i) {
    add(sum, days[i], figure);
  }
  return sum;
}

// Last week over as much time as this week has had: its days before today's
// weekday whole, and today's weekday up to the same moment. Without that
// partial day (an older load), the whole days as before.
Totals lastWeekSoFar(const WeekData& data, size_t daysSoFar, Figure figure) {
  if (!data.lastWeekSameTime || daysSoFar == 0) {
    return totals(data.lastWeek, daysSoFar, figure);
  }
  Totals sum = totals(data.lastWeek, daysSoFar - 1, figure);
  add(sum, *data.lastWeekSameTime, figure);
  return sum;
}

std::optional<double> figureOfDay(const std::vector<WeekDayData>& days, size_t index, Figure figure) {
  return index < days.size() ? figureOf(days[index], figure) : std::nullopt;
}

// Every day of both weeks, last week's partial day included.
std::vector<const WeekDayData*> allDays(const WeekData& data) {
  std::vector<const WeekDayData*> days;
  for (const auto* week : {&data.thisWeek, &data.lastWeek}) {
    for (const WeekDayData& day : *week) {
      days.push_back(&day);
    }
  }
  if (data.lastWeekSameTime) {
    days.push_back(&*data.lastWeekSameTime);
  }
  return days;
}

// A day's figure as the bars' spoken labels say it: "2.00 Wh", "1.5 CPU hours".
std::string spoken(double value, Figure figure) {
  if (figure == Figure::energy) {
    return Format::energy(value, Format::EnergyUnit::wattHours);
  }
  return CLocale::printed("%.1f", value / secondsPerHour) + " CPU hours";
}

// The first tile: the week's apps' energy in watt-hours, or their CPU time in
// hours, against last week so far.
WeekTile figureTile(const Totals& thisWeek, const Totals& lastWeek, Figure figure) {
  const bool cpu = figure == Figure::cpu;
  WeekTile tile{cpu ? "cpu" : "energy", cpu ? "CPU" : "Energy", std::string(missing), "",
                comparison(thisWeek.figure, lastWeek.figure, true)};
  if (thisWeek.figure) {
    tile.value = cpu ? CLocale::printed("%.1f", *thisWeek.figure / secondsPerHour)
                     : CLocale::printed("%.0f", *thisWeek.figure / joulesPerWattHour);
    tile.unit = cpu ? "CPU hours" : "Wh";
  }
  return tile;
}

ChipContent findingsChip(int64_t current, int64_t previous) {
  const int64_t difference = Numeric::saturatingSubtract(current, previous);
  if (difference == 0) {
    return ChipContent{std::string(sameAsLastWeek), ChipTone::neutral};
  }
  const uint64_t magnitude =
      difference < 0 ? uint64_t{0} - static_cast<uint64_t>(difference) : static_cast<uint64_t>(difference);
  std::string text = difference > 0 ? "+" : std::string(minus);
  text += std::to_string(magnitude) + " vs last week";
  return ChipContent{std::move(text), difference > 0 ? ChipTone::severity : ChipTone::neutral};
}

std::string barLabel(size_t index, std::optional<double> thisWeek, std::optional<double> lastWeek, Figure figure) {
  std::vector<std::string> parts;
  if (thisWeek) {
    parts.push_back(spoken(*thisWeek, figure) + " this week");
  }
  if (lastWeek) {
    parts.push_back(spoken(*lastWeek, figure) + " last week");
  }
  std::string label = std::string(fullNames[index]) + ": ";
  if (parts.empty()) {
    return label + "nothing recorded";
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    label += (i == 0 ? "" : ", ") + parts[i];
  }
  return label;
}

std::vector<WeekDayBars> bars(const WeekData& data, int64_t daysSoFar, Figure figure) {
  double scale = 1;
  for (const auto* week : {&data.thisWeek, &data.lastWeek}) {
    for (const WeekDayData& day : *week) {
      const std::optional<double> value = figureOf(day, figure);
      if (value && *value > scale) {
        scale = *value;
      }
    }
  }
  const int64_t begun = std::max<int64_t>(data.daysElapsed, 1);
  std::vector<WeekDayBars> result;
  for (size_t i = 0; i < shortNames.size(); ++i) {
    const std::optional<double> thisWeek =
        static_cast<int64_t>(i) < begun ? figureOfDay(data.thisWeek, i, figure) : std::nullopt;
    const std::optional<double> lastWeek = figureOfDay(data.lastWeek, i, figure);
    WeekDayBars pair;
    pair.label = std::string(shortNames[i]);
    if (lastWeek) {
      pair.lastWeek = *lastWeek / scale;
    }
    if (thisWeek) {
      pair.thisWeek = *thisWeek / scale;
    }
    pair.isToday = static_cast<int64_t>(i) == daysSoFar - 1;
    pair.accessibilityLabel = barLabel(i, thisWeek, lastWeek, figure);
    result.push_back(std::move(pair));
  }
  return result;
}

}  // namespace

bool chartsCpu(const WeekData& data) {
  const std::vector<const WeekDayData*> days = allDays(data);
  return std::any_of(days.begin(), days.end(), [](const WeekDayData* day) { return day->recorded; }) &&
         std::none_of(days.begin(), days.end(), [](const WeekDayData* day) { return day->appEnergyJoules.has_value(); });
}

bool hasBattery(const WeekData& data, const PowerSources& sources) {
  const std::vector<const WeekDayData*> days = allDays(data);
  return PowerPresence::has(
      sources, std::any_of(days.begin(), days.end(), [](const WeekDayData* day) { return day->batteryKnown; }));
}

WeekContent make(const WeekData& data, const std::vector<Finding>& findings,
                 const std::map<std::string, FindingState>& states, const PowerSources& sources) {
  const int64_t daysSoFar = std::clamp<int64_t>(data.daysElapsed, 1, 7);
  // Where energy is not measured the week is shown by its CPU time.
  const Figure figure = chartsCpu(data) ? Figure::cpu : Figure::energy;
  const Totals thisWeek = totals(data.thisWeek, static_cast<size_t>(daysSoFar), figure);
  const Totals lastWeek = lastWeekSoFar(data, static_cast<size_t>(daysSoFar), figure);

  WeekContent content;
  content.tiles.push_back(figureTile(thisWeek, lastWeek, figure));
  // A machine without a battery has no On battery tile.
  if (hasBattery(data, sources)) {
    content.tiles.push_back(WeekTile{"battery", "On battery",
                                     thisWeek.battery ? Format::duration(*thisWeek.battery) : std::string(missing),
                                     "", comparison(thisWeek.battery, lastWeek.battery, false)});
  }
  // Last week is compared with only where something was recorded then.
  const auto recorded = [](const WeekDayData& day) { return day.recorded || day.appEnergyJoules.has_value(); };
  const bool lastWeekEmpty = std::none_of(data.lastWeek.begin(), data.lastWeek.end(), recorded) &&
                             !(data.lastWeekSameTime && recorded(*data.lastWeekSameTime));
  content.tiles.push_back(WeekTile{
      "findings", "Findings", CLocale::decimal(data.findingsThisWeek), "",
      lastWeekEmpty ? std::nullopt : std::optional(findingsChip(data.findingsThisWeek, data.findingsLastWeek))});
  content.days = bars(data, daysSoFar, figure);
  if (figure == Figure::cpu) {
    content.chartTitle = "CPU by day";
    content.chartCaption = "Your apps' CPU time per day; one hour is one core busy for an hour";
  } else {
    content.chartTitle = "Energy by day";
    content.chartCaption = "Your apps' CPU energy per day";
  }
  for (const Finding& finding : findings) {
    if (std::optional<AttentionItem> item = regression(finding, states)) {
      content.regressions.push_back(std::move(*item));
    }
  }
  content.regressionsEmpty = "None of the resolved findings came back this week.";
  content.notes.push_back(
      figure == Figure::cpu
          ? std::string(MeasureTexts::cpuShown) + "."
          : "Energy is what your apps used through the CPU, the one energy figure kept for every day; it leaves "
            "out the display and the GPU.");
  if (lastWeekEmpty) {
    content.notes.push_back("Nothing was recorded last week, so there is nothing to compare with yet.");
  }
  return content;
}

std::optional<ChipContent> comparison(std::optional<double> current, std::optional<double> previous,
                                      bool higherIsWorse) {
  if (!current || !previous) {
    return std::nullopt;
  }
  if (*previous <= 0) {
    if (*current <= 0) {
      return std::nullopt;
    }
    return ChipContent{"New this week", ChipTone::neutral};
  }
  const double change = (*current - *previous) / *previous;
  if (std::fabs(change) < sameShare) {
    return ChipContent{std::string(sameAsLastWeek), ChipTone::neutral};
  }
  std::string text = change > 0 ? "+" : std::string(minus);
  text += CLocale::decimal(Numeric::roundToInt64(std::fabs(change) * 100)) + "% vs last week";
  const bool severe = higherIsWorse && change > severeShare;
  return ChipContent{std::move(text), severe ? ChipTone::severity : ChipTone::neutral};
}

std::optional<AttentionItem> regression(const Finding& finding, const std::map<std::string, FindingState>& states) {
  const auto found = states.find(finding.id);
  if (found == states.end()) {
    return std::nullopt;
  }
  const FindingState& state = found->second;
  std::string fixer;
  if (state.earlierResolved) {
    fixer = state.earlierResolved->resolvedBy;
  } else if (state.resurfaced) {
    fixer = state.setBy.value_or("someone");
  } else {
    return std::nullopt;
  }
  return AttentionItem{"regression:" + finding.id, std::string(symbolName(finding.rule)),
                       DisplayText::singleLine(finding.title, titleLimit),
                       std::string(FindingStatusWords::resolved) + " by " + DisplayText::singleLine(fixer, personLimit), finding.id};
}

}  // namespace WeekPresentation
