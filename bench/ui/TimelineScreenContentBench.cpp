// TimelinePresentation::content for a whole recorded day: 288 five-minute
// points (with battery changes, sleep and top apps), 30 findings (some fast
// drains) and 40 diagnostic-report totals. The Timeline screen rebuilds its
// content on the main thread at every redraw; the goal is under 1 ms per build.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/features/timeline/TimelinePresentation.h"

namespace {

// The start of the recorded day in unix seconds; every point, finding and report is placed at an
// offset from it.
constexpr int64_t midnight = 1794528000;
// 288 points of 300 s each make 86,400 s, exactly the span from since to until.
constexpr int pointCount = 288;
constexpr int findingCount = 30;
constexpr int reportCount = 40;

Date at(int64_t seconds) { return dateFromUnixSeconds(static_cast<double>(seconds)); }

DayTimelineData busyDay() {
  DayTimelineData data;
  data.day = at(midnight);
  data.since = at(midnight);
  data.until = at(midnight + 86400);
  data.span = TimelineSpan::day;
  data.scope = TimelineScope::wholeDay;
  for (int index = 0; index < pointCount; ++index) {
    TimelinePoint point;
    point.start = at(midnight + 300 * index);
    point.end = at(midnight + 300 * (index + 1));
    // Cycles through 40 to 99 percent.
    point.cpuPercent = 40 + index % 60;
    point.systemWatts = 4 + (index * 7) % 23;
    // Falls from 100 to 11 percent, then wraps back to 100 every 90 points.
    point.batteryPercent = 100 - (index % 90);
    // Alternates between mains and battery every 20 points (100 minutes), as whole fractions 0 or
    // 1.
    point.onBatteryFraction = (index / 20) % 2 == 0 ? 0 : 1;
    point.topApp = "Application " + std::to_string(index % 17);
    // Points 0, 48, 96, 144, 192 and 240, six in all, each carry 1200 s asleep.
    if (index % 48 == 0) {
      point.asleepSeconds = 1200;
    }
    data.points.push_back(std::move(point));
  }
  for (int index = 0; index < findingCount; ++index) {
    Finding finding;
    finding.id = "finding-" + std::to_string(index);
    // Cycles through every rule in order, so each rule appears at least once when there are no
    // more rules than findings.
    finding.rule = FindingRules::all[static_cast<size_t>(index) % FindingRules::all.size()];
    finding.title = "A finding about an application that did something";
    finding.subject.name = "Application " + std::to_string(index);
    // The last finding starts at 58,000 s and lasts 3,600 + 2,900 s, ending at 64,500 s, inside
    // the day.
    finding.period.start = midnight + 2000 * index;
    finding.period.end = finding.period.start + 3600 + 100 * index;
    finding.evidence = {FindingValue("averageWatts", "Average", 18.5, "W")};
    finding.cost = {FindingValue("energy", "Energy", 4.2, "Wh")};
    data.findings.push_back(std::move(finding));
  }
  std::vector<DiagnosticReportTotal> reports;
  for (int index = 0; index < reportCount; ++index) {
    DiagnosticReportTotal total;
    total.name = "process" + std::to_string(index);
    total.kind = index % 3 == 0 ? "crash" : "hang";
    total.origin = index % 5 == 0 ? "simulator" : "mac";
    total.reports = 1 + index % 4;
    // The last report starts at 81,900 s and ends 600 s later, still before the day's end at
    // 86,400 s.
    total.firstReportedAt = midnight + 2100 * index;
    total.lastReportedAt = total.firstReportedAt + 600;
    reports.push_back(std::move(total));
  }
  data.report.diagnosticReports = std::move(reports);
  data.report.sampleCount = 1440;
  data.report.averageSystemWatts = 11;
  data.report.onBatterySeconds = 40000;
  data.report.batteryPercentAtStart = 100;
  data.report.batteryPercentAtEnd = 31;
  data.report.sleep = SleepSummary{};
  data.report.sleep->asleepSeconds = 7200;
  return data;
}

void BM_TimelineScreenContent(benchmark::State& state) {
  const DayTimelineData data = busyDay();
  const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  // Now lies 3,600 s after the day ends, so the whole day is in the past.
  const Date now = at(midnight + 90000);
  for (auto _ : state) {
    TimelineScreenContent content = TimelinePresentation::content(data, false, std::nullopt, PowerSources{}, now, zone, 9.5);
    benchmark::DoNotOptimize(content);
  }
}
// Microseconds, to show timings against the 1 ms goal.
BENCHMARK(BM_TimelineScreenContent)->Unit(benchmark::kMicrosecond);

}  // namespace
