/*
 * Checks the card opened for a selected moment on the Timeline chart. Its title and subtitle come
 * from the point nearest the selection, its placeholder from whether a usage report was read for
 * that very selection, and its rows from the busiest app groups in that report. minuteDay gives
 * one minute-long point at 10:31 with 12 W and 80% battery. loaded wraps a report or an error as
 * the moment data of that point, selected at 10:31.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/TimelineFixtures.h"
#include "ui/features/timeline/TimelineMomentPresentation.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/foundations/text/DateTexts.h"

namespace timeline_moment_presentation_test {

using namespace TimelineFixtures;

// Clock texts are checked in UTC, so 10:31 reads as written.
const TimeZone utc = TimeZone::utc();
const Date moment = midnight + 10h + 31min;

GroupTotal group(std::string name, double cpuSeconds, double energyJoules, GroupOwner owner = GroupOwner::user,
                 std::optional<std::string> bundleID = std::nullopt) {
  GroupTotal total;
  total.name = std::move(name);
  total.cpuSeconds = cpuSeconds;
  total.energyJoules = energyJoules;
  total.owner = owner;
  total.bundleID = std::move(bundleID);
  return total;
}

// One sample over 60 seconds by default, so 7.2 CPU seconds make 12% of a core and 120 joules make
// 2.0 W.
UsageReport report(std::vector<GroupTotal> groups, double recordedSeconds = 60) {
  UsageReport result;
  result.sampleCount = 1;
  result.recordedSeconds = recordedSeconds;
  result.groups = std::move(groups);
  return result;
}

// A day with one minute point at 10:31.
DayTimelineData minuteDay() {
  DayTimelineData data = today();
  data.points = {point(moment, 60s, 12)};
  data.points[0].batteryPercent = 80;
  return data;
}

// The selection is fixed at moment; a test moves it to stand for a report read for another
// selection.
TimelineMomentData loaded(const DayTimelineData& data, std::optional<UsageReport> read,
                          std::optional<std::string> error = std::nullopt) {
  TimelineMomentData result;
  result.selection = moment;
  result.point = data.points.front();
  result.start = result.point.start;
  result.end = result.point.end;
  result.report = std::move(read);
  result.error = std::move(error);
  return result;
}

TEST(TimelineMomentPresentationTest, NoPointsNoCard) {
  // today() has no points, so there is nothing to name and no card at all.
  EXPECT_EQ(TimelineMomentPresentation::content(moment, today(), std::nullopt, utc), std::nullopt);
}

TEST(TimelineMomentPresentationTest, TitleSubtitleAndLabelOfThePoint) {
  DayTimelineData data = minuteDay();
  // 10:31:10 lies inside the one minute-long point, so the title names that point's minute.
  std::optional<TimelineMomentContent> card =
      TimelineMomentPresentation::content(moment + 10s, data, std::nullopt, utc);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->title, "At 10:31");
  EXPECT_EQ(card->accessibilityLabel, "Selected moment, 10:31");
  EXPECT_EQ(card->subtitle, "Whole computer\u00A012\u00A0W \u00B7 battery\u00A080%");

  // Five-minute points; the last one runs past until and is cut there.
  data.until = moment + 7min;
  // The points cover 10:30–10:35 and 10:35–10:40; with until at 10:38 the second one is shown as
  // 10:35–10:38.
  data.points = {point(moment - 1min, 5min), point(moment + 4min, 5min)};
  data.points[1].dischargeWatts = 9.5;
  struct Case {
    Date selection;
    std::string title;
    std::optional<std::string> subtitle;
  };
  // Neither point has systemWatts, so the first has no subtitle and the second shows its 9.5 W
  // discharge as the whole computer's power.
  const std::vector<Case> cases{
      {moment, "10:30\u201310:35", std::nullopt},
      {moment + 6min, "10:35\u201310:38", "Whole computer\u00A09.5\u00A0W"},
  };
  for (const Case& c : cases) {
    card = TimelineMomentPresentation::content(c.selection, data, std::nullopt, utc);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->title, c.title);
    EXPECT_EQ(card->accessibilityLabel, "Selected moment, " + c.title);
    EXPECT_EQ(card->subtitle, c.subtitle);
  }
  // Cut to a minute, the last point reads as one time.
  data.until = moment + 5min;
  // With until at 10:36 the second point lasts one minute, 10:35–10:36, so its title is a single
  // time.
  EXPECT_EQ(TimelineMomentPresentation::content(moment + 6min, data, std::nullopt, utc)->title, "At 10:35");
}

// A point that does not start on the minute: the chart draws (and its hover
// names) it at its middle, and the card it opens names that same time.
TEST(TimelineMomentPresentationTest, TheTitleNamesTheTimeTheChartShowsForThePoint) {
  DayTimelineData data = today();
  // The point runs from 10:31:40 to 10:32:40; its middle, 10:32:10, is where the chart plots it,
  // and that reads as 10:32.
  data.points = {point(moment + 40s, 60s, 12)};
  const TimelineScreenContent chart =
      TimelinePresentation::content(data, data.endsNow, std::nullopt, PowerSources{}, data.until, utc, std::nullopt);
  ASSERT_EQ(chart.series.size(), 1u);
  const Date drawnAt = chart.series[0].date;
  EXPECT_EQ(clockTimeText(drawnAt, utc), "10:32");
  const std::optional<TimelineMomentContent> card = TimelineMomentPresentation::content(drawnAt, data, std::nullopt, utc);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->title, "At 10:32");
}

TEST(TimelineMomentPresentationTest, PlaceholderUntilThisSelectionsMomentIsRead) {
  const DayTimelineData data = minuteDay();
  struct Case {
    const char* name;
    std::optional<TimelineMomentData> moment;
    std::optional<std::string> placeholder;
  };
  // Off by one second, this moment data belongs to another selection, so the card still waits for
  // its own read.
  TimelineMomentData other = loaded(data, report({group("Xcode", 30, 0)}));
  other.selection = moment + 1s;
  UsageReport empty = report({});
  empty.sampleCount = 0;
  empty.recordedSeconds = 0;
  DayTimelineData asleep = data;
  // In each case the card keeps its title but shows a placeholder instead of rows or a footnote. A
  // group with zero CPU and zero energy counts as nothing above zero, and a report with no samples
  // and no recorded time counts as nothing recorded.
  const std::vector<Case> cases{
      {"nothing read yet", std::nullopt, "Reading\u2026"},
      {"another selection's moment", other, "Reading\u2026"},
      {"a failed read with its text", loaded(data, std::nullopt, "The database is busy."), "The database is busy."},
      {"a failed read without text", loaded(data, std::nullopt), "Cannot read this moment."},
      {"samples but nothing above zero", loaded(data, report({group("Xcode", 0, 0)})), "No app used the CPU then."},
      {"no samples", loaded(data, empty), "Nothing was recorded then."},
  };
  for (const Case& c : cases) {
    const std::optional<TimelineMomentContent> card = TimelineMomentPresentation::content(moment, data, c.moment, utc);
    ASSERT_TRUE(card.has_value()) << c.name;
    EXPECT_EQ(card->placeholder, c.placeholder) << c.name;
    EXPECT_TRUE(card->rows.empty()) << c.name;
    EXPECT_EQ(card->footnote, std::nullopt) << c.name;
    EXPECT_EQ(card->title, "At 10:31") << c.name;
  }
}

TEST(TimelineMomentPresentationTest, AnEmptyReportIsExplainedBySleep) {
  struct Case {
    std::optional<double> asleepSeconds;
    double sampleCount;
    double recordedSeconds;
    std::string placeholder;
  };
  // The point lasts 60 seconds: sleep of 60 or 300 seconds explains an empty read, 30 seconds does
  // not, and without a sleep figure the plain text stays. The read counts as empty when either
  // sampleCount or recordedSeconds is zero, even though its Xcode group has CPU and energy.
  const std::vector<Case> cases{
      {300, 0, 0, "The computer was asleep."},  {60, 1, 0, "The computer was asleep."},
      {30, 0, 0, "Nothing was recorded then."}, {std::nullopt, 0, 0, "Nothing was recorded then."},
      {300, 0, 60, "The computer was asleep."},
  };
  for (const Case& c : cases) {
    DayTimelineData data = minuteDay();
    data.points[0].asleepSeconds = c.asleepSeconds;
    UsageReport read = report({group("Xcode", 30, 60)}, c.recordedSeconds);
    read.sampleCount = static_cast<int64_t>(c.sampleCount);
    const auto card = TimelineMomentPresentation::content(moment, data, loaded(data, read), utc);
    // Cases without a sleep figure print as -1 in the failure message.
    EXPECT_EQ(card->placeholder, c.placeholder) << c.asleepSeconds.value_or(-1);
  }
}

TEST(TimelineMomentPresentationTest, RowsShowWattsWhenAnyAppHasEnergy) {
  const DayTimelineData data = minuteDay();
  // No group has energy, so the rows show CPU: Editor's 7.2 s of 60 s is 12%, and Mail's 3.6 s is
  // half the leader's, a fraction of 0.5.
  const auto cpuCard = TimelineMomentPresentation::content(
      moment, data, loaded(data, report({group("Editor", 7.2, 0), group("Mail", 3.6, 0)})), utc);
  ASSERT_EQ(cpuCard->rows.size(), 2u);
  EXPECT_EQ(cpuCard->rows[0].value, "12%");
  EXPECT_EQ(cpuCard->rows[0].accessibilityLabel, "Editor, 12% CPU");
  EXPECT_EQ(cpuCard->rows[1].fraction, 0.5);
  EXPECT_EQ(cpuCard->footnote, "Share of one CPU core.");
  EXPECT_EQ(cpuCard->placeholder, std::nullopt);

  // Once one group has energy, groups without energy drop out. Safari's 120 J over 60 s is 2.0 W
  // and its 3 s of CPU is 5%. Its id joins owner, name and bundle ID with bars.
  const auto powerCard = TimelineMomentPresentation::content(
      moment, data,
      loaded(data, report({group("Editor", 7.2, 0), group("Safari", 3, 120, GroupOwner::user, "com.apple.Safari")})),
      utc);
  ASSERT_EQ(powerCard->rows.size(), 1u);
  EXPECT_EQ(powerCard->rows[0], (BarRowContent{"user|Safari|com.apple.Safari", "Safari", "com.apple.Safari", "app",
                                               "2.0 W", 1.0, true, "Safari, 2.0 W, 5% CPU"}));
  EXPECT_EQ(powerCard->footnote, "Apps' CPU power: the display, GPU and radios are not in it.");
}

TEST(TimelineMomentPresentationTest, RowsAreTheSixBusiestWithoutTheUngroupedEntry) {
  // By energy, c leads with 120 J; a and b tie at 60 J and come out by name, so a comes first; g,
  // the seventh, is cut. Fractions are relative to the leader: 60/120 = 0.5, 30/120 = 0.25, 12/120
  // = 0.1. The ungrouped entry's 6000 J is neither shown nor used as the scale.
  std::vector<GroupTotal> groups{group("b", 0, 60),  group("a", 0, 60),  group("c", 0, 120), group("d", 0, 30),
                                 group("e", 0, 15),  group("f", 0, 12),  group("g", 0, 6)};
  GroupTotal ungrouped = group(std::string(GroupTotal::ungroupedName), 0, 6000);
  ungrouped.ungrouped = true;
  groups.push_back(ungrouped);
  const TimelineMomentPresentation::Rows shown = TimelineMomentPresentation::rows(report(groups));
  EXPECT_TRUE(shown.showsPower);
  std::vector<std::string> names;
  std::vector<double> fractions;
  for (const BarRowContent& row : shown.rows) {
    names.push_back(row.name);
    fractions.push_back(row.fraction);
    // Only the first row is marked as the leader.
    EXPECT_EQ(row.isLeader, &row == &shown.rows.front());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b", "d", "e", "f"}));
  EXPECT_EQ(fractions, (std::vector<double>{1.0, 0.5, 0.5, 0.25, 0.125, 0.1}));

  // Only the ungrouped entry has energy: CPU rows, without it.
  GroupTotal busyUngrouped = ungrouped;
  busyUngrouped.cpuSeconds = 60;
  // Energy in the ungrouped entry alone does not switch the rows to power, so a is shown by its
  // CPU and the ungrouped entry is left out.
  const auto cpu = TimelineMomentPresentation::rows(report({busyUngrouped, group("a", 6, 0)}));
  EXPECT_FALSE(cpu.showsPower);
  ASSERT_EQ(cpu.rows.size(), 1u);
  EXPECT_EQ(cpu.rows[0].name, "a");

  // A report with no recorded time gives the default Rows: no rows, and showsPower false.
  EXPECT_EQ(TimelineMomentPresentation::rows(report({group("a", 6, 60)}, 0)), (TimelineMomentPresentation::Rows{}));
}

TEST(TimelineMomentPresentationTest, RowIdsAreUniqueForGroupsOfOneName) {
  // Rows keep energy order. A repeated id gets #2, then #3, in that order. The system-owned
  // group's id differs by its owner prefix.
  const auto shown = TimelineMomentPresentation::rows(report({
      group("iPhone 17 (sim)", 0, 120),
      group("iPhone 17 (sim)", 0, 60),
      group("systemd", 0, 30, GroupOwner::system),
      group("iPhone 17 (sim)", 0, 12),
  }));
  std::vector<std::string> ids;
  for (const BarRowContent& row : shown.rows) {
    ids.push_back(row.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"user|iPhone 17 (sim)|", "user|iPhone 17 (sim)|#2", "system|systemd|",
                                           "user|iPhone 17 (sim)|#3"}));
  // The shown name and symbol differ from the group's name: "(sim)" is dropped, and systemd is
  // shown as "Service manager".
  EXPECT_EQ(shown.rows[0].name, "iPhone 17");
  EXPECT_EQ(shown.rows[0].symbol, "iphone");
  EXPECT_EQ(shown.rows[2].name, "Service manager");
}

}  // namespace timeline_moment_presentation_test
