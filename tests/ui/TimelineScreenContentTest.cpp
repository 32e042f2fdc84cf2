/*
 * Checks the whole screen TimelinePresentation builds from one loaded window. This covers the
 * chart's series, gaps, background line and fast-drain band, its titles and subtitles, the tiles,
 * capsules and events, and the scopes offered. contentOf passes the data's own endsNow, an
 * optional latest live frame with the power presence derived from that frame, and now at noon in
 * UTC, so most tests vary only the data or the frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/TimelineFixtures.h"
#include "ui/foundations/live/PowerPresence.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace timeline_screen_content_test {

using namespace TimelineFixtures;

const TimeZone utc = TimeZone::utc();

TimelineScreenContent contentOf(const DayTimelineData& data, const std::optional<LiveFrame>& latest = {},
                                Date now = noon) {
  // Deriving the presence from the same frame keeps the chart in line with the frame given; with
  // no frame, the tests here still expect a power chart.
  return TimelinePresentation::content(data, data.endsNow, latest, PowerPresence::ofLatest(latest), now, utc, std::nullopt);
}

TEST(TimelineScreenContentTest, BackgroundWattsIsTheTwentiethPercentile) {
  struct Case {
    size_t count;
    std::optional<double> background;
  };
  // The values 0, 1, … shuffled: the percentile's index is its value.
  const std::vector<Case> cases{{0, std::nullopt}, {5, std::nullopt}, {6, 1}, {8, 1}, {10, 2}, {60, 12}};
  // The expected values equal the count divided by five, rounded down, used as an index into the
  // sorted values: 6 and 8 values give 1, 10 give 2 and 60 give 12, while five or fewer give none.
  // A fixed seed keeps the shuffled order the same on each run.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<double> values;
    for (size_t index = 0; index < c.count; ++index) {
      values.push_back(static_cast<double>(index));
    }
    std::shuffle(values.begin(), values.end(), random);
    EXPECT_EQ(TimelinePresentation::backgroundWatts(values), c.background) << c.count;
  }
}

TEST(TimelineScreenContentTest, NoPointsGiveAnEmptyChart) {
  const TimelineScreenContent content = contentOf(today());
  EXPECT_TRUE(content.series.empty());
  EXPECT_TRUE(content.pointDetails.empty());
  EXPECT_EQ(content.referenceWatts, std::nullopt);
  EXPECT_EQ(content.referenceLabel, std::nullopt);
  // With no readings the axis still has a top of 5, and the summary says in words that there are
  // none.
  EXPECT_EQ(content.maximum, 5);
  EXPECT_EQ(content.chartSummary, "No power readings in this period");
  EXPECT_EQ(content.start, midnight);
  EXPECT_EQ(content.end, noon);
  EXPECT_EQ(content.dayTitle, "Fri, Nov 13");
  EXPECT_EQ(content.bandStart, std::nullopt);
  EXPECT_EQ(content.bandLabel, std::nullopt);
  EXPECT_EQ(content.placeholder, std::nullopt);
  EXPECT_EQ(content.moment, std::nullopt);
  // The controls are those of today's window, with the previous, next and today labels of a day
  // span.
  EXPECT_EQ(content.controls, (TimelineWindowControls{TimelineSpan::day, "", false, false, true, "Previous day",
                                                      "Next day", "Show today"}));
}

TEST(TimelineScreenContentTest, SeriesReferenceAndDetailsFromThePoints) {
  DayTimelineData data = today();
  // Five 5-minute points from 01:00 at 20, 8.1, 30, 7 and 25 W; only the first one has a top app.
  data.points = series(midnight + 1h, 5min, {20, 8.1, 30, 7, 25});
  data.points[0].topApp = "Xcode";
  // A point without power is neither plotted nor described.
  TimelinePoint quiet = point(midnight + 30min, 5min);
  quiet.topApp = "Mail";
  data.points.insert(data.points.begin(), quiet);

  TimelineScreenContent content = contentOf(data);
  ASSERT_EQ(content.series.size(), 5u);
  EXPECT_EQ(content.series[0], (PowerSample{midnight + 1h + 150s, 20, std::nullopt}));
  EXPECT_EQ(content.pointDetails, (std::map<Date, std::string>{{midnight + 1h + 150s, "Top: Xcode"}}));
  // Five values: no background line.
  EXPECT_EQ(content.referenceWatts, std::nullopt);
  // The background tile shows a dash when there is no background line.
  EXPECT_EQ(content.tiles[2].value, "\u2014");
  // The axis top sits above the peak: 35 for 30 W here and 50 for 40 W below. The summary runs
  // from the lowest to the highest plotted value.
  EXPECT_EQ(content.maximum, 35);
  EXPECT_EQ(content.chartSummary, "The computer's power from 7.0 W to 30 W");

  // This point has only a discharge figure and is still plotted, making six values. The twentieth
  // percentile, index 6/5 = 1 of the sorted 7, 8.1, 20, 25, 30 and 40, is 8.1 W.
  TimelinePoint discharge = point(midnight + 3h, 5min);
  discharge.dischargeWatts = 40;
  data.points.push_back(discharge);
  content = contentOf(data);
  ASSERT_EQ(content.series.size(), 6u);
  EXPECT_EQ(content.referenceWatts, 8.1);
  EXPECT_EQ(content.referenceLabel, "Background 8.1 W");
  EXPECT_EQ(content.tiles[2].value, "8.1");
  EXPECT_EQ(content.maximum, 50);
  EXPECT_EQ(content.chartSummary, "The computer's power from 7.0 W to 40 W");
}

TEST(TimelineScreenContentTest, TheChartStopsWhereItsFigureWasNotRecorded) {
  // Five-minute buckets to noon: on power from 03:50 to 07:45, where only
  // the battery tells the draw, no power is known.
  DayTimelineData onPower = today();
  // 144 five-minute buckets fill midnight to noon; clearing systemWatts from 03:50 to 07:45 leaves
  // one stretch without power.
  onPower.points = series(midnight, 5min, std::vector<double>(144, 12));
  for (TimelinePoint& point : onPower.points) {
    if (point.start >= midnight + 3h + 50min && point.start < midnight + 7h + 45min) {
      point.systemWatts.reset();
    }
  }
  // Every bucket has a CPU figure; the machine slept from 05:00 to 06:00 and
  // recorded nothing after 11:00.
  DayTimelineData cpuOnly = today();
  // 132 buckets reach 11:00. The hour from 05:00 is left out, and each kept point has CPU but no
  // power, so nothing is recorded from 11:00 up to noon.
  for (TimelinePoint& point : series(midnight, 5min, std::vector<double>(132, 0))) {
    if (point.start < midnight + 5h || point.start >= midnight + 6h) {
      point.systemWatts.reset();
      point.cpuPercent = 40;
      cpuOnly.points.push_back(point);
    }
  }
  DayTimelineData everyBucket = today();
  everyBucket.points = series(midnight, 5min, std::vector<double>(144, 12));
  struct Case {
    const char* name;
    DayTimelineData data;
    NowChartMetric metric;
    std::vector<ClosedDateRange> gaps;
  };
  // Gaps are where the chosen metric has no value: the stretch without power, or for the CPU both
  // the missing hour and the end from 11:00 to until. A full day has no gaps.
  const std::vector<Case> cases{
      {"power on battery only", onPower, NowChartMetric::power, {{midnight + 3h + 50min, midnight + 7h + 45min}}},
      {"the CPU where power is not measured",
       cpuOnly,
       NowChartMetric::cpu,
       {{midnight + 5h, midnight + 6h}, {midnight + 11h, noon}}},
      {"every bucket", everyBucket, NowChartMetric::power, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimelineScreenContent content = contentOf(c.data);
    EXPECT_EQ(content.metric, c.metric);
    EXPECT_EQ(content.gaps, c.gaps);
    // The test expects no sample strictly inside any gap; a sample on a gap's edge is allowed.
    for (const PowerSample& sample : content.series) {
      for (const ClosedDateRange& gap : content.gaps) {
        EXPECT_FALSE(gap.lower < sample.date && sample.date < gap.upper);
      }
    }
  }
}

TEST(TimelineScreenContentTest, TheBandIsTheLongestFastDrainInsideThePeriod) {
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    std::optional<Date> start;
    std::optional<Date> end;
    std::optional<std::string> label;
  };
  // Only the first fast drain carries evidence. Its averageWatts of 19.2 appears rounded as 19 W
  // in the label, and the battery figure is not shown.
  Finding first = finding("first", FindingRule::fastDrain, midnight + 1h, midnight + 2h);
  first.evidence = {FindingValue("batteryPercent", "Battery", 30, "percent"),
                    FindingValue("averageWatts", "Average", 19.2, "W")};
  const Finding second = finding("second", FindingRule::fastDrain, midnight + 3h, midnight + 4h);
  // Running from 23:00 to 13:00, this drain is the longest and is clamped to the window's midnight
  // to noon; it has no evidence, so its label is plain.
  const Finding longer = finding("longer", FindingRule::fastDrain, midnight - 1h, noon + 1h);
  const Finding other = finding("other", FindingRule::highBackground, midnight, noon);
  // The highBackground finding gives no band. Between equally long drains the one listed first
  // wins, so swapping the order picks second with its plain label.
  const std::vector<Case> cases{
      {"no fast drain", {other}, std::nullopt, std::nullopt, std::nullopt},
      {"the first of two equally long", {first, second}, midnight + 1h, midnight + 2h, "Fast drain \u00B7 19 W avg"},
      {"no watts in the evidence", {second, first}, midnight + 3h, midnight + 4h, "Fast drain"},
      {"clamped to the period", {first, longer, other}, midnight, noon, "Fast drain"},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    data.findings = c.findings;
    const TimelineScreenContent content = contentOf(data);
    EXPECT_EQ(content.bandStart, c.start) << c.name;
    EXPECT_EQ(content.bandEnd, c.end) << c.name;
    EXPECT_EQ(content.bandLabel, c.label) << c.name;
  }

  // The period's ends are cut to whole seconds.
  DayTimelineData data = today();
  data.since = midnight + 500ms;
  data.until = noon + 900ms;
  data.findings = {longer};
  const TimelineScreenContent content = contentOf(data);
  // 00:00:00.5 and 12:00:00.9 are cut down to 00:00 and 12:00 before the band is clamped to them.
  EXPECT_EQ(content.bandStart, midnight);
  EXPECT_EQ(content.bandEnd, noon);
}

// A day without samples (before recording began) reads as the machine's
// other days do: by its power where the history ever recorded power, though
// the newest live reading measured none; by its CPU only where neither the
// history nor the machine now measures power.
TEST(TimelineScreenContentTest, ADayWithoutSamplesFollowsWhatTheHistoryRecorded) {
  // A finished window with no points and no samples, looked at from noon a day later.
  DayTimelineData data = today();
  data.endsNow = false;
  data.points.clear();
  data.report.sampleCount = 0;
  LiveFrame noPower;
  noPower.date = noon + 24h;
  noPower.energyMeasured = false;
  LiveFrame measured = noPower;
  measured.energyMeasured = true;
  // Per the case names, power stands for history that recorded power and none for history that
  // recorded none.
  const PowerSources none{false, false};
  const PowerSources power{false, true};
  struct Case {
    const char* name;
    std::optional<LiveFrame> latest;
    std::optional<PowerSources> recorded;
    bool cpu;
  };
  const std::vector<Case> cases{
      {"the history recorded power, the machine now measures none", noPower, power, false},
      {"the history recorded no power, nor does the machine now", noPower, none, true},
      {"the history not yet read, the machine measures none", noPower, std::nullopt, true},
      {"the history recorded no power, the machine now measures it", measured, none, false},
      {"nothing known yet", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Machine evidence comes from the latest frame when there is one, and recorded evidence from
    // the history; decide combines them. A history not yet read, with a frame that measures
    // nothing, yields CPU, while nothing known at all stays on power.
    PowerEvidence evidence;
    if (c.latest) {
      evidence.machine = PowerPresence::ofFrame(*c.latest);
    }
    evidence.recorded = c.recorded;
    const TimelineScreenContent content = TimelinePresentation::content(
        data, false, c.latest, PowerPresence::decide(evidence), noon + 24h, utc, std::nullopt);
    EXPECT_EQ(content.metric, c.cpu ? NowChartMetric::cpu : NowChartMetric::power) << c.name;
    EXPECT_TRUE(content.chartTitle.starts_with(c.cpu ? "CPU on " : "Power on ")) << c.name << ": " << content.chartTitle;
    ASSERT_FALSE(content.tiles.empty()) << c.name;
    EXPECT_EQ(content.tiles[0].id, c.cpu ? "cpu" : "power") << c.name;
    // A passed day has nothing "yet", whatever the metric.
    EXPECT_EQ(content.emptyEvents, "Nothing on this day.") << c.name;
    if (c.cpu) {
      // The subtitle is checked only for CPU charts.
      EXPECT_EQ(content.chartSubtitle, "Power is not measured on this computer, so CPU is shown") << c.name;
    }
  }
}

TEST(TimelineScreenContentTest, NoSamplesSetThePlaceholderAndFillTheRest) {
  for (bool isDay : {true, false}) {
    DayTimelineData data = isDay ? today() : sixHours(true);
    // Zero samples on a day window, and on a six-hour window that ends now.
    data.report.sampleCount = 0;
    const TimelineScreenContent content = contentOf(data);
    EXPECT_EQ(content.placeholder, isDay ? "No samples on this day." : "No samples in this period.");
    EXPECT_EQ(content.emptyEvents, isDay ? "Nothing on this day yet." : "Nothing in this period.");
    if (isDay) {
      // A day that has passed has nothing "yet".
      data.endsNow = false;
      EXPECT_EQ(contentOf(data).emptyEvents, "Nothing on this day.");
    }
    EXPECT_EQ(content.tiles.size(), 4u);
    EXPECT_EQ(content.chartTitle, isDay ? "Power today" : "Power in the last 6 hours");
    // Without samples nothing tells where the power came from.
    EXPECT_EQ(content.chartSubtitle, std::nullopt);
    EXPECT_FALSE(content.axisLabels.empty());
    // One event still remains when there are no samples.
    EXPECT_EQ(content.events.size(), 1u);
    // A day offers the whole-day scope alone; a six-hour window offers no scopes.
    EXPECT_EQ(content.scopes, isDay ? std::vector{TimelineScope::wholeDay} : std::vector<TimelineScope>{});
  }
}

TEST(TimelineScreenContentTest, SubtitleTellsTimeOnBatteryFromAMinuteOn) {
  struct Case {
    const char* name;
    double onBatterySeconds;
    bool withPercents;
    bool withSystemWatts;
    std::optional<std::string> subtitle;
  };
  const std::vector<Case> cases{
      {"59 s", 59, true, true, "On power"},
      {"59 s of older samples", 59, true, false, "On power: older samples have the battery's power only"},
      {"60 s", 60, true, true, "80% \u2192 52%, 1m 0s on battery"},
      {"an hour", 3600, true, false, "80% \u2192 52%, 1h 0m on battery"},
      {"60 s without percents", 60, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    // Two five-minute points at 5 and 6 W.
    data.points = series(midnight, 5min, {5, 6});
    // Without systemWatts the same watts move to dischargeWatts, standing for older samples that
    // had only the battery's power.
    if (!c.withSystemWatts) {
      for (TimelinePoint& item : data.points) {
        item.dischargeWatts = item.systemWatts;
        item.systemWatts.reset();
      }
    }
    // Under 60 seconds on battery the subtitle says on power. From 60 seconds on it gives the
    // percent change and the time, and without both percents there is no subtitle.
    data.report.onBatterySeconds = c.onBatterySeconds;
    if (c.withPercents) {
      data.report.batteryPercentAtStart = 80;
      data.report.batteryPercentAtEnd = 52;
    }
    EXPECT_EQ(contentOf(data).chartSubtitle, c.subtitle) << c.name;
  }
}

TEST(TimelineScreenContentTest, DayTitlesScopesAndSessionLabels) {
  // The finished session runs from 02:00 to 03:10, and the live one from 11:00 to noon.
  const BatterySession finished{midnight + 2h, midnight + 3h + 10min, false};
  const BatterySession live{midnight + 11h, noon, true};
  struct Case {
    const char* name;
    TimelineScope scope;
    std::optional<BatterySession> session;
    bool endsNow;
    std::string title;
    std::vector<TimelineScope> scopes;
    std::string sessionTitle;
    std::optional<std::string> subtitle;
    bool endIsNow;
  };
  const std::vector<TimelineScope> both{TimelineScope::sinceUnplugged, TimelineScope::wholeDay};
  const std::vector<TimelineScope> whole{TimelineScope::wholeDay};
  // Both scopes are offered only when a session exists. A finished session, or any session in a
  // window that does not end now, is titled Last time on battery. Its times-and-percents subtitle
  // appears only under the since-unplugged scope.
  const std::vector<Case> cases{
      {"today", TimelineScope::wholeDay, std::nullopt, true, "Power today", whole, "Since unplugged", "On power",
       true},
      {"a past day", TimelineScope::wholeDay, finished, false, "Power on Fri, Nov 13", both, "Last time on battery",
       "On power", false},
      {"since unplugged without a session", TimelineScope::sinceUnplugged, std::nullopt, true, "Power on battery",
       whole, "Since unplugged", "On power", false},
      {"a live session", TimelineScope::sinceUnplugged, live, true, "Power since unplugged", both, "Since unplugged",
       "On power", true},
      {"a finished session today", TimelineScope::sinceUnplugged, finished, true, "Last time on battery", both,
       "Last time on battery", "02:00\u201303:10 \u00B7 80% \u2192 52%", false},
      {"an ongoing session of a past window", TimelineScope::sinceUnplugged, live, false, "Last time on battery",
       both, "Last time on battery", "11:00\u201312:00 \u00B7 80% \u2192 52%", false},
  };
  for (const Case& c : cases) {
    DayTimelineData data = today();
    data.scope = c.scope;
    data.session = c.session;
    data.endsNow = c.endsNow;
    // Under the since-unplugged scope the window runs from the session's start to its end, so the
    // plotted point and the axis follow the session.
    if (c.scope == TimelineScope::sinceUnplugged && c.session) {
      data.since = c.session->start;
      data.until = c.session->end;
    }
    data.report.batteryPercentAtStart = 80;
    data.report.batteryPercentAtEnd = 52;
    // One 5 W point at the window's start, so each case has a chart and axis labels.
    data.points = series(data.since, 5min, {5});
    const TimelineScreenContent content = contentOf(data);
    EXPECT_EQ(content.chartTitle, c.title) << c.name;
    EXPECT_EQ(content.scopes, c.scopes) << c.name;
    EXPECT_EQ(content.scope, c.scope) << c.name;
    EXPECT_EQ(content.sessionScopeTitle, c.sessionTitle) << c.name;
    EXPECT_EQ(content.chartSubtitle, c.subtitle) << c.name;
    ASSERT_FALSE(content.axisLabels.empty()) << c.name;
    // The last axis label is marked as now only for today and for the live session reaching noon,
    // the cases whose window ends now.
    EXPECT_EQ(content.axisLabels.back().isNow, c.endIsNow) << c.name;
    EXPECT_EQ(content.title(TimelineScope::sinceUnplugged), c.sessionTitle) << c.name;
    EXPECT_EQ(content.title(TimelineScope::wholeDay), "Whole day") << c.name;
    // With no scope the title falls back to Since unplugged in each case.
    EXPECT_EQ(content.title(std::nullopt), "Since unplugged") << c.name;
  }
}

TEST(TimelineScreenContentTest, HourSpanTitlesNameTheDayOfTheLastSecond) {
  const Date marchAfternoon = LocalCalendar::dateFromWholeSeconds(1772460000);  // Mon, Mar 2 2026, 14:00 UTC
  struct Case {
    const char* name;
    TimelineSpan span;
    Date since;
    Date until;
    bool endsNow;
    Date now;
    std::string title;
  };
  // Windows that end now are named by their length; others name the day and times, using "today"
  // when the day is now's day, and both ends when the window crosses midnight. A window ending at
  // midnight belongs to the day of its last second, Thursday.
  const std::vector<Case> cases{
      {"the last hour", TimelineSpan::hour, noon - 1h, noon, true, noon, "Power in the last hour"},
      {"the last 6 hours", TimelineSpan::sixHours, noon - 6h, noon, true, noon, "Power in the last 6 hours"},
      {"the last 12 hours", TimelineSpan::twelveHours, midnight, noon, true, noon, "Power in the last 12 hours"},
      {"an earlier day", TimelineSpan::sixHours, marchAfternoon, marchAfternoon + 6h, false, noon,
       "Power on Mon, Mar 2, 14:00\u201320:00"},
      {"earlier today", TimelineSpan::sixHours, midnight + 8h, midnight + 14h, false, noon + 6h,
       "Power today, 08:00\u201314:00"},
      {"ending at midnight", TimelineSpan::sixHours, midnight - 6h, midnight, false, noon,
       "Power on Thu, Nov 12, 18:00\u201300:00"},
      {"across midnight into today", TimelineSpan::hour, midnight - 30min, midnight + 30min, false, noon,
       "Power on Thu, Nov 12, 23:30 \u2013 today, 00:30"},
      {"across an earlier midnight", TimelineSpan::sixHours, midnight - 1h, midnight + 5h, false, noon + 24h,
       "Power on Thu, Nov 12, 23:00 \u2013 Fri, Nov 13, 05:00"},
  };
  for (const Case& c : cases) {
    DayTimelineData data = sixHours(c.endsNow);
    data.span = c.span;
    data.since = c.since;
    data.until = c.until;
    // chartTitle alone and the full content give the same title.
    EXPECT_EQ(TimelinePresentation::chartTitle(data, c.endsNow, c.now, utc), c.title) << c.name;
    EXPECT_EQ(contentOf(data, std::nullopt, c.now).chartTitle, c.title) << c.name;
  }
}

TEST(TimelineScreenContentTest, CapsulesAndEventsComeFromTheData) {
  DayTimelineData data = today();
  data.findings = {finding("busy", FindingRule::busyServiceOnBattery, midnight + 1h, midnight + 2h)};
  // A live frame on battery at 64% feeds the battery tile and the now event.
  const TimelineScreenContent content = contentOf(data, liveFrame(battery(64, true)));
  ASSERT_EQ(content.capsules.size(), 1u);
  EXPECT_EQ(content.capsules[0].symbol, "gearshape.2");
  // The finding comes first as an event, then the now row made from the live frame.
  ASSERT_EQ(content.events.size(), 2u);
  EXPECT_EQ(content.events[0].id, "finding:busy");
  // The day's Sleep tile counts the hours awake for the "now" row.
  EXPECT_EQ(content.tiles[3].value, "12+");
  // Midnight to noon without sleep gives the same 12+ hours awake here and in the Sleep tile.
  EXPECT_EQ(content.events[1].title, "64% \u00B7 awake for 12+ hours");
  EXPECT_EQ(content.tiles[1].value, "64");
}

TEST(TimelineScreenContentTest, ChartSummaryNamesTheRange) {
  // 0.46 W keeps two decimals and 18 W none, while the series test shows 7.0 W with one.
  EXPECT_EQ(TimelinePresentation::chartSummary(0.46, 18), "The computer's power from 0.46 W to 18 W");
}

}  // namespace timeline_screen_content_test
