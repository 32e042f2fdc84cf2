/*
 * Turns a history tab's read data, the newest live reading and the recent findings into what the
 * Battery or Today tab shows. `content` picks one of three shapes. The first is a placeholder
 * while no data of that tab has been read. The second is a no-battery sentence for the Battery tab
 * of a machine that recorded no charge. The third is the full content: hero chart, note, battery
 * detail and the "Who used it" rows. The hero starts from `baseHero`, and its series, gaps, value
 * and unit then follow whether the period is charted in watts or in CPU. The rows come from
 * `bars`, which orders groups by CPU time and hands each to `barRow`.
 */
#include "ui/features/popover/PopoverHistoryPresentation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/CLocale.h"
#include "core/reader/BatteryForecast.h"
#include "core/reader/Format.h"
#include "ui/foundations/content/ReadingGaps.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/foundations/live/RecordedForms.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/MeasureTexts.h"
#include "ui/features/popover/PopoverNowPresentation.h"
#include "ui/foundations/text/SystemServiceNames.h"
#include "ui/foundations/text/TimeLeftText.h"

namespace PopoverHistoryPresentation {

namespace {

constexpr const char* whoUsedIt = "Who used it";
constexpr const char* cpuMinutes = "CPU minutes";

// What the newest live reading says about the battery.
struct LiveValues {
  std::optional<BatteryState> battery;
  std::optional<PowerTelemetry> telemetry;
  // A full charge spread over a day (W).
  std::optional<double> fullDayWatts;

  // With no frame every field stays empty, so the hero gets no battery figure, no forecast and no
  // reference line.
  explicit LiveValues(const std::optional<LiveFrame>& frame) {
    if (frame) {
      battery = frame->battery;
      telemetry = frame->telemetry;
      // A frame without telemetry leaves the full-day figure empty even when it carries a battery
      // state.
      fullDayWatts = telemetry ? telemetry->fullDayWatts() : std::nullopt;
    }
  }
};

std::string_view heroLabel(PopoverTab tab) {
  return tab == PopoverTab::battery ? "Average on battery" : "Average today";
}

// The hero's caption where the period is shown by its CPU.
std::string_view cpuHeroLabel(PopoverTab tab) {
  return tab == PopoverTab::battery ? "Average CPU on battery" : "Average CPU today";
}

// Keeps the first `findingLimit` findings in their given order, each shaped as the Now tab shapes
// its lines; 5 findings give 3 lines, none give an empty list.
std::vector<AttentionItem> findingLines(const std::vector<Finding>& findings) {
  std::vector<AttentionItem> items;
  for (size_t index = 0; index < findings.size() && index < findingLimit; ++index) {
    items.push_back(PopoverNowPresentation::findingLine(findings[index]));
  }
  return items;
}

// The hero's fields that every content shares.
PowerHeroContent baseHero(PopoverTab tab, const LiveValues& live) {
  // The metric starts as power; `content` switches it and the label to CPU where power is not
  // measured, and fills the series, value and labels itself.
  PowerHeroContent hero;
  hero.label = std::string(heroLabel(tab));
  // Moved in as a string: GCC 12 warns of an overlapping copy (-Wrestrict)
  // where a literal is copied into the string.
  hero.unit = std::string("W");
  if (live.battery) {
    hero.batteryPercent = live.battery->percent;
    hero.batteryText = Format::percent(live.battery->percent);
  }
  hero.metric = NowChartMetric::power;
  return hero;
}

// Stands in for the Now tab and for data not yet read for this tab: an empty chart over the last
// `placeholderWindow` up to `now`, no rows, and the reading line in the list's place.
PopoverHistoryContent placeholderContent(PopoverTab tab, const LiveValues& live, const std::vector<Finding>& findings,
                                         Date now) {
  PowerHeroContent hero = baseHero(tab, live);
  hero.seriesStart = now - placeholderWindow;
  hero.seriesEnd = now;
  hero.endLabel = "Now";
  hero.chartSummary = "Not read yet";
  return PopoverHistoryContent{std::move(hero),        whoUsedIt,   cpuMinutes, {}, "Reading the history\u2026",
                               findingLines(findings), std::nullopt};
}

// The Battery tab of a machine without a battery: the sentence stands in for
// the hero, its chart and the list, which have nothing to tell.
PopoverHistoryContent noBatteryContent(PopoverTab tab, const LiveValues& live, const std::vector<Finding>& findings,
                                       const PopoverHistoryData& data) {
  PowerHeroContent hero = baseHero(tab, live);
  // The empty chart still spans the data's own period, so the time axis matches the tab's other
  // states.
  hero.seriesStart = data.since;
  hero.seriesEnd = data.until;
  hero.endLabel = "Now";
  hero.chartSummary = "No power readings in this period";
  PopoverHistoryContent content{std::move(hero),        whoUsedIt,   cpuMinutes, {}, std::nullopt,
                                findingLines(findings), std::nullopt};
  content.unavailable = std::string(MeasureTexts::noBatterySentence);
  return content;
}

// "%.1f", with a negative or undefined figure shown as 0.
std::string oneDecimal(double value) { return CLocale::printed("%.1f", value > 0 ? value : 0.0); }

// Only groups with positive CPU time count. The sort is stable, so ties keep the report's order.
// The first kept group is the leader that scales every bar: leaders of 120 s and 30 s give
// fractions 1 and 0.25.
std::vector<BarRowContent> bars(const std::optional<UsageReport>& report) {
  std::vector<const GroupTotal*> groups;
  if (report) {
    for (const GroupTotal& group : report->groups) {
      if (group.cpuSeconds > 0) {
        groups.push_back(&group);
      }
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const GroupTotal* a, const GroupTotal* b) { return a->cpuSeconds > b->cpuSeconds; });
  std::vector<BarRowContent> rows;
  for (size_t index = 0; index < groups.size() && index < barLimit; ++index) {
    // `groups.front()` is read only inside the loop, so an empty list never reaches it.
    rows.push_back(barRow(index, *groups[index], groups.front()->cpuSeconds));
  }
  return rows;
}

// Prefers the system's average draw on battery and falls back to the battery's discharge average;
// no report, or neither figure, gives none.
std::optional<double> batteryAverage(const std::optional<UsageReport>& report) {
  if (!report) {
    return std::nullopt;
  }
  return report->averageSystemWattsOnBattery ? report->averageSystemWattsOnBattery
                                             : report->averageDischargeWattsOnBattery;
}

}  // namespace

PopoverHistoryContent content(const std::optional<PopoverHistoryData>& data, PopoverTab tab,
                              const std::optional<LiveFrame>& frame, const PowerSources& sources,
                              const std::vector<Finding>& findings, Date now, const TimeZone& zone,
                              std::optional<double> forecastWatts) {
  const LiveValues live(frame);
  // Data left from the other tab is never shown under this one; the placeholder stays until this
  // tab's own read arrives.
  if (tab == PopoverTab::now || !data || data->tab != tab) {
    return placeholderContent(tab, live, findings, now);
  }
  const std::optional<UsageReport>& report = data->report;
  const std::optional<BatterySession>& session = data->session;
  // The data may still call a stretch ongoing that the live reading shows
  // has ended since.
  const bool ongoing = session && session->ongoing && !(live.battery && !live.battery->onBattery);
  // A stretch the live reading shows has ended counts as ended too, which picks the end clock
  // label and the "On power now" note below.
  const bool ended = session && !ongoing;
  const bool isBattery = tab == PopoverTab::battery;
  // A machine without a battery (PowerPresence) whose period recorded no
  // charge has no battery to speak of.
  const bool hasBattery =
      RecordedForms::hasBattery(data->points, report ? report->batteryPercentAtEnd : std::nullopt, sources);
  // Only the Battery tab gives way; Today keeps its full content without a battery.
  if (isBattery && !hasBattery) {
    return noBatteryContent(tab, live, findings, *data);
  }
  // Where power is not measured the period is shown by its CPU, in cores,
  // as the Timeline shows it.
  const bool cpuForm = RecordedForms::chartsCpu(data->points, sources);

  PowerHeroContent hero = baseHero(tab, live);
  // Set before the series is built, so the series, gaps and range summary all read CPU values.
  if (cpuForm) {
    hero.label = std::string(cpuHeroLabel(tab));
    hero.metric = NowChartMetric::cpu;
  }
  // Buckets with no value for the metric are left out rather than plotted as 0, and the gaps below
  // mark them. In the CPU form the value still goes into the sample's `watts` field.
  for (const TimelinePoint& point : data->points) {
    if (const std::optional<double> value = NowSeries::value(point, hero.metric)) {
      hero.series.push_back(PowerSample{point.start, *value, std::nullopt});
    }
  }
  hero.gaps = ReadingGaps::ofBuckets(data->points, {data->since, data->until}, [&hero](const TimelinePoint& point) {
    return NowSeries::value(point, hero.metric).has_value();
  });

  // Battery uses the on-battery average. Today prefers the whole day's system average and keeps
  // the on-battery one only when the report lacks it.
  const std::optional<double> onBattery = batteryAverage(report);
  std::optional<double> average = onBattery;
  if (!isBattery && report && report->averageSystemWatts) {
    average = report->averageSystemWatts;
  }

  std::optional<std::string> note;
  if (isBattery) {
    if (session) {
      hero.startLabel = clockTimeText(session->start, zone);
    }
    if (ended) {
      note = "On power now. The last time on battery: " + clockTimeText(session->start, zone) + "\u2013" +
             clockTimeText(session->end, zone);
    }
  } else {
    hero.startLabel = "00:00";
    // Fires only on Today, charted in watts, on a machine with a battery that spent under
    // `onBatteryShownSeconds` on battery, with no whole-day system average. The figure then falls
    // back to the on-battery average.
    if (hasBattery && !cpuForm && report && report->onBatterySeconds < onBatteryShownSeconds &&
        !report->averageSystemWatts) {
      note = "On power all day: older samples have the battery's power only.";
    }
  }

  if (live.battery && live.battery->onBattery) {
    // The forecast is tried with the live telemetry, the forecast draw and the period's average;
    // when it gives no hours, no detail is shown.
    if (const auto hours = BatteryForecast::hoursLeft(live.telemetry, forecastWatts, average)) {
      hero.batteryDetail = "\u2248" + timeLeftText(*hours) + " left";
    }
  } else if (live.battery) {
    hero.batteryDetail = live.battery->isCharging ? "Charging" : "On power";
  }
  // On Today a minute or more on battery overrides whatever detail was set above, so 5400 s shows
  // that duration followed by "on battery".
  if (!isBattery && report && report->onBatterySeconds >= onBatteryShownSeconds) {
    hero.batteryDetail = Format::duration(report->onBatterySeconds) + " on battery";
  }

  std::optional<double> capacity;
  // Only the Battery tab uses the capacity, and only a positive one, so the division below never
  // divides by zero.
  if (isBattery && live.telemetry && live.telemetry->fullChargeWattHours && *live.telemetry->fullChargeWattHours > 0) {
    capacity = live.telemetry->fullChargeWattHours;
  }
  if (cpuForm) {
    if (report && report->averageCpuPercent) {
      // The percent is divided by 100 to give cores, so 250 % shows as "2.5".
      hero.value = oneDecimal(*report->averageCpuPercent / 100);
    }
    hero.unit = std::string(NowChartMetrics::unit(NowChartMetric::cpu));
  } else {
    if (average) {
      // With a capacity the watts become percent of a full charge per hour: 6 W on a 60 Wh battery
      // shows "10.0" in %/h. Without one the watts stand as they are.
      hero.value = oneDecimal(capacity ? *average / *capacity * 100 : *average);
    }
    hero.unit = capacity ? "%/h" : "W";
  }
  // The chip reads the on-battery average on both tabs and in the CPU form as well.
  if (onBattery && *onBattery > drainingFastWatts) {
    hero.severityChip = "Draining fast";
  }
  // A line in watts has no place on a chart in cores.
  if (live.fullDayWatts && !cpuForm) {
    hero.referenceWatts = live.fullDayWatts;
    hero.referenceLabel = Format::watts(*live.fullDayWatts) + " lasts a full day";
  }
  // A stretch that ended closes the chart at its clock time; an ongoing one or Today ends at
  // "Now".
  hero.endLabel = ended ? clockTimeText(data->until, zone) : "Now";
  if (hero.series.empty()) {
    hero.chartSummary = "No power readings in this period";
  } else {
    // Compares the `watts` field, which holds cores in the CPU form, so the summary reports the
    // range of whichever metric is charted.
    const auto [lowest, highest] =
        std::minmax_element(hero.series.begin(), hero.series.end(),
                            [](const PowerSample& a, const PowerSample& b) { return a.watts < b.watts; });
    hero.chartSummary = NowChartMetrics::rangeSummary(hero.metric, lowest->watts, highest->watts);
  }
  hero.seriesStart = data->since;
  hero.seriesEnd = data->until;

  std::vector<BarRowContent> rows = bars(report);
  std::optional<std::string> placeholder;
  // On Battery the missing stretch takes priority over an empty list; on Today only the empty list
  // gives a line.
  if (isBattery && !session) {
    placeholder = "No time on battery in the last day.";
  } else if (rows.empty()) {
    placeholder = "No recorded CPU time in this period yet.";
  }
  return PopoverHistoryContent{
      std::move(hero),        whoUsedIt,      cpuMinutes, std::move(rows), std::move(placeholder),
      findingLines(findings), std::move(note)};
}

// The id tells rows apart across owners, the value prints the group's minutes, and the bar is
// scaled to the leader.
BarRowContent barRow(size_t index, const GroupTotal& group, double leaderCpuSeconds) {
  // Named as the other sections name it: the kernel's tree is "Linux kernel".
  const ProcessGroup identity(group.name, group.bundleID, group.owner, std::nullopt);
  const std::string name = SystemServiceNames::groupName(identity);
  // The id joins the name and bundle id with "|". A group not owned by the user also gets "|" and
  // its owner's text, so two groups of one name stay distinct.
  std::string id = group.name + "|" + group.bundleID.value_or("");
  // A system "python3" and the user's own are two rows: only the user's
  // keeps the plain id.
  if (group.owner != GroupOwner::user) {
    id += '|';
    id += toString(group.owner);
  }
  const double minutes = group.cpuSeconds / 60;
  BarRowContent row;
  row.id = std::move(id);
  row.name = name;
  row.bundleID = group.bundleID;
  row.symbol = SystemServiceNames::groupSymbol(identity);
  // Below `wholeMinutesFrom` one decimal is shown: 90 s is "1.5". From there whole minutes: 7200 s
  // is "120".
  row.value = CLocale::printed(minutes < wholeMinutesFrom ? "%.1f" : "%.0f", minutes);
  // A leader of 0 gives an empty bar rather than a division by zero.
  row.fraction = leaderCpuSeconds > 0 ? group.cpuSeconds / leaderCpuSeconds : 0;
  row.isLeader = index == 0;
  // The spoken label always keeps one decimal, whatever the shown value rounds to.
  row.accessibilityLabel = name + ", " + CLocale::printed("%.1f", minutes) + " CPU minutes";
  return row;
}

}  // namespace PopoverHistoryPresentation
