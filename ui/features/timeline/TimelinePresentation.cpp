/*
 * Turns one loaded Timeline window into the screen's ready-to-show content. `content` is the main
 * path: it picks power or CPU as the metric and plots each point at its `sampleDate`. It then
 * derives the background line and the axis top from the plotted values, and fills the titles,
 * subtitle, tiles, axis labels, fast-drain band and events. The tiles are built before the events
 * because the events read the Sleep tile's value. `nearestPoint` uses the same plot dates, so a
 * selection lands on the drawn line. `isOfWindow` and `reading` let the caller draw data only
 * under its own window, and show a reading state otherwise.
 */
#include "ui/features/timeline/TimelinePresentation.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "base/Numeric.h"
#include "core/reader/Format.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/text/MeasureTexts.h"
#include "ui/foundations/content/PowerScale.h"
#include "ui/foundations/content/ReadingGaps.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/features/timeline/TimelineAxisLabels.h"
#include "ui/features/timeline/TimelineEvents.h"
#include "ui/features/timeline/TimelineStatTiles.h"
#include "base/SystemWords.h"

namespace TimelinePresentation {
namespace {

// The chart's watt axis never tops out below this.
constexpr double scaleFloor = 5;
// Below this much time on battery a period counts as on power.
constexpr double leastBatterySeconds = 60;
// The CPU chart's axis never tops out below one core.
constexpr double cpuScaleFloor = 1;
// Background watts need at least this many plotted values.
constexpr size_t leastBackgroundValues = 6;
constexpr std::string_view enDash = "\u2013";

// Joins both clock times with an unspaced en dash, as "09:30–10:30"; `dayClockRange` spaces the
// dash itself when the range crosses midnight.
std::string clockRange(Date from, Date to, const TimeZone& timeZone) {
  return clockTimeText(from, timeZone) + std::string(enDash) + clockTimeText(to, timeZone);
}

// Unix seconds cut toward zero, as the band compares them.
int64_t wholeSeconds(Date date) { return Numeric::clampToInt64(unixSeconds(date)); }

// The fast-drain finding drawn as the band: the longest, the first of equally long ones.
const Finding* bandFinding(const std::vector<Finding>& findings) {
  // Only `fastDrain` findings count. The strict `>` keeps the earlier of two equally long ones,
  // and the saturating subtraction keeps a huge period from overflowing. With no such finding the
  // result is null, and `content` then leaves the band unset.
  const Finding* longest = nullptr;
  for (const Finding& finding : findings) {
    if (finding.rule != FindingRule::fastDrain) {
      continue;
    }
    const auto length = [](const Finding& item) {
      return Numeric::saturatingSubtract(item.period.end, item.period.start);
    };
    if (!longest || length(finding) > length(*longest)) {
      longest = &finding;
    }
  }
  return longest;
}

// In whole-day scope the title reads "Power today" only while the day ends now. In session scope
// it reads "Power on battery" when the day has no session, and otherwise depends on whether that
// session is still live.
std::string dayChartTitle(const DayTimelineData& data, bool endsNow, bool liveSession, const TimeZone& timeZone) {
  if (data.scope == TimelineScope::wholeDay) {
    return endsNow ? "Power today" : "Power on " + dayTitle(data.day, timeZone);
  }
  if (!data.session) {
    return "Power on battery";
  }
  return liveSession ? "Power since unplugged" : "Last time on battery";
}

// The cases are tried in order. A pinned, not live, session shows its clock range, with the start
// and end percents after a middle dot when both are known. Otherwise both percents are shown with
// the time on battery, when at least 60 s were on battery. Otherwise a window with samples and
// under 60 s on battery gets an on-power line, in its older-samples wording when no sample carried
// the machine's own power. Anything else gives none.
std::optional<std::string> chartSubtitle(const DayTimelineData& data, bool liveSession, bool legacyPower,
                                         const TimeZone& timeZone) {
  const UsageReport& report = data.report;
  std::optional<std::string> percents;
  if (report.batteryPercentAtStart && report.batteryPercentAtEnd) {
    percents = Format::percent(*report.batteryPercentAtStart) + " \u2192 " + Format::percent(*report.batteryPercentAtEnd);
  }
  if (data.scope == TimelineScope::sinceUnplugged && data.session && !liveSession) {
    std::string range = clockRange(data.since, data.until, timeZone);
    return percents ? range + " \u00B7 " + *percents : range;
  }
  if (percents && report.onBatterySeconds >= leastBatterySeconds) {
    return *percents + ", " + Format::duration(report.onBatterySeconds) + " on battery";
  }
  // Without samples nothing tells where the power came from.
  if (report.onBatterySeconds < leastBatterySeconds && report.sampleCount > 0) {
    return legacyPower ? "On power: older samples have the battery's power only" : "On power";
  }
  return std::nullopt;
}

// A power title as the CPU chart's: "Power today" reads "CPU today".
std::string cpuTitle(std::string title) {
  // Only a leading "Power" is replaced, so "Last time on battery" stays as it is and "Power on
  // Mon, Mar 2" becomes "CPU on Mon, Mar 2".
  constexpr std::string_view power = "Power";
  if (title.starts_with(power)) {
    return "CPU" + title.substr(power.size());
  }
  return title;
}

}  // namespace

Date sampleDate(const TimelinePoint& point, Date until) {
  // Clamps the end into the bucket. With a 10:00–10:05 bucket and `until` at 10:03 the end is
  // 10:03, so the point sits at 10:01:30. With `until` before 10:00 the end becomes the start, so
  // the point sits at 10:00.
  const Date end = std::max(std::min(until, point.end), point.start);
  return point.start + (end - point.start) / 2;
}

std::optional<TimelinePoint> nearestPoint(Date date, const DayTimelineData& data) {
  // Saturating, so that dates far apart still compare.
  auto distance = [&](const TimelinePoint& point) {
    const int64_t ticks = Numeric::saturatingSubtract(date.time_since_epoch().count(),
                                                      sampleDate(point, data.until).time_since_epoch().count());
    return ticks < 0 ? Numeric::saturatingSubtract(0, ticks) : ticks;
  };
  const TimelinePoint* best = nullptr;
  int64_t bestDistance = 0;
  // The strict `<` below keeps the first of equally near points in `data.points` order; an empty
  // list gives none.
  for (const TimelinePoint& point : data.points) {
    const int64_t pointDistance = distance(point);
    if (!best || pointDistance < bestDistance) {
      best = &point;
      bestDistance = pointDistance;
    }
  }
  return best ? std::optional(*best) : std::nullopt;
}

bool isOfWindow(const DayTimelineData& data, const TimelineWindow& window, Date now, const TimeZone& timeZone) {
  // The span and the ends-now flag must both match first, so a pinned window never takes data
  // loaded as the latest one, nor the reverse.
  if (data.span != window.span || data.endsNow != window.isLatest()) {
    return false;
  }
  if (TimelineSpans::isDay(window.span)) {
    // A day window matches only data of the day start that the window computes at `now`.
    return data.day == window.dayStart(now, timeZone);
  }
  // The latest hour span moves with the clock: every load of it ends now.
  return window.isLatest() || data.until == window.range(now, timeZone).end;
}

TimelineScreenContent reading(TimelineWindowControls controls) {
  // Only `reading`, the placeholder and the controls are set; every other field keeps its default,
  // so the tiles, series and events stay empty.
  TimelineScreenContent result;
  result.reading = true;
  result.placeholder = std::string(readingLine);
  result.controls = std::move(controls);
  return result;
}

std::string dayTitle(Date date, const TimeZone& zone) { return DateTexts::weekdayMonthDay(date, zone); }

std::optional<double> backgroundWatts(const std::vector<double>& watts) {
  if (watts.size() < leastBackgroundValues) {
    return std::nullopt;
  }
  // Sorts a copy, leaving the caller's vector in its plotted order.
  std::vector<double> sorted = watts;
  // A total order, so that a value that is not a number cannot upset the sort.
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  const size_t last = sorted.size() - 1;
  // The index is 20% of the last index, rounded. Six values give round(1.0) = 1, the second
  // smallest; ten values give round(1.8) = 2, the third smallest. The `min` keeps the index in
  // range.
  const auto index = static_cast<size_t>(std::round(static_cast<double>(last) * 0.2));
  return sorted[std::min(last, index)];
}

std::string chartTitle(const DayTimelineData& data, bool endsNow, Date now, const TimeZone& timeZone) {
  // A window that ends now is named only by its span, with no clock range.
  if (endsNow) {
    switch (data.span) {
      case TimelineSpan::hour:
        return "Power in the last hour";
      case TimelineSpan::sixHours:
        return "Power in the last 6 hours";
      case TimelineSpan::twelveHours:
        return "Power in the last 12 hours";
      case TimelineSpan::day:
        return "Power today";
    }
  }
  // A window that ends at midnight belongs to the day before.
  const Date lastSecond = data.until - std::chrono::seconds(1);
  // The day word is "today" for the current local day, else the weekday-month-day title.
  const auto day = [&](Date date) {
    return LocalCalendar::sameDay(date, now, timeZone) ? std::string("today") : dayTitle(date, timeZone);
  };
  // "Power " goes before "today" and "Power on " before a date; this follows the start's day,
  // while the range's day follows the last second. A pinned 23:00-to-midnight window on Mon, Mar 2
  // reads "Power on Mon, Mar 2, 23:00–00:00".
  const bool startsToday = LocalCalendar::sameDay(data.since, now, timeZone);
  return (startsToday ? "Power " : "Power on ") + dayClockRange(data.since, data.until, lastSecond, timeZone, day);
}

std::string dayClockRange(Date start, Date end, Date endDay, const TimeZone& zone,
                          const std::function<std::string(Date)>& dayWord) {
  // When the start and `endDay` fall on one local day, that day is named once. Otherwise both days
  // are named and the dash is spaced, as in "Thu, Nov 12, 23:30 – today, 00:30".
  if (LocalCalendar::sameDay(start, endDay, zone)) {
    return dayWord(endDay) + ", " + clockRange(start, end, zone);
  }
  return dayWord(start) + ", " + clockTimeText(start, zone) + " " + std::string(enDash) + " " + dayWord(endDay) +
         ", " + clockTimeText(end, zone);
}

std::string chartSummary(double minimum, double maximum) {
  return NowChartMetrics::rangeSummary(NowChartMetric::power, minimum, maximum);
}

std::string cpuChartSummary(double minimum, double maximum) {
  return NowChartMetrics::rangeSummary(NowChartMetric::cpu, minimum, maximum);
}

TimelineScreenContent content(const DayTimelineData& data, bool endsNow, const std::optional<LiveFrame>& latest,
                              const PowerSources& sources, Date now, const TimeZone& timeZone,
                              std::optional<double> forecastWatts) {
  TimelineScreenContent result;
  const bool isDay = TimelineSpans::isDay(data.span);

  // Where power is not measured the chart draws the CPU, in cores.
  const bool cpuForm = chartsCpu(data, sources);
  result.metric = cpuForm ? NowChartMetric::cpu : NowChartMetric::power;
  std::vector<double> watts;
  watts.reserve(data.points.size());
  result.series.reserve(data.points.size());
  // Samples that all lack the machine's own power; a window without samples has none to lack it.
  bool legacyPower = !data.points.empty();
  const NowChartMetric metric = result.metric;
  const auto valueOf = [metric](const TimelinePoint& point) { return NowSeries::value(point, metric); };
  for (const TimelinePoint& point : data.points) {
    // Every point counts here, even one skipped below for lacking the chart's metric.
    legacyPower = legacyPower && !point.systemWatts;
    const std::optional<double> value = valueOf(point);
    // A point without a figure is left out of the series, the axis values and the summary; `gaps`
    // below marks its bucket, so the line breaks there.
    if (!value) {
      continue;
    }
    const Date date = sampleDate(point, data.until);
    result.series.push_back({date, *value, std::nullopt});
    watts.push_back(*value);
    if (point.topApp) {
      // When two points share a plot date, `insert_or_assign` keeps the later point's top app.
      result.pointDetails.insert_or_assign(date, "Top: " + *point.topApp);
    }
  }
  result.gaps = ReadingGaps::ofBuckets(data.points, {data.since, data.until},
                                       [&valueOf](const TimelinePoint& point) { return valueOf(point).has_value(); });
  // The background line is drawn only on power charts, since it is in watts.
  const std::optional<double> background = cpuForm ? std::nullopt : backgroundWatts(watts);
  // The axis top comes from the plotted values and the background, with a floor of 1 core or 5 W.
  result.maximum = PowerScale::maximum(watts, background, cpuForm ? cpuScaleFloor : scaleFloor);

  const bool ongoingSession = data.session && data.session->ongoing;
  const bool liveSession = endsNow && ongoingSession;
  // Hour spans mark the axis end as now whenever they end now. A day span does so only in
  // whole-day scope or while its session is ongoing, since a finished session ends before now.
  const bool endIsNow = endsNow && (!isDay || data.scope == TimelineScope::wholeDay || ongoingSession);

  // The tiles must exist before the events: `events` below reads `result.tiles.back()`, the Sleep
  // tile that `statTiles` always appends last.
  result.tiles = statTiles(data, endsNow, latest, sources, now, forecastWatts, background, result.maximum);
  result.dayTitle = dayTitle(data.day, timeZone);
  result.chartTitle = isDay ? dayChartTitle(data, endsNow, liveSession, timeZone)
                            : chartTitle(data, endsNow, now, timeZone);
  // Without a battery the on-power lines have nothing to tell.
  result.chartSubtitle = hasBattery(data, sources) ? chartSubtitle(data, liveSession, legacyPower, timeZone)
                                                  : std::nullopt;
  // In CPU form the subtitle becomes the CPU note, replacing any battery line.
  if (cpuForm) {
    result.chartTitle = cpuTitle(std::move(result.chartTitle));
    result.chartSubtitle = std::string(MeasureTexts::cpuShown);
  }
  result.start = data.since;
  result.end = data.until;
  result.axisLabels = isDay ? dayAxisLabels(data.since, data.until, endIsNow, timeZone)
                            : spanAxisLabels(data.since, data.until, data.span, endIsNow, timeZone);
  // The placeholder is set only when the report holds no sample at all; points that merely lack
  // the metric leave it unset.
  if (data.report.sampleCount == 0) {
    result.placeholder = isDay ? "No samples on this day." : "No samples in this period.";
  }
  if (watts.empty()) {
    result.chartSummary = "No power readings in this period";
  } else {
    // The summary spans the smallest and largest plotted values, in watts or cores as charted.
    const auto [smallest, largest] = std::minmax_element(watts.begin(), watts.end());
    result.chartSummary = cpuForm ? cpuChartSummary(*smallest, *largest) : chartSummary(*smallest, *largest);
  }

  // The band is clipped to the loaded window in whole Unix seconds, so a finding that began before
  // `since` starts the band at `since`. The label takes the first evidence value in "W"; without
  // one it reads just "Fast drain".
  if (const Finding* finding = bandFinding(data.findings)) {
    result.bandStart = LocalCalendar::dateFromWholeSeconds(std::max(finding->period.start, wholeSeconds(data.since)));
    result.bandEnd = LocalCalendar::dateFromWholeSeconds(std::min(finding->period.end, wholeSeconds(data.until)));
    const auto evidence = std::find_if(finding->evidence.begin(), finding->evidence.end(),
                                       [](const FindingValue& value) { return value.unit == "W"; });
    result.bandLabel = evidence == finding->evidence.end()
                           ? "Fast drain"
                           : "Fast drain \u00B7 " + Format::watts(evidence->value) + " avg";
  }
  result.referenceWatts = background;
  if (background) {
    result.referenceLabel = "Background " + Format::watts(*background);
  }
  result.capsules = capsules(data);

  // Only day spans offer scope choices. The session scope is offered only when the day has a
  // session, and then comes first.
  if (isDay) {
    result.scopes = data.session ? std::vector{TimelineScope::sinceUnplugged, TimelineScope::wholeDay}
                                 : std::vector{TimelineScope::wholeDay};
  }
  result.scope = data.scope;
  // The session choice reads "Since unplugged" while live or when there is no session to name,
  // else "Last time on battery".
  result.sessionScopeTitle = liveSession || !data.session ? "Since unplugged" : "Last time on battery";
  // While a day ends now the Sleep tile counts the hours awake.
  result.events = events(data, endsNow, latest, result.tiles.back().value, timeZone);
  // "Yet" only while the day goes on.
  result.emptyEvents = !isDay ? "Nothing in this period." : endsNow ? "Nothing on this day yet." : "Nothing on this day.";
  // A fixed default stepper, which the caller replaces.
  result.controls = {TimelineSpan::day, "", false, false, true, "Previous day", "Next day", "Show today"};
  return result;
}

}  // namespace TimelinePresentation
