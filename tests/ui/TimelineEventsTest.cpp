/*
 * Tests TimelinePresentation::events, which turns a DayTimelineData into a dated list of
 * TimelineEvent rows: power changes, wakes, CPU peaks, findings, diagnostic-report totals, a
 * notice when reports could not be read, and a closing "now" row when the period ends now. It also
 * tests capsules, which turns findings and report bursts into spans, and markFixed, which rewrites
 * the details of finding rows from their saved state. Inputs come from TimelineFixtures builders
 * around midnight and noon, and all clock text is formatted in UTC. Rows sort by date, then kind,
 * then id. The list holds at most 14 rows, keeping the latest, and the "now" row counts toward
 * that limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/TimelineFixtures.h"
#include "ui/features/timeline/TimelineEvents.h"

namespace timeline_events_test {

using namespace TimelineFixtures;

// In UTC the fixture's midnight formats as 00:00, so the expected clock strings can be read
// straight off the offsets.
const TimeZone utc = TimeZone::utc();

// Ids give a compact view of which rows exist and in what order.
std::vector<std::string> idsOf(const std::vector<TimelineEvent>& events) {
  std::vector<std::string> ids;
  for (const TimelineEvent& event : events) {
    ids.push_back(event.id);
  }
  return ids;
}

// The data's own endsNow is passed through. awakeHours only appears in the "now" row's title, as
// "awake for 12+ hours".
std::vector<TimelineEvent> eventsOf(const DayTimelineData& data, const std::optional<LiveFrame>& latest = {},
                                    std::string_view awakeHours = "12+") {
  return TimelinePresentation::events(data, data.endsNow, latest, awakeHours, utc);
}

// A 5-minute point with a given on-battery fraction and end percent. The percent may be left empty
// to test titles without one.
TimelinePoint powerPoint(Date start, double onBatteryFraction, std::optional<double> percent) {
  TimelinePoint result = point(start, 5min);
  result.onBatteryFraction = onBatteryFraction;
  result.batteryPercent = percent;
  return result;
}

// A point counts as on battery only when its fraction is above 0.5. An unplug names the earlier
// point's percent (80, not 78), while a plug-in names the later point's (61, not 60). Either row
// is dated at the later point's start. Without a percent, the title has no "at" part. The two
// power points in a row (0.2 and 0) give no event.
TEST(TimelineEventsTest, PowerChangesNameTheRelevantPercent) {
  DayTimelineData data = today();
  data.endsNow = false;
  data.points = {powerPoint(midnight + 1h, 0.5, 80), powerPoint(midnight + 2h, 0.6, 78),
                 powerPoint(midnight + 3h, 1, 60), powerPoint(midnight + 4h, 0.2, 61),
                 powerPoint(midnight + 5h, 0, std::nullopt), powerPoint(midnight + 6h, 1, std::nullopt),
                 powerPoint(midnight + 7h, 0, std::nullopt)};
  const std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 4u);
  // A fraction of exactly 0.5 is on power, so the second point unplugged.
  EXPECT_EQ(events[0].title, "Unplugged at 80%");
  EXPECT_EQ(events[0].date, midnight + 2h);
  EXPECT_EQ(events[0].id, "power:1794535200.0");
  EXPECT_EQ(events[0].dot, TimelineEvent::Dot::data);
  EXPECT_EQ(events[0].detail, std::nullopt);
  EXPECT_EQ(events[0].chip, std::nullopt);
  EXPECT_EQ(events[0].findingID, std::nullopt);
  EXPECT_EQ(events[1].title, "Plugged in at 61%");
  EXPECT_EQ(events[2].title, "Unplugged");
  EXPECT_EQ(events[3].title, "Plugged in");
}

// A wake row needs at least 600 s asleep; 599 s gives none. It is dated at the point's start. The
// sleep length is written as 10m 0s for 600 s and 1h 30m for 5400 s.
TEST(TimelineEventsTest, WakesFromTenMinutesAsleep) {
  DayTimelineData data = today();
  data.endsNow = false;
  data.points = {point(midnight + 1h, 5min), point(midnight + 2h, 5min), point(midnight + 3h, 5min)};
  data.points[0].asleepSeconds = 599;
  data.points[1].asleepSeconds = 600;
  data.points[2].asleepSeconds = 5400;
  const std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "wake:1794535200.0");
  EXPECT_EQ(events[0].date, midnight + 2h);
  EXPECT_EQ(events[0].title, "Woke after 10m 0s asleep");
  EXPECT_EQ(events[0].dot, TimelineEvent::Dot::neutral);
  EXPECT_EQ(events[1].title, "Woke after 1h 30m asleep");
}

// A finding begun before the period is dated at its start, midnight. A newline in the title
// becomes a no-break space, a return symbol and another no-break space. The detail is "Until" and
// the local end time, or "Still going" when ongoing. The chip adds the cost's value and unit when
// there is one. Fast drains get a row but no capsule. A capsule's text joins the title and the
// subject name, and its start is clipped to midnight while its end stays.
TEST(TimelineEventsTest, FindingsGiveEventsAndAllButFastDrainsGiveCapsules) {
  DayTimelineData data = today();
  data.endsNow = false;
  Finding early = finding("early", FindingRule::highBackground, midnight - 2h, midnight + 3h + 30min, "High\nbackground");
  early.subject.name = "backupd";
  early.cost = {FindingValue("averageWatts", "Average", 16, "W")};
  Finding drain = finding("drain", FindingRule::fastDrain, midnight + 1h, noon + 1h, "Fast drain");
  drain.period.ongoing = true;
  data.findings = {early, drain};

  const std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "finding:early");
  EXPECT_EQ(events[0].findingID, "early");
  EXPECT_EQ(events[0].date, midnight);
  EXPECT_EQ(events[0].title, "High\u00A0\u23CE\u00A0background");
  EXPECT_EQ(events[0].detail, "Until 03:30");
  EXPECT_EQ(events[0].chip, "Finding \u00B7 16 W");
  EXPECT_EQ(events[0].dot, TimelineEvent::Dot::warn);
  EXPECT_EQ(events[1].id, "finding:drain");
  EXPECT_EQ(events[1].detail, "Still going");
  EXPECT_EQ(events[1].chip, "Finding");

  const std::vector<TimelineCapsule> capsules = TimelinePresentation::capsules(data);
  ASSERT_EQ(capsules.size(), 1u);
  EXPECT_EQ(capsules[0], (TimelineCapsule{"finding:early", TimelineCapsule::Tone::finding, "waveform.path.ecg",
                                          "High\u00A0\u23CE\u00A0background \u00B7 backupd", midnight,
                                          midnight + 3h + 30min}));
}

// A resolved finding's row says "Resolved", as its chip in Findings does;
// open and ignored findings keep their rows as they were.
TEST(TimelineEventsTest, ResolvedFindingsSayResolvedAndWhetherTheyStillGoOn) {
  DayTimelineData data = today();
  data.endsNow = false;
  Finding over = finding("over", FindingRule::highBackground, midnight, midnight + 3h, "Over");
  Finding going = finding("going", FindingRule::fastDrain, midnight + 1h, noon, "Going");
  going.period.ongoing = true;
  Finding ignored = finding("ignored", FindingRule::highBackground, midnight + 2h, midnight + 4h, "Ignored");
  data.findings = {over, going, ignored};
  FindingState resolved;
  resolved.status = FindingStatus::resolved;
  FindingState ignoring;
  ignoring.status = FindingStatus::ignored;

  std::vector<TimelineEvent> events = eventsOf(data);
  TimelinePresentation::markFixed(events, data, {{"over", resolved}, {"going", resolved}, {"ignored", ignoring}});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].detail, "Resolved");
  EXPECT_EQ(events[1].detail, "Resolved \u00B7 still going");
  EXPECT_EQ(events[2].detail, "Until 04:00");
}

// Report totals are dated at their start, clipped to midnight. Crashes pluralize ("1 crash", "31
// crashes"), while hangs always read "hang reports". The simulator source adds "in a simulator".
// The detail appends "until" and the end time only when the end differs from the start.
TEST(TimelineEventsTest, ReportTotalsGiveEventsAndBurstsGiveCapsules) {
  DayTimelineData data = today();
  data.endsNow = false;
  data.report.diagnosticReports = std::vector{
      reports("photoanalysisd", "crash", 31, midnight + 4h, midnight + 5h + 15min),
      reports("Notes", "crash", 1, midnight + 1h, midnight + 1h),
      reports("mds", "hang", 1, midnight + 2h, midnight + 2h),
      reports("SpringBoard", "crash", 2, midnight - 1h, noon + 1h, "simulator"),
  };
  const std::vector<TimelineEvent> events = eventsOf(data);
  struct Expected {
    std::string id;
    Date date;
    std::string title;
    std::string detail;
  };
  const std::vector<Expected> expected{
      {"reports:SpringBoard|crash", midnight, "2 crashes in a simulator", "SpringBoard, until 13:00"},
      {"reports:Notes|crash", midnight + 1h, "1 crash", "Notes"},
      {"reports:mds|hang", midnight + 2h, "1 hang reports", "mds"},
      {"reports:photoanalysisd|crash", midnight + 4h, "31 crashes", "photoanalysisd, until 05:15"},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(events[index].id, expected[index].id);
    EXPECT_EQ(events[index].date, expected[index].date) << expected[index].id;
    EXPECT_EQ(events[index].title, expected[index].title);
    EXPECT_EQ(events[index].detail, expected[index].detail);
    EXPECT_EQ(events[index].dot, TimelineEvent::Dot::neutral);
    EXPECT_EQ(events[index].chip, std::nullopt);
  }

  // Single reports give no capsule; the rest sort by start.
  const std::vector<TimelineCapsule> capsules = TimelinePresentation::capsules(data);
  ASSERT_EQ(capsules.size(), 2u);
  EXPECT_EQ(capsules[0], (TimelineCapsule{"reports:SpringBoard|crash", TimelineCapsule::Tone::crash,
                                          "exclamationmark.triangle", "2 crashes \u00B7 SpringBoard", midnight, noon}));
  EXPECT_EQ(capsules[1].text, "31 crashes \u00B7 photoanalysisd");
  EXPECT_EQ(capsules[1].start, midnight + 4h);
  EXPECT_EQ(capsules[1].end, midnight + 5h + 15min);

  // A hang burst of three also becomes a capsule, and its text uses "hang reports".
  data.report.diagnosticReports = std::vector{reports("mds", "hang", 3, midnight + 2h, midnight + 3h)};
  EXPECT_EQ(TimelinePresentation::capsules(data)[0].text, "3 hang reports \u00B7 mds");
}

// Capsules sort by start, and at an equal start the finding comes before the reports. Crash-loop
// and memory-growth findings both get capsules.
TEST(TimelineEventsTest, CapsulesOfOneStartKeepFindingsBeforeReports) {
  DayTimelineData data = today();
  data.report.diagnosticReports = std::vector{reports("Xcode", "crash", 5, midnight + 1h, midnight + 2h)};
  data.findings = {finding("late", FindingRule::crashLoop, midnight + 3h, midnight + 4h),
                   finding("same", FindingRule::memoryGrowth, midnight + 1h, midnight + 5h)};
  std::vector<std::string> ids;
  for (const TimelineCapsule& capsule : TimelinePresentation::capsules(data)) {
    ids.push_back(capsule.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"finding:same", "reports:Xcode|crash", "finding:late"}));
}

// Five rows share one date. They order as power, wake, finding, reports, and the two findings
// order by id, so "a" comes before "b".
TEST(TimelineEventsTest, EventsOfOneDateOrderByKindThenId) {
  DayTimelineData data = today();
  data.endsNow = false;
  const Date at = midnight + 2h;
  data.points = {powerPoint(at - 5min, 0, 90), powerPoint(at, 1, 89)};
  data.points[1].asleepSeconds = 900;
  data.findings = {finding("b", FindingRule::memoryGrowth, at, at + 1h), finding("a", FindingRule::memoryGrowth, at, at + 1h)};
  data.report.diagnosticReports = std::vector{reports("Notes", "crash", 1, at, at)};
  EXPECT_EQ(idsOf(eventsOf(data)), (std::vector<std::string>{"power:1794535200.0", "wake:1794535200.0",
                                                             "finding:a", "finding:b", "reports:Notes|crash"}));
}

// A row shows its time only when it is the first in its clock minute. 02:00:20 and 02:00:59 are
// blank, while 02:01:00 starts a new minute.
TEST(TimelineEventsTest, OnlyTheFirstOfAMinuteShowsItsTime) {
  DayTimelineData data = today();
  data.endsNow = false;
  data.findings = {finding("1", FindingRule::memoryGrowth, midnight + 2h, noon),
                   finding("2", FindingRule::memoryGrowth, midnight + 2h + 20s, noon),
                   finding("3", FindingRule::memoryGrowth, midnight + 2h + 59s, noon),
                   finding("4", FindingRule::memoryGrowth, midnight + 2h + 60s, noon)};
  const std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].time, "02:00");
  EXPECT_EQ(events[1].time, std::nullopt);
  EXPECT_EQ(events[2].time, std::nullopt);
  EXPECT_EQ(events[3].time, "02:01");
}

// There are 20 findings 10 minutes apart. When the period ends now, 13 findings (f107 to f119)
// plus the "now" row fill the 14 slots. The "now" row is dated at noon, shows "Now" as its time
// and uses the data dot.
TEST(TimelineEventsTest, TheLatestEventsAreKeptAndNowIsAppended) {
  DayTimelineData data = today();
  for (int index = 0; index < 20; ++index) {
    data.findings.push_back(finding("f" + std::to_string(100 + index), FindingRule::memoryGrowth,
                                    midnight + std::chrono::minutes(10 * index), noon));
  }
  std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 14u);
  EXPECT_EQ(events.front().id, "finding:f107");
  EXPECT_EQ(events[12].id, "finding:f119");
  const TimelineEvent& now = events.back();
  EXPECT_EQ(now.id, "now");
  EXPECT_EQ(now.date, noon);
  EXPECT_EQ(now.time, "Now");
  EXPECT_TRUE(now.isNow);
  EXPECT_EQ(now.dot, TimelineEvent::Dot::data);
  EXPECT_EQ(now.title, "awake for 12+ hours");

  // Without the "now" row, the same limit keeps one more finding, f106.
  data.endsNow = false;
  events = eventsOf(data);
  ASSERT_EQ(events.size(), 14u);
  EXPECT_EQ(events.front().id, "finding:f106");
  EXPECT_EQ(events.back().id, "finding:f119");

  // With no source of rows and no "now" row, the list is empty.
  data.findings.clear();
  EXPECT_TRUE(eventsOf(data).empty());
}

// When samples exist but none was checked for reports, a "reports:unavailable" row is dated at the
// first sample. It takes one of the 14 slots, so a full list of findings drops its earliest.
// Earlier findings are dated at the first sample too and sort after the notice. Being in the same
// minute, they show no time.
TEST(TimelineEventsTest, APeriodRecordedWithoutReportsSaysSoWhereRecordingBegan) {
  std::vector<Finding> full;
  for (int index = 0; index < 20; ++index) {
    full.push_back(finding("f" + std::to_string(100 + index), FindingRule::memoryGrowth,
                           midnight + 10min + std::chrono::minutes(10 * index), noon));
  }
  const Date began = midnight + 7h + 23min;
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    Date firstSample;
    // The first events' ids and clock times; "now" closes every list.
    std::vector<std::pair<std::string, std::optional<std::string>>> head;
  };
  const std::vector<Case> cases{
      // A full list keeps the row and gives up its earliest finding for it.
      {"a full list", full, midnight + 5min,
       {{"reports:unavailable", "00:05"}, {"finding:f108", "01:30"}, {"finding:f109", "01:40"}}},
      // Not at the period's start: nothing was recorded before it.
      {"recording began late", {}, began, {{"reports:unavailable", "07:23"}}},
      {"a finding carried over from the day before",
       {finding("early", FindingRule::memoryGrowth, midnight - 2h, noon)},
       began,
       {{"reports:unavailable", "07:23"}, {"finding:early", std::nullopt}}},
      {"a finding at the first sample",
       {finding("same", FindingRule::memoryGrowth, began, noon)},
       began,
       {{"reports:unavailable", "07:23"}, {"finding:same", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DayTimelineData data = today();
    data.report.samplesReportsChecked = 0;
    data.report.firstSampleAt = seconds(c.firstSample);
    data.findings = c.findings;
    const std::vector<TimelineEvent> events = eventsOf(data);
    ASSERT_GT(events.size(), c.head.size());
    EXPECT_LE(events.size(), 14u);
    for (size_t index = 0; index < c.head.size(); ++index) {
      EXPECT_EQ(events[index].id, c.head[index].first) << index;
      EXPECT_EQ(events[index].time, c.head[index].second) << index;
    }
    const auto row = std::find_if(events.begin(), events.end(),
                                  [](const TimelineEvent& event) { return event.id == "reports:unavailable"; });
    ASSERT_NE(row, events.end());
    EXPECT_EQ(row->title, "Crash reports are not available on this computer");
    EXPECT_EQ(row->date, c.firstSample);
    EXPECT_EQ(events.back().id, "now");
  }

  // Nothing recorded is not a period without reports; one look is enough.
  DayTimelineData data = today();
  data.report.samplesReportsChecked = 0;
  data.report.sampleCount = 0;
  EXPECT_EQ(idsOf(eventsOf(data)), std::vector<std::string>{"now"});
  data.report.sampleCount = 100;
  data.report.samplesReportsChecked = 1;
  EXPECT_EQ(idsOf(eventsOf(data)), std::vector<std::string>{"now"});
}

// Every row is dated no earlier than the period's first sample, though the
// point it comes from, or the finding or reports, began before it; later
// ones keep their own date.
TEST(TimelineEventsTest, NoRowIsDatedBeforeTheFirstSample) {
  const Date began = midnight + 6h + 12min + 22s;
  const Date slot = midnight + 6h + 10min;
  TimelinePoint busy = point(slot, 5min);
  // 800% CPU is enough to produce a "peak:" row.
  busy.cpuPercent = 800;
  TimelinePoint unplugged = point(slot, 5min);
  unplugged.onBatteryFraction = 1;
  TimelinePoint woke = point(slot, 5min);
  woke.asleepSeconds = 3600;
  struct Case {
    const char* name;
    std::vector<TimelinePoint> points;
    std::vector<Finding> findings;
    std::vector<DiagnosticReportTotal> reports;
    std::string id;
  };
  const std::vector<Case> cases{
      {"a CPU peak in the first slot", {busy}, {}, {}, "peak:"},
      {"unplugged in the first slot", {point(slot - 5min, 5min), unplugged}, {}, {}, "power:"},
      {"a wake in the first slot", {woke}, {}, {}, "wake:"},
      {"a finding begun before", {}, {finding("f", FindingRule::memoryGrowth, midnight + 2h, noon)}, {}, "finding:"},
      {"reports before", {}, {}, {reports("app", "crash", 1, midnight + 1h, midnight + 1h)}, "reports:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DayTimelineData data = today();
    data.endsNow = false;
    data.report.firstSampleAt = seconds(began);
    data.points = c.points;
    data.findings = c.findings;
    data.report.diagnosticReports = c.reports;
    const std::vector<TimelineEvent> events = eventsOf(data);
    const auto row = std::find_if(events.begin(), events.end(),
                                  [&c](const TimelineEvent& event) { return event.id.starts_with(c.id); });
    ASSERT_NE(row, events.end()) << testing::PrintToString(idsOf(events));
    EXPECT_EQ(row->date, began);
    EXPECT_EQ(row->time, "06:12");
    // Without a first sample the period's start bounds it, as before.
    data.report.firstSampleAt.reset();
    const std::vector<TimelineEvent> unbounded = eventsOf(data);
    ASSERT_FALSE(unbounded.empty());
    EXPECT_LT(unbounded.front().date, began);
  }
  // A row after the first sample keeps its date.
  DayTimelineData data = today();
  data.endsNow = false;
  data.report.firstSampleAt = seconds(began);
  // The peak now falls an hour after the first sample and keeps its own date. The plain first
  // point gives no row.
  busy.start = began + 1h;
  data.points = {point(slot, 5min), busy};
  const std::vector<TimelineEvent> events = eventsOf(data);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].date, began + 1h);
}

// Each case yields only the "now" row. A day's title prefixes the live battery percent to "awake
// for". Six hours reads "Recording" unless a battery is live, in which case the percent is
// followed by on battery, charging or on power. A battery at 71.4 is shown as 71%.
TEST(TimelineEventsTest, NowRowTellsTheLiveBattery) {
  struct Case {
    const char* name;
    DayTimelineData data;
    std::optional<LiveFrame> latest;
    std::string title;
  };
  const std::vector<Case> cases{
      {"a day without a live frame", today(), std::nullopt, "awake for 12+ hours"},
      {"a day with a live battery", today(), liveFrame(battery(71, true)), "71% \u00B7 awake for 12+ hours"},
      {"a day with a frame but no battery", today(), liveFrame(std::nullopt), "awake for 12+ hours"},
      {"six hours without a live frame", sixHours(true), std::nullopt, "Recording"},
      {"six hours without a battery", sixHours(true), liveFrame(std::nullopt), "Recording"},
      {"six hours on battery", sixHours(true), liveFrame(battery(71, true)), "71% \u00B7 on battery"},
      {"six hours charging", sixHours(true), liveFrame(battery(71.4, false, true)), "71% \u00B7 charging"},
      {"six hours on power", sixHours(true), liveFrame(battery(100, false)), "100% \u00B7 on power"},
  };
  for (const Case& c : cases) {
    const std::vector<TimelineEvent> events = eventsOf(c.data, c.latest);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].title, c.title) << c.name;
  }
}

}  // namespace timeline_events_test
