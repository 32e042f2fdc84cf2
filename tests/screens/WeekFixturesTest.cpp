/*
 * Checks the week fixture the week screen tests build on. It has seven days starting on Monday,
 * with Friday marked as today. The five weekdays have this-week bars, and every day has a
 * last-week bar. It also has three tiles with their chips, one regression that points at a
 * finding, and one note.
 */
#include "screens/fixtures/WeekFixtures.h"

#include <gtest/gtest.h>

namespace week_fixtures_test {

TEST(WeekFixturesTest, FridayIsTodayAndTheWeekendHasNoThisWeekBars) {
  const WeekContent week = Fixtures::week();
  ASSERT_EQ(week.days.size(), 7u);
  for (size_t index = 0; index < week.days.size(); ++index) {
    const WeekDayBars& day = week.days[index];
    EXPECT_EQ(day.isToday, day.label == "Fri") << day.label;
    // Indices 0 to 4 are Mon to Fri, so only Sat and Sun, at 5 and 6, lack a this-week value.
    EXPECT_EQ(day.thisWeek.has_value(), index < 5) << day.label;
    EXPECT_TRUE(day.lastWeek.has_value()) << day.label;
    EXPECT_EQ(day.accessibilityLabel, day.label);
  }
  EXPECT_EQ(week.days.front().label, "Mon");
}

TEST(WeekFixturesTest, TilesRegressionAndNote) {
  const WeekContent week = Fixtures::week();
  ASSERT_EQ(week.tiles.size(), 3u);
  EXPECT_EQ(week.tiles[0], (WeekTile{"energy", "Energy", "184", "Wh", ChipContent{"+12% vs last week", ChipTone::neutral}}));
  EXPECT_EQ(week.tiles[1].unit, "");
  EXPECT_EQ(week.tiles[2].comparison->tone, ChipTone::severity);
  ASSERT_EQ(week.regressions.size(), 1u);
  EXPECT_EQ(week.regressions[0].value, "Resolved by claude-code");
  EXPECT_EQ(week.regressions[0].findingID, "disk");
  EXPECT_EQ(week.notes.size(), 1u);
}

}  // namespace week_fixtures_test
