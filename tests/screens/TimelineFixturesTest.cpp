/*
 * Checks that the sample timeline day from Fixtures is internally consistent. The day has 99
 * distinct sample dates, each with a top-app detail, and it spans from the unplug to the reference
 * date. The fast-drain band ends on the 51st sample. Its events, axis labels, tiles, capsules,
 * controls and scopes have the shapes and values the screen tests rely on. The fixture is also
 * built the same way on every call.
 */
#include "screens/fixtures/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <set>

#include "screens/fixtures/Fixtures.h"

namespace timeline_fixtures_test {

TEST(TimelineFixturesTest, SeriesHas99DistinctPointsWithATopAppEach) {
  // One copy of the fixture is read throughout, so indices and dates below refer to the same
  // series.
  const TimelineScreenContent content = Fixtures::timeline();
  ASSERT_EQ(content.series.size(), 99u);
  // Collecting the dates in a set drops duplicates, so a size of 99 proves that all the sample
  // dates differ.
  std::set<Date> dates;
  for (const PowerSample& sample : content.series) {
    dates.insert(sample.date);
  }
  EXPECT_EQ(dates.size(), 99u);
  ASSERT_EQ(content.pointDetails.size(), 99u);
  // Details are keyed by sample date, so each lookup goes through the series; at() throws if any
  // sample lacks a detail.
  const auto detail = [&content](size_t index) { return content.pointDetails.at(content.series[index].date); };
  // The top app changes in runs of 20 samples (0–19, 20–39, 40–59, …) and cycles through three
  // apps, so sample 60 repeats the first one and sample 98 the second.
  EXPECT_EQ(detail(0), "Top: Builder");
  EXPECT_EQ(detail(19), "Top: Builder");
  EXPECT_EQ(detail(20), "Top: Firefox");
  EXPECT_EQ(detail(40), "Top: claude");
  EXPECT_EQ(detail(60), "Top: Builder");
  EXPECT_EQ(detail(98), "Top: Firefox");

  // From the unplug at 10:22 to R, the fast part ending 50 minutes in.
  EXPECT_EQ(Fixtures::clockText(content.start), "10:22");
  EXPECT_EQ(content.end, Fixtures::referenceDate());
  EXPECT_EQ(content.series.front().date, content.start);
  // Sample 50 is exactly the band's end, not just close to it.
  EXPECT_EQ(content.series[50].date, content.bandEnd);
  EXPECT_EQ(content.series.back().date, content.end);
  // The tolerances allow for variation among the samples: the fast part draws about 19.5 W and the
  // later part about 8.1 W.
  EXPECT_NEAR(content.series[10].watts, 19.5, 1.7);
  EXPECT_NEAR(content.series[80].watts, 8.1, 0.31);
}

TEST(TimelineFixturesTest, EventsLabelsTilesAndControls) {
  const TimelineScreenContent content = Fixtures::timeline();
  ASSERT_EQ(content.events.size(), 5u);
  EXPECT_EQ(content.events[1].id, "drain");
  // The drain event has no clock text of its own and shares the power event's date.
  EXPECT_EQ(content.events[1].time, std::nullopt);
  EXPECT_EQ(content.events[1].date, content.events[0].date);
  EXPECT_EQ(content.events[0].id, "power");
  // The drain event links to the finding with the same id.
  EXPECT_EQ(content.events[1].findingID, "drain");
  EXPECT_EQ(content.events[2].time, "10:34");
  EXPECT_TRUE(content.events[4].isNow);

  std::vector<std::string> labels;
  for (const TimelineScreenContent::AxisLabel& label : content.axisLabels) {
    labels.push_back(label.text);
  }
  // The last label is the now label, so the chart geometry takes its now inset for this day.
  EXPECT_EQ(labels, (std::vector<std::string>{"10:22", "10:42", "11:12", "Now"}));
  EXPECT_TRUE(content.axisLabels.back().isNow);
  EXPECT_FALSE(content.axisLabels.front().isNow);

  ASSERT_EQ(content.tiles.size(), 4u);
  EXPECT_EQ(content.tiles[0].chip, (ChipContent{"Draining fast", ChipTone::severity}));
  // The fourth tile has no gauge, while the third one's gauge warns.
  EXPECT_EQ(content.tiles[3].gauge, std::nullopt);
  EXPECT_TRUE(content.tiles[2].gaugeWarns);

  ASSERT_EQ(content.capsules.size(), 2u);
  EXPECT_EQ(content.capsules[0].id, "finding:build");
  EXPECT_EQ(content.capsules[1].tone, TimelineCapsule::Tone::crash);

  // The controls show the latest day, on the day span.
  EXPECT_EQ(content.controls.title, "Fri, Nov 13");
  EXPECT_TRUE(content.controls.isLatest);
  EXPECT_EQ(content.controls.span, TimelineSpan::day);
  EXPECT_EQ(content.scopes, (std::vector<TimelineScope>{TimelineScope::sinceUnplugged, TimelineScope::wholeDay}));
  EXPECT_EQ(content.moment, std::nullopt);
  // Two calls build equal content, so tests may build the fixture again and compare.
  EXPECT_EQ(Fixtures::timeline(), content);
}

}  // namespace timeline_fixtures_test
