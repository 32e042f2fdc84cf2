/*
 * Turns a loaded period into the Timeline's capsules and its "What happened" rows. The `add…`
 * helpers each append one kind of row to a shared vector. `events` then moves the rows' dates into
 * the period, sorts them by date and by the rank of their id prefix, and keeps the latest rows
 * that fit. It may also put the reports-unavailable row at the top, leave out repeated clock times
 * and append the "now" row. `markFixed` runs afterwards on that list and rewrites the detail of
 * resolved finding rows. Each id's prefix is also its sort key, so the prefixes written here must
 * stay those in `eventKinds`.
 */
#include "ui/features/timeline/TimelineEvents.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/CLocale.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/text/DateTexts.h"
#include "ui/foundations/text/FindingStatusWords.h"
#include "ui/foundations/text/JoinedText.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/text/SymbolNames.h"
#include "ui/features/timeline/TimelineStatTiles.h"

namespace TimelinePresentation {
namespace {

// The length limit handed to DisplayText for every title and app name shown in a capsule or row.
constexpr int64_t nameLimit = 256;
constexpr std::string_view reportSymbol = "exclamationmark.triangle";
// Id prefixes in the order that breaks ties between events of one date.
constexpr std::array<std::string_view, 5> eventKinds{"power:", "peak:", "wake:", "finding:", "reports:"};
// The id keeps the "reports:" prefix, but this row is placed by hand after sorting and trimming,
// not by `kindRank`.
constexpr std::string_view reportsUnavailableID = "reports:unavailable";
// A CPU peak is named from one busy core on.
constexpr double leastPeakPercent = 100;

// A stored moment moved into the loaded period.
Date clamped(int64_t seconds, const DayTimelineData& data) {
  // Unlike `eventDate`, this ignores the first sample, so a capsule may begin before recording
  // did. Example: since 09:00 and until 12:00, a stored 08:30 becomes 09:00 and 13:00 becomes
  // 12:00.
  return std::min(std::max(LocalCalendar::dateFromWholeSeconds(seconds), data.since), data.until);
}

// An event's date moved into the loaded period, and no earlier than its first
// sample: nothing was recorded before it, though a point's slot or a finding
// may begin earlier.
Date eventDate(Date date, const DayTimelineData& data) {
  // With no first sample, the period's start is the lower bound. Example: since 00:00 and first
  // sample 07:12, a point whose slot starts at 07:00 is dated 07:12.
  const Date earliest = data.report.firstSampleAt ? LocalCalendar::dateFromWholeSeconds(*data.report.firstSampleAt)
                                                  : data.since;
  return std::min(std::max({date, data.since, earliest}), data.until);
}

// A total's capsule and its list row get the same id. Name and kind together keep a crash total
// and another kind's total of one app apart.
std::string reportsID(const DiagnosticReportTotal& total) { return "reports:" + total.name + "|" + total.kind; }

const std::vector<DiagnosticReportTotal>& reportTotals(const DayTimelineData& data) {
  // A static empty vector, so that a reference can still be returned when the report holds no
  // totals.
  static const std::vector<DiagnosticReportTotal> none;
  return data.report.diagnosticReports ? *data.report.diagnosticReports : none;
}

// A point counts as on battery only above the session share; a share exactly at it counts as on
// power.
bool isOnBattery(const TimelinePoint& point) { return point.onBatteryFraction > BatterySession::onBatteryShare; }

// "power:" or "wake:" and the point's start in unix seconds.
std::string pointID(std::string_view kind, const TimelinePoint& point) {
  // A point's start is unique among the points, so each kind gives each point one distinct id.
  return std::string(kind) + shortestDecimal(unixSeconds(point.start));
}

size_t kindRank(const std::string& id) {
  for (size_t rank = 0; rank < eventKinds.size(); ++rank) {
    if (id.starts_with(eventKinds[rank])) {
      return rank;
    }
  }
  // Ids with none of the five prefixes, such as "now", rank after all of them.
  return eventKinds.size();
}

void addPowerChanges(const DayTimelineData& data, std::vector<TimelineEvent>& events) {
  // Each point is compared with the one before it, so fewer than two points give no power rows.
  for (size_t index = 1; index < data.points.size(); ++index) {
    const TimelinePoint& previous = data.points[index - 1];
    const TimelinePoint& point = data.points[index];
    const bool unplugged = isOnBattery(point);
    if (unplugged == isOnBattery(previous)) {
      continue;
    }
    // The percent always comes from the point that was on power: the one before when unplugging,
    // this one when plugging in.
    const std::optional<double> percent = unplugged ? previous.batteryPercent : point.batteryPercent;
    TimelineEvent event;
    event.id = pointID("power:", point);
    event.date = point.start;
    event.title = unplugged ? "Unplugged" : "Plugged in";
    if (percent) {
      event.title += " at " + Format::percent(*percent);
    }
    event.dot = TimelineEvent::Dot::data;
    events.push_back(std::move(event));
  }
}

// Where power is not measured: the busiest point of the window.
void addCpuPeak(const DayTimelineData& data, std::vector<TimelineEvent>& events) {
  if (!chartsCpu(data, PowerSources{})) {
    return;
  }
  // On equal CPU, max_element keeps the first, so the earliest of the busiest points wins.
  const auto busiest = std::max_element(data.points.begin(), data.points.end(),
                                        [](const TimelinePoint& a, const TimelinePoint& b) {
                                          return a.cpuPercent < b.cpuPercent;
                                        });
  // The negated comparison also drops a NaN. No points gives `end`. Example: 100 (one full core)
  // gives a row, 99.5 does not.
  if (busiest == data.points.end() || !(busiest->cpuPercent >= leastPeakPercent)) {
    return;
  }
  TimelineEvent event;
  event.id = pointID("peak:", *busiest);
  event.date = busiest->start;
  // cpuPercent counts 100 per core and is divided by 100 before formatting.
  event.title = "CPU peak of " + NowChartMetrics::format(NowChartMetric::cpu, busiest->cpuPercent / 100);
  if (busiest->topApp) {
    event.detail = "Top: " + DisplayText::name(*busiest->topApp, nameLimit);
  }
  event.dot = TimelineEvent::Dot::data;
  events.push_back(std::move(event));
}

void addWakes(const DayTimelineData& data, std::vector<TimelineEvent>& events) {
  for (const TimelinePoint& point : data.points) {
    // The negated comparison drops NaN values as well as sleeps shorter than `leastWakeSeconds`
    // (600 s).
    if (!point.asleepSeconds || !(*point.asleepSeconds >= leastWakeSeconds)) {
      continue;
    }
    TimelineEvent event;
    event.id = pointID("wake:", point);
    event.date = point.start;
    event.title = "Woke after " + Format::duration(*point.asleepSeconds) + " asleep";
    event.dot = TimelineEvent::Dot::neutral;
    events.push_back(std::move(event));
  }
}

void addFindings(const DayTimelineData& data, const TimeZone& timeZone, std::vector<TimelineEvent>& events) {
  for (const Finding& finding : data.findings) {
    TimelineEvent event;
    event.id = "finding:" + finding.id;
    event.findingID = finding.id;
    // Dated at the finding's start; `events` later moves it into the period.
    event.date = LocalCalendar::dateFromWholeSeconds(finding.period.start);
    event.dot = TimelineEvent::Dot::warn;
    event.title = DisplayText::singleLine(finding.title, nameLimit);
    // `markFixed` may later replace this detail for a resolved finding.
    event.detail = finding.period.ongoing
                       ? "Still going"
                       : "Until " + clockTimeText(LocalCalendar::dateFromWholeSeconds(finding.period.end), timeZone);
    // Only the first cost is shown in the chip.
    event.chip = finding.cost.empty() ? "Finding" : "Finding \u00B7 " + finding.cost.front().valueText();
    events.push_back(std::move(event));
  }
}

void addReports(const DayTimelineData& data, const TimeZone& timeZone, std::vector<TimelineEvent>& events) {
  for (const DiagnosticReportTotal& total : reportTotals(data)) {
    TimelineEvent event;
    event.id = reportsID(total);
    event.date = LocalCalendar::dateFromWholeSeconds(total.firstReportedAt);
    event.dot = TimelineEvent::Dot::neutral;
    // Only the "crash" kind has its own singular and plural. Any other kind reads as its name plus
    // " reports" whatever the count.
    std::string noun = total.kind != "crash" ? total.kind + " reports" : total.reports == 1 ? "crash" : "crashes";
    event.title = CLocale::decimal(total.reports) + " " + noun + (total.origin == "simulator" ? " in a simulator" : "");
    std::string detail = DisplayText::name(total.name, nameLimit);
    // A single report has one time only, so no "until" is added.
    if (total.reports >= 2) {
      detail += ", until " + clockTimeText(LocalCalendar::dateFromWholeSeconds(total.lastReportedAt), timeZone);
    }
    event.detail = std::move(detail);
    events.push_back(std::move(event));
  }
}

// The row that stands in for the period's reports when the collector could not
// look for any. It keeps its place whatever else the period holds and is dated
// as early as an event can be: at the period's first sample.
TimelineEvent reportsUnavailable(const DayTimelineData& data) {
  TimelineEvent event;
  event.id = std::string(reportsUnavailableID);
  // `eventDate` of the period's start is the earliest date any row can get: the later of `since`
  // and the first sample, capped at `until`.
  event.date = eventDate(data.since, data);
  event.dot = TimelineEvent::Dot::neutral;
  event.title = "Crash reports are not available on this computer";
  event.detail = "No journal or report folder could be read while recording";
  return event;
}

// Example: battery at 80 and a day span with `awakeHours` "5" give the percent, then "awake for 5
// hours", joined by " · ". With no battery and no day span, the title is "Recording".
std::string nowTitle(const DayTimelineData& data, const std::optional<LiveFrame>& latest,
                     std::string_view awakeHours) {
  const std::optional<BatteryState> battery = latest ? latest->battery : std::nullopt;
  std::vector<std::string> parts;
  if (battery) {
    parts.push_back(Format::percent(battery->percent));
  }
  if (TimelineSpans::isDay(data.span)) {
    // "1+" is more than one hour; only a single whole hour is "hour".
    parts.push_back("awake for " + std::string(awakeHours) + (awakeHours == "1" ? " hour" : " hours"));
  } else if (battery) {
    // `onBattery` is checked before `isCharging`, so a frame reporting both reads "on battery".
    parts.push_back(battery->onBattery ? "on battery" : battery->isCharging ? "charging" : "on power");
  }
  std::string title = joinedText(parts, " \u00B7 ");
  return title.empty() ? "Recording" : title;
}

}  // namespace

// Findings are appended first, then report totals. The stable sort by start keeps that order at
// equal starts and keeps input order within each kind.
std::vector<TimelineCapsule> capsules(const DayTimelineData& data) {
  std::vector<TimelineCapsule> result;
  for (const Finding& finding : data.findings) {
    // The chart's band shows fast drains.
    if (finding.rule == FindingRule::fastDrain) {
      continue;
    }
    std::string text = DisplayText::singleLine(finding.title, nameLimit);
    if (finding.subject.name) {
      text += " \u00B7 " + DisplayText::name(*finding.subject.name, nameLimit);
    }
    result.push_back({"finding:" + finding.id, TimelineCapsule::Tone::finding,
                      std::string(symbolName(finding.rule)), std::move(text),
                      clamped(finding.period.start, data), clamped(finding.period.end, data)});
  }
  for (const DiagnosticReportTotal& total : reportTotals(data)) {
    // A total of one report gets a list row but no capsule.
    if (total.reports < 2) {
      continue;
    }
    const std::string noun = total.kind == "crash" ? "crashes" : total.kind + " reports";
    result.push_back({reportsID(total), TimelineCapsule::Tone::crash, std::string(reportSymbol),
                      CLocale::decimal(total.reports) + " " + noun + " \u00B7 " + DisplayText::name(total.name, nameLimit),
                      clamped(total.firstReportedAt, data), clamped(total.lastReportedAt, data)});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const TimelineCapsule& a, const TimelineCapsule& b) { return a.start < b.start; });
  return result;
}

std::vector<TimelineEvent> events(const DayTimelineData& data, bool endsNow, const std::optional<LiveFrame>& latest,
                                  std::string_view awakeHours, const TimeZone& timeZone) {
  std::vector<TimelineEvent> result;
  // Appending order decides the result only for rows equal in date, kind rank and id.
  addPowerChanges(data, result);
  addCpuPeak(data, result);
  addWakes(data, result);
  addFindings(data, timeZone, result);
  addReports(data, timeZone, result);
  // Dates are moved before sorting, so the sort and the trim use the dates the rows show.
  for (TimelineEvent& event : result) {
    event.date = eventDate(event.date, data);
  }
  std::stable_sort(result.begin(), result.end(), [](const TimelineEvent& a, const TimelineEvent& b) {
    if (a.date != b.date) {
      return a.date < b.date;
    }
    const size_t left = kindRank(a.id);
    const size_t right = kindRank(b.id);
    return left != right ? left < right : a.id < b.id;
  });
  // The unavailable row is added only when no report totals exist at all.
  const bool unavailable = data.report.reportsUnavailable() && reportTotals(data).empty();
  // Slots are reserved for the "now" and unavailable rows. With `eventLimit` 14 and both present,
  // 12 rows are kept.
  const size_t kept = eventLimit - (endsNow ? 1 : 0) - (unavailable ? 1 : 0);
  if (result.size() > kept) {
    // Erasing from the front keeps the latest rows. Example: 20 sorted rows with `endsNow` give
    // `kept` 13, so the first 7 are dropped.
    result.erase(result.begin(), result.end() - static_cast<std::ptrdiff_t>(kept));
  }
  if (unavailable) {
    TimelineEvent row = reportsUnavailable(data);
    // Before the other events of its moment, after those of earlier ones.
    const auto place = std::find_if(result.begin(), result.end(),
                                    [&row](const TimelineEvent& event) { return event.date >= row.date; });
    result.insert(place, std::move(row));
  }
  // The first row always gets its time, since an empty optional differs from any string.
  // `previousTime` moves on even when a time is left out. Example: 10:31, 10:31, 10:31, 10:45 give
  // "10:31", none, none, "10:45".
  std::optional<std::string> previousTime;
  for (TimelineEvent& event : result) {
    std::string time = clockTimeText(event.date, timeZone);
    if (time != previousTime) {
      event.time = time;
    }
    previousTime = std::move(time);
  }
  // Added after the trim and the time pass, so the "now" row is always kept, is dated `until` and
  // always shows "Now".
  if (endsNow) {
    TimelineEvent now;
    now.id = "now";
    now.date = data.until;
    now.time = "Now";
    now.isNow = true;
    now.title = nowTitle(data, latest, awakeHours);
    now.dot = TimelineEvent::Dot::data;
    result.push_back(std::move(now));
  }
  return result;
}

// Expects rows from `events`. Only rows with a `findingID` whose state is resolved change. A
// finding missing from `data` counts as not ongoing, and the new text replaces the "Until …" or
// "Still going" detail.
void markFixed(std::vector<TimelineEvent>& events, const DayTimelineData& data,
               const std::map<std::string, FindingState>& states) {
  for (TimelineEvent& event : events) {
    if (!event.findingID) {
      continue;
    }
    const auto state = states.find(*event.findingID);
    if (state == states.end() || state->second.status != FindingStatus::resolved) {
      continue;
    }
    const auto finding = std::find_if(data.findings.begin(), data.findings.end(),
                                      [&event](const Finding& candidate) { return candidate.id == *event.findingID; });
    const bool ongoing = finding != data.findings.end() && finding->period.ongoing;
    event.detail = FindingStatusWords::resolvedNow(ongoing);
  }
}

}  // namespace TimelinePresentation
