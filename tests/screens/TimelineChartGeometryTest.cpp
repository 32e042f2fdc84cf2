/*
 * Checks the pure geometry helpers behind the timeline chart against a 1000-second window built by
 * the helpers below. Dates map linearly onto a plot width and are clamped to its ends. That width
 * is reduced by an inset when the last axis label is the now label, or by 30 when capsules are
 * laid out. A window of zero or negative length puts everything at 0. The same mapping places the
 * band chip and the capsule spans that capsulePlacements packs into lanes, while text helpers
 * format the scale top and pull finding ids out of capsule ids.
 */
#include "screens/TimelineChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace timeline_chart_geometry_test {

using CapsuleLanes::Placement;

// Every date in these tests is an offset in seconds from one fixed base, so the expectations below
// are plain arithmetic on those offsets.
Date at(double seconds) { return dateFromUnixSeconds(1'794'571'200 + seconds); }

// A window of 1000 s from at(0), with the given time labels.
TimelineScreenContent window(std::vector<TimelineScreenContent::AxisLabel> labels = {}) {
  // Without labels the window has no now label, so nowInset is 0 and the whole width is plot.
  TimelineScreenContent content;
  content.start = at(0);
  content.end = at(1000);
  content.axisLabels = std::move(labels);
  return content;
}

// Every capsule made here has the finding tone and the "bolt" symbol; only the id, the span in
// seconds and the text vary.
TimelineCapsule capsule(std::string id, double start, double end, std::string text = "x") {
  return {std::move(id), TimelineCapsule::Tone::finding, "bolt", std::move(text), at(start), at(end)}; 
}

TEST(TimelineChartGeometryTest, DatesScaleToTheWidthLessTheNowInset) {
  const TimelineScreenContent plain = window();
  EXPECT_EQ(TimelineChartGeometry::nowInset(plain), 0);
  // 250 s of a 1000 s window on 500 px: 250 / 1000 × 500 = 125.
  EXPECT_DOUBLE_EQ(TimelineChartGeometry::x(plain, 500, at(250)), 125);
  // Clamped to the window.
  EXPECT_DOUBLE_EQ(TimelineChartGeometry::x(plain, 500, at(-100)), 0);
  // 2000 s lies past the end and lands on the right edge, 500, rather than at 1000.
  EXPECT_DOUBLE_EQ(TimelineChartGeometry::x(plain, 500, at(2000)), 500);

  // Each label is its date, its text and whether it is the now label.
  const TimelineScreenContent withNow = window({{at(0), "10:00", false}, {at(1000), "Now", true}});
  // A last label marked as now reserves 10 px at the right for the now mark.
  EXPECT_EQ(TimelineChartGeometry::nowInset(withNow), 10);
  // 510 less the 10 px inset leaves a 500 px plot, so the midpoint of the window maps to 250.
  EXPECT_DOUBLE_EQ(TimelineChartGeometry::x(withNow, 510, at(500)), 250);
  // The window's end sits on the plot's right edge at 500, 10 short of the full width.
  EXPECT_DOUBLE_EQ(TimelineChartGeometry::x(withNow, 510, at(1000)), 500);

  // Only the last label counts.
  const TimelineScreenContent nowFirst = window({{at(0), "Now", true}, {at(1000), "10:16", false}});
  // The now label comes first here and the last label is not now, so no inset is taken.
  EXPECT_EQ(TimelineChartGeometry::nowInset(nowFirst), 0);
}

TEST(TimelineChartGeometryTest, AWindowWithoutLengthPlacesEverythingAtTheStart) {
  // An end equal to the start (0) or before it (-60) gives a window with no positive length.
  for (const double end : {0.0, -60.0}) {
    TimelineScreenContent content = window({{at(0), "Now", true}});
    content.end = at(end);
    content.bandLabel = "Fast drain";
    content.bandStart = at(0);
    content.capsules = {capsule("finding:a", 0, 10)};
    // With no length to divide by, every date, even one far past the end, maps to 0.
    EXPECT_EQ(TimelineChartGeometry::x(content, 500, at(500)), 0);
    // The chip still gets an offset (0), not nullopt, because both the label and the start are
    // set.
    EXPECT_EQ(TimelineChartGeometry::bandChipOffset(content, 500), 0.0);
    for (const CapsuleLanes::Item& item : TimelineChartGeometry::capsuleItems(content, 500)) {
      EXPECT_EQ(item.start, 0);
      EXPECT_EQ(item.end, 0);
    }
  }
}

// Each case below traces as x = band start / 1000 × width, held at most width − 180 and at least
// 0.
TEST(TimelineChartGeometryTest, TheBandChipNeedsLabelAndStartAndStays180FromTheEnd) {
  TimelineScreenContent content = window();
  content.bandStart = at(500);
  // A band start without a label gives no chip.
  EXPECT_EQ(TimelineChartGeometry::bandChipOffset(content, 1000), std::nullopt);
  content.bandStart.reset();
  content.bandLabel = "Fast drain";
  // A label without a band start gives no chip either.
  EXPECT_EQ(TimelineChartGeometry::bandChipOffset(content, 1000), std::nullopt);

  struct Case {
    double bandStart;
    double width;
    double offset;
  };
  // 500 in 1000 stays at 500; 900 in 1000 would be 900 but is held at 1000 − 180 = 820; 100 in 150
  // is 15 but the cap 150 − 180 = −30 drops it to the floor of 0; a start at 0 gives 0.
  for (const Case& check : {Case{500, 1000, 500}, Case{900, 1000, 820}, Case{100, 150, 0}, Case{0, 1000, 0}}) {
    content.bandStart = at(check.bandStart);
    EXPECT_EQ(TimelineChartGeometry::bandChipOffset(content, check.width), check.offset)
        << check.bandStart << " in " << check.width;
  }
}

TEST(TimelineChartGeometryTest, TheScaleTopIsTheMaximumCutToWholeWatts) {
  // The maximum is cut toward zero to whole watts: 37.9 gives 37, not 38.
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(37.9), "37 W");
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(25), "25 W");
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(0.4), "0 W");
  // A NaN maximum is shown as 0 W.
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(std::numeric_limits<double>::quiet_NaN()), "0 W");
  // A huge maximum saturates at the largest 64-bit signed value instead of overflowing.
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(1e300), "9223372036854775807 W");
  // Where power is not measured the axis counts cores.
  EXPECT_EQ(TimelineChartGeometry::scaleTopText(8.4, NowChartMetric::cpu), "8 cores");
}

TEST(TimelineChartGeometryTest, ControlsFitOneRowWithTwelveFreeAndTheirSpacing) {
  // 200 + 150 = 350, and the 28 px beyond that (12 free plus the spacing) make 378 the narrowest
  // row that fits.
  EXPECT_TRUE(TimelineChartGeometry::controlsFitOneRow(200, 150, 378));
  // One pixel less and the controls no longer fit on one row.
  EXPECT_FALSE(TimelineChartGeometry::controlsFitOneRow(200, 150, 377));
}

TEST(TimelineChartGeometryTest, FourOverlappingCapsulesFillThreeLanesAndTheFourthIsDropped) {
  TimelineScreenContent content = window();
  // All four spans overlap between 300 and 400 s, so no two capsules can share a lane.
  content.capsules = {capsule("finding:a", 0, 400), capsule("reports:b", 100, 500), capsule("finding:c", 200, 600),
                      capsule("finding:d", 300, 700)};
  // At width 1030 the plot is 1000 px, so each second maps to one pixel.
  const std::vector<Placement> placements = TimelineChartGeometry::capsulePlacements(content, 1030);
  // Only three lanes exist, so the fourth overlapping capsule gets no placement at all.
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].lane, 0);
  EXPECT_EQ(placements[1].lane, 1);
  EXPECT_EQ(placements[2].lane, 2);
  // Dates go onto the plot of the width less 30.
  EXPECT_DOUBLE_EQ(placements[1].x, 100);
  EXPECT_EQ(TimelineChartGeometry::laneCount(placements), 3);
  // With one lane 28 high (see below), each further lane adds 36: 28 + 2 × 36 = 100.
  EXPECT_EQ(TimelineChartGeometry::rowsHeight(3), 100);
}

TEST(TimelineChartGeometryTest, CapsulesTakeTheirTextsIdealWidthAndNothingIsPlacedWithoutAWidth) {
  TimelineScreenContent content = window();
  content.capsules = {capsule("finding:a", 0, 10, "Short-lived process storm")};
  // Width 530 less 30 leaves a 500 px plot, half a pixel per second.
  const std::vector<CapsuleLanes::Item> items = TimelineChartGeometry::capsuleItems(content, 530);
  ASSERT_EQ(items.size(), 1u);
  // The item takes its ideal width from the capsule's text measured by EventCapsule, independent
  // of the span's length.
  EXPECT_EQ(items[0].idealWidth, EventCapsule::widths(QStringLiteral("Short-lived process storm")).ideal);
  // The capsule ends at 10 s, and 10 / 1000 × 500 = 5.
  EXPECT_DOUBLE_EQ(items[0].end, 5);

  // At width 0 nothing is placed, even though the item list itself is not empty.
  const std::vector<Placement> unmeasured = TimelineChartGeometry::capsulePlacements(content, 0);
  EXPECT_TRUE(unmeasured.empty());
  // Without placements the chart still counts one lane, so its row keeps a height of 28.
  EXPECT_EQ(TimelineChartGeometry::laneCount(unmeasured), 1);
  EXPECT_EQ(TimelineChartGeometry::rowsHeight(1), 28);
}

TEST(TimelineChartGeometryTest, OnlyFindingCapsulesOpenAFinding) {
  // Only the exact lowercase prefix "finding:" yields an id, and the id is whatever follows it.
  EXPECT_EQ(TimelineChartGeometry::capsuleFindingID("finding:abc"), "abc");
  // An empty id after the prefix is still an id, not nullopt.
  EXPECT_EQ(TimelineChartGeometry::capsuleFindingID("finding:"), "");
  // The prefix must open the id; "finding:" later in the string does not count.
  EXPECT_EQ(TimelineChartGeometry::capsuleFindingID("reports:finding:abc"), std::nullopt);
  EXPECT_EQ(TimelineChartGeometry::capsuleFindingID("Finding:abc"), std::nullopt);
  EXPECT_EQ(TimelineChartGeometry::capsuleFindingID("finding"), std::nullopt);
}

}  // namespace timeline_chart_geometry_test
