/*
 * Checks the plain value types behind the popover's views. It covers the power hero's per-date
 * detail lookup, field-by-field equality of the hero, Now and History content down to nested rows
 * and optional notices, and the tab enum's string round trip. The `hero` helper builds one fixed
 * hero, so each test changes only the series or a single field and compares against that known
 * baseline. The tests only build and compare values; no store or model is involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/features/popover/PopoverHistoryContent.h"
#include "ui/features/popover/PopoverNowContent.h"
#include "ui/features/popover/PopoverTab.h"

namespace popover_content_test {

// Lets the test tables list dates as plain seconds since the Unix epoch.
Date at(double seconds) { return dateFromUnixSeconds(seconds); }

// Passes a value for each leading field and leaves the trailing ones at their defaults. The
// short-form test depends on those defaults: no time left, and power as the chart metric.
PowerHeroContent hero(std::vector<PowerSample> series) {
  return PowerHeroContent{"Power now",
                          "12",
                          "W",
                          std::nullopt,
                          80.0,
                          "80%",
                          "On power",
                          std::move(series),
                          at(0),
                          at(3600),
                          2.0,
                          "2.0 W lasts a full day",
                          "1 h ago",
                          "Now",
                          "The computer's power"};
}

TEST(PopoverContentTest, HeroDetailIsTheFirstSampleAtExactlyThatDate) {
  // With an empty series, no date has a detail.
  EXPECT_EQ(hero({}).detail(at(10)), std::nullopt);

  // Two samples share the date 30 so the test can show that the first one wins. The sample at 20
  // has no detail, so the lookup must return nothing rather than move on to a neighbour.
  const PowerHeroContent content = hero({
      {at(10), 3, "Top: Safari"},
      {at(20), 4, std::nullopt},
      {at(30), 5, "first at 30"},
      {at(30), 6, "second at 30"},
      {at(40), 7, "Top: Xcode"},
  });
  struct Case {
    double date;
    std::optional<std::string> detail;
  };
  // Dates between samples (15), before the first (5), after the last (45), and a millionth of a
  // second past 10 all miss. The match is exact equality on the date, not the nearest sample.
  const std::vector<Case> cases{
      {10, "Top: Safari"},  {20, std::nullopt}, {30, "first at 30"}, {40, "Top: Xcode"},
      {15, std::nullopt},   {5, std::nullopt},  {45, std::nullopt},  {10.000001, std::nullopt},
  };
  for (const Case& c : cases) {
    // Streaming the date names the failing row in the output.
    EXPECT_EQ(content.detail(at(c.date)), c.detail) << c.date;
  }
}

TEST(PopoverContentTest, ShortHeroConstructionHasNoTimeLeftAndChartsPower) {
  const PowerHeroContent shortForm = hero({});
  EXPECT_EQ(shortForm.timeLeft, std::nullopt);
  EXPECT_EQ(shortForm.metric, NowChartMetric::power);

  PowerHeroContent otherMetric = shortForm;
  otherMetric.metric = NowChartMetric::cpu;
  // The chart metric takes part in equality.
  EXPECT_NE(otherMetric, shortForm);

  PowerHeroContent zeroReference = shortForm;
  zeroReference.referenceWatts = 0.0;
  PowerHeroContent noReference = shortForm;
  noReference.referenceWatts = std::nullopt;
  // Zero and absent compare unequal: equality compares the optional itself, not a value that
  // defaults to zero.
  EXPECT_NE(zeroReference, noReference);

  // The detail text of a series sample counts toward equality, and equal series give equal heroes.
  PowerHeroContent otherDetail = hero({{at(10), 3, "a"}});
  EXPECT_NE(otherDetail, hero({{at(10), 3, "b"}}));
  EXPECT_EQ(otherDetail, hero({{at(10), 3, "a"}}));
}

TEST(PopoverContentTest, NowContentComparesEveryNestedValue) {
  const GroupRowContent row{"app:user|b:com.apple.Safari",
                            "Safari",
                            "com.apple.Safari",
                            "app",
                            "2.4",
                            2.4,
                            "3× usual",
                            {1, 2, 3},
                            0.8,
                            GroupRowContent::Emphasis::top,
                            "Safari, 2.4 watts",
                            std::nullopt,
                            {{"system:WindowServer", "Screen drawing", "1.2 W", std::nullopt}}};
  const UsingEnergyContent energy{"Using energy now", "W", {row}, "", 30, 4.0, std::nullopt, " W"};
  const PopoverNowContent content{hero({}), energy, {{"finding:drain-1", "bolt", "Fast drain", "12 W", "drain-1"}},
                                  StateMessage{"Not recording", "History is not being recorded.", "pause.circle",
                                               std::nullopt},
                                  true};
  // Self-equality is the baseline; each copy below changes one nested value.
  EXPECT_EQ(content, content);

  UsingEnergyContent placeholder = energy;
  placeholder.rows.clear();
  UsingEnergyContent withPlaceholder = placeholder;
  withPlaceholder.placeholder = "Reading…";
  EXPECT_NE(placeholder, withPlaceholder);

  PopoverNowContent otherSubRow = content;
  // A change three levels down (row, then sub-row, then its secondary value) must still make the
  // whole content unequal.
  otherSubRow.energy.rows[0].subRows[0].secondaryValue = "";
  EXPECT_NE(otherSubRow, content);

  PopoverNowContent noNotice = content;
  // Both whether a notice is present and its command field count.
  noNotice.notice.reset();
  EXPECT_NE(noNotice, content);

  PopoverNowContent otherCommand = content;
  otherCommand.notice->command = "open";
  EXPECT_NE(otherCommand, content);
}

TEST(PopoverContentTest, HistoryContentComparesBarsAndFindings) {
  const BarRowContent bar{"Xcode|com.apple.dt.Xcode", "Xcode", "com.apple.dt.Xcode", "app", "99.5", 1.0, true,
                          "Xcode, 99.5 CPU minutes"};
  const PopoverHistoryContent content{hero({}), "Who used it", "CPU minutes", {bar}, std::nullopt, {}, std::nullopt};
  EXPECT_EQ(content, content);

  // One flag on one bar is enough to break equality.
  PopoverHistoryContent notLeader = content;
  notLeader.bars[0].isLeader = false;
  EXPECT_NE(notLeader, content);

  PopoverHistoryContent withNote = content;
  withNote.note = "On power now.";
  EXPECT_NE(withNote, content);
}

TEST(PopoverContentTest, TabsHaveRawValuesTitlesAndOrder) {
  // Exactly three tabs, in the order now, battery, today; the loop indexes `all` by the position
  // in `expected`.
  ASSERT_EQ(PopoverTabs::all.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"now", "Now"}, {"battery", "Battery"}, {"today", "Today"}};
  for (size_t index = 0; index < expected.size(); ++index) {
    const PopoverTab tab = PopoverTabs::all[index];
    EXPECT_EQ(toString(tab), expected[index].first);
    EXPECT_EQ(PopoverTabs::title(tab), expected[index].second);
    EXPECT_EQ(parsePopoverTab(expected[index].first), tab);
  }
  // Parsing matches raw values exactly. A capitalised title, an all-caps name, an empty string, a
  // leading space and an unknown name all give nothing.
  for (const char* text : {"Now", "BATTERY", "", " today", "week"}) {
    EXPECT_EQ(parsePopoverTab(text), std::nullopt) << text;
  }
}

}  // namespace popover_content_test
