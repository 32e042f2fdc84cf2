/*
 * Checks the sample data that the screens and the gallery draw from: a fixed reference instant and
 * its clock texts, the wave formula behind the made-up series, and the samples, bars and process
 * groups built on it. It also checks whole popover contents assembled from those pieces. Most
 * expectations are offsets from r, the reference instant in Unix seconds, so changing the
 * reference date or the wave shifts many checks at once. The last test calls each entry twice and
 * compares the results, so every fixture must be built the same way on each call.
 */
#include "screens/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace fixtures_test {

// Converts a Date to Unix seconds as a double, so instants can be compared with r and with offsets
// such as r - 120.
double at(Date date) { return unixSeconds(date); }
// The reference instant that the fixtures end at; the first test pins Fixtures::referenceDate() to
// it.
const double r = 1794571200;

TEST(FixturesTest, ReferenceInstantAndClockTexts) {
  EXPECT_EQ(at(Fixtures::referenceDate()), r);
  EXPECT_EQ(Fixtures::utcCalendar().localDateTime(int64_t(r)).weekday, 5);  // a Friday
  EXPECT_EQ(Fixtures::clockText(Fixtures::referenceDate()), "12:00");
  // 5880 s is 98 minutes, so 12:00 less 1 h 38 min reads 10:22. The same offset marks the unplug
  // time in the battery history below.
  EXPECT_EQ(Fixtures::clockText(dateFromUnixSeconds(r - 5880)), "10:22");
  // 11 h 59 min past 12:00 gives 23:59, the last minute before the clock text wraps.
  EXPECT_EQ(Fixtures::clockText(dateFromUnixSeconds(r + 12 * 3600 - 60)), "23:59");
}

TEST(FixturesTest, WaveFollowsItsFormulaAndNeverGoesBelowZero) {
  const auto single = Fixtures::wave(1, 0.7, 2, 5);
  ASSERT_EQ(single.size(), 1u);
  // The arguments act as count, phase, amplitude and base: this single value uses t = 0.7,
  // amplitude 2 and base 5, and the sum is clamped at zero.
  EXPECT_DOUBLE_EQ(single[0], std::max(0.0, 5 + 2 * (0.6 * std::sin(0.7) + 0.4 * std::sin(2.7 * 0.7 + 1))));

  const auto three = Fixtures::wave(3, 0, 1, 10);
  ASSERT_EQ(three.size(), 3u);
  // t runs 0, 3, 6.
  EXPECT_DOUBLE_EQ(three[2], 10 + (0.6 * std::sin(6.0) + 0.4 * std::sin(2.7 * 6 + 1)));
  // Amplitude 10 around base 1 swings well below zero, so these values exercise the clamp.
  for (const double value : Fixtures::wave(50, 0, 10, 1)) {
    EXPECT_GE(value, 0);
  }
  // A count of zero gives an empty series, not an error.
  EXPECT_TRUE(Fixtures::wave(0, 0, 1, 1).empty());
}

TEST(FixturesTest, SamplesEndAtTheEndDate) {
  // Three values 60 s apart that end at the reference date, so they sit at r - 120, r - 60 and r.
  const auto series = Fixtures::samples({1, 2, 3}, 60, Fixtures::referenceDate());
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(at(series[0].date), r - 120);
  EXPECT_EQ(at(series[2].date), r);
  EXPECT_EQ(series[1].watts, 2);
  // Samples built this way carry only watts, with no detail.
  EXPECT_EQ(series[1].detail, std::nullopt);
}

TEST(FixturesTest, BarsFormatTheirValueAndOnlyTheLargestLeads) {
  // Value and maximum are both 212, so the fraction is 1 and the row leads. The name serves as
  // both the id and the accessibility label.
  const BarRowContent leader = Fixtures::bar("Builder", "org.gnome.Builder", "app", 212, 212);
  EXPECT_EQ(leader.value, "212");
  EXPECT_EQ(leader.fraction, 1);
  EXPECT_TRUE(leader.isLeader);
  EXPECT_EQ(leader.id, "Builder");
  EXPECT_EQ(leader.accessibilityLabel, "Builder");
  const BarRowContent other = Fixtures::bar("claude", std::nullopt, "apple.terminal", 41.5, 212);
  EXPECT_EQ(other.value, "41.5");
  EXPECT_DOUBLE_EQ(other.fraction, 41.5 / 212);
  EXPECT_FALSE(other.isLeader);
  // The number of decimals depends on the raw value. 99.96 is under 100, so it keeps one decimal
  // and prints 100.0. 100.4 is not under 100, so it prints 100.
  EXPECT_EQ(Fixtures::bar("a", std::nullopt, "app", 99.96, 212).value, "100.0");
  EXPECT_EQ(Fixtures::bar("a", std::nullopt, "app", 100.4, 212).value, "100");
}

TEST(FixturesTest, SampleGroupsAreMadeOnceAndHandedOutAsCopies) {
  // Apps of a Linux desktop, with their desktop ids, and this system's services.
  const ProcessGroup editor = Fixtures::textEditor();
  EXPECT_EQ(editor.name, "Text Editor");
  EXPECT_EQ(editor.bundleID, "org.gnome.TextEditor");
  EXPECT_EQ(editor.device, std::nullopt);
  EXPECT_EQ(editor.owner, GroupOwner::user);

  EXPECT_EQ(Fixtures::builder().bundleID, "org.gnome.Builder");
  EXPECT_EQ(Fixtures::firefox().bundleID, "firefox");
  EXPECT_EQ(Fixtures::claude().bundleID, std::nullopt);
  EXPECT_EQ(Fixtures::packageKit().owner, GroupOwner::system);
  EXPECT_EQ(Fixtures::xorg().name, "Xorg");
  EXPECT_EQ(Fixtures::kernel().name, "kthreadd");

  // Changing a returned group must leave the next call's group untouched, so each call hands out
  // its own copy.
  ProcessGroup changed = Fixtures::thunderbird();
  changed.name = "Changed";
  EXPECT_EQ(Fixtures::thunderbird().name, "Thunderbird");
}

TEST(FixturesTest, PopoverNowSample) {
  const PopoverNowContent content = Fixtures::popoverNow();
  const auto& series = content.hero.series;
  // 31 points 10 s apart span 300 s, which is why the series runs from r - 300 to r.
  ASSERT_EQ(series.size(), 31u);
  EXPECT_EQ(at(series.back().date), r);
  for (size_t index = 1; index < series.size(); ++index) {
    EXPECT_EQ(at(series[index].date) - at(series[index - 1].date), 10);
  }
  EXPECT_EQ(at(content.hero.seriesStart), r - 300);
  EXPECT_EQ(at(content.hero.seriesEnd), r);
  EXPECT_EQ(content.hero.timeLeft, std::nullopt);
  EXPECT_EQ(content.hero.metric, NowChartMetric::power);

  ASSERT_EQ(content.energy.rows.size(), 5u);
  const GroupRowContent& builder = content.energy.rows[0];
  // The accessibility label joins the name with the value, worded as about so many watts.
  EXPECT_EQ(builder.accessibilityLabel, "Builder, about 4.1 watts");
  EXPECT_EQ(builder.valueText, "4.1");
  // Each row's sparkline is a 30-point wave around its watts, with amplitude 12% of them. Row 0
  // uses phase 0 and row 3 uses phase 3, so the rows do not move in step.
  EXPECT_EQ(builder.sparkline, Fixtures::wave(30, 0, 0.12 * 4.1, 4.1));
  EXPECT_EQ(builder.emphasis, GroupRowContent::Emphasis::top);
  EXPECT_EQ(content.energy.rows[4].emphasis, GroupRowContent::Emphasis::rest);
  EXPECT_EQ(content.energy.rows[3].sparkline, Fixtures::wave(30, 3, 0.12 * 0.5, 0.5));
  ASSERT_EQ(content.attention.size(), 2u);
  EXPECT_EQ(content.attention[1].findingID, "f1");
  EXPECT_TRUE(content.canAnalyze);

  const PopoverNowContent charging = Fixtures::popoverNowCharging();
  EXPECT_EQ(charging.hero.value, "31.4");
  EXPECT_EQ(charging.hero.batteryDetail, "Charging");
  EXPECT_EQ(charging.hero.referenceWatts, std::nullopt);
  EXPECT_EQ(charging.hero.series.size(), 31u);
  // The charging hero follows a 31-point wave around 31 watts with amplitude 4. It shares
  // popoverNow's energy rows and offers no attention items or analysis.
  EXPECT_EQ(charging.hero.series[5].watts, Fixtures::wave(31, 0, 4, 31)[5]);
  EXPECT_TRUE(charging.attention.empty());
  EXPECT_FALSE(charging.canAnalyze);
  EXPECT_EQ(charging.energy, content.energy);

  PopoverNowContent stopped = Fixtures::popoverNowCollectorStopped();
  ASSERT_TRUE(stopped.notice);
  EXPECT_EQ(stopped.notice->systemImage, "pause.circle");
  EXPECT_EQ(stopped.notice->command, std::nullopt);
  // With its notice dropped, the stopped entry must equal popoverNow exactly, so the notice is its
  // only difference.
  stopped.notice.reset();
  EXPECT_EQ(stopped, content);

  const PopoverNowContent empty = Fixtures::popoverNowEmpty();
  EXPECT_TRUE(empty.hero.series.empty());
  EXPECT_TRUE(empty.attention.empty());
  EXPECT_EQ(empty.notice, std::nullopt);
}

TEST(FixturesTest, SystemRow) {
  const GroupRowContent row = Fixtures::systemRow();
  EXPECT_EQ(row.id, "system");
  EXPECT_EQ(row.name, "System");
  EXPECT_EQ(row.symbol, "cpu");
  EXPECT_EQ(row.accessibilityLabel, "System, about 1.4 watts");
  EXPECT_EQ(row.meta, "24 services");
  ASSERT_EQ(row.subRows.size(), 3u);
  // Sub-row names join a category and a process name with a middle dot.
  EXPECT_EQ(row.subRows[0].name, "Screen drawing · Xorg");
  EXPECT_EQ(row.subRows[2].name, "Linux kernel · kthreadd");
  EXPECT_EQ(row.subRows[2].value, "0.2 W");
}

TEST(FixturesTest, BatteryAndTodayHistory) {
  const PopoverHistoryContent battery = Fixtures::batteryHistory();
  const auto& series = battery.hero.series;
  // 100 points run from the unplug time, 98 minutes before r, up to r.
  ASSERT_EQ(series.size(), 100u);
  const double unplugged = r - 5880;
  EXPECT_EQ(at(series.front().date), unplugged);
  EXPECT_EQ(at(series[50].date), unplugged + 3000);
  // Points 50 and 51 carry the same date, 3000 s after unplugging.
  EXPECT_EQ(at(series[51].date), unplugged + 3000);
  EXPECT_EQ(at(series.back().date), r);
  EXPECT_EQ(at(battery.hero.seriesStart), unplugged);
  ASSERT_EQ(battery.bars.size(), 5u);
  EXPECT_TRUE(battery.bars[0].isLeader);
  EXPECT_EQ(battery.bars[3].symbol, "app");
  EXPECT_EQ(battery.findings.size(), 2u);

  const PopoverHistoryContent today = Fixtures::todayHistory();
  // 50400 s is 14 hours before r. The today view has this range but no series and no hero value,
  // and it reuses the battery history's bars.
  EXPECT_EQ(at(today.hero.seriesStart), r - 50400);
  EXPECT_EQ(at(today.hero.seriesEnd), r);
  EXPECT_TRUE(today.hero.series.empty());
  EXPECT_EQ(today.hero.value, std::nullopt);
  EXPECT_EQ(today.hero.startLabel, "00:00");
  EXPECT_TRUE(today.findings.empty());
  EXPECT_EQ(today.note, "On power all day: the computer's power is measured on battery only.");
  EXPECT_EQ(today.bars, battery.bars);
}

TEST(FixturesTest, TwoReadsOfAnEntryAreEqual) {
  // Each entry is built afresh on every call, and two builds must compare equal, down to a group's
  // optional device.
  EXPECT_EQ(Fixtures::popoverNow(), Fixtures::popoverNow());
  EXPECT_EQ(Fixtures::popoverNowCharging(), Fixtures::popoverNowCharging());
  EXPECT_EQ(Fixtures::popoverNowCollectorStopped(), Fixtures::popoverNowCollectorStopped());
  EXPECT_EQ(Fixtures::popoverNowEmpty(), Fixtures::popoverNowEmpty());
  EXPECT_EQ(Fixtures::systemRow(), Fixtures::systemRow());
  EXPECT_EQ(Fixtures::batteryHistory(), Fixtures::batteryHistory());
  EXPECT_EQ(Fixtures::todayHistory(), Fixtures::todayHistory());
  EXPECT_EQ(Fixtures::textEditor(), Fixtures::textEditor());
  EXPECT_EQ(Fixtures::textEditor().device, Fixtures::textEditor().device);
}

}  // namespace fixtures_test
