/*
 * Exercises the pure helpers of PowerChartInteraction: finding the nearest point while respecting
 * gaps, testing for gap overlap, and formatting watts and time. It then covers callout placement,
 * the hover callout, the selected label, and PowerChartOverlay, which turns clicks, drags and
 * hover given in plot x into writes to bound selection and range values and into drawn layers.
 * Each overlay call builds a fresh overlay from the fixture's shared PowerChartFields and
 * OverlayState, with an injected clock. Anything that carries over between calls lives in that
 * state, the chart fields or the bound optionals.
 */
#include "design/PowerChartInteraction.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <tuple>

#include "ui/foundations/text/LocaleMonthDay.h"

namespace power_chart_interaction_test {

using namespace std::chrono_literals;

// 10:00 on some day, in seconds.
constexpr double ten = 36000;
// Dates are in seconds, so a minute is 60 of them.
constexpr double minute = 60;

// Watts count up from 1, which keeps points at equal dates distinct when they are compared.
std::vector<PowerPoint> pointsAt(std::initializer_list<double> dates) {
  std::vector<PowerPoint> points;
  double watts = 1;
  for (double date : dates) {
    points.push_back({date, watts++});
  }
  return points;
}

TEST(PowerChartInteraction, NearestIndexTakesTheEarlierOfEquallyNearPointsAndTheFirstOfEqualDates) {
  struct Case {
    std::vector<PowerPoint> points;
    double probe;
    std::optional<size_t> expected;
  };
  const auto twoPoints = pointsAt({ten, ten + 2 * minute});
  const auto equalFirst = pointsAt({ten, ten, ten + 2 * minute});
  const auto equalLast = pointsAt({ten, ten + 2 * minute, ten + 2 * minute});
  // With twoPoints, a probe at ten + minute is 60 s from both points and gets index 0. With
  // equalLast, a probe at ten + 90 reaches the duplicate pair first at index 1. A probe at ten + 3
  // minutes lies past every date and gets the last index, 2, not the first of the pair. An empty
  // list gives nullopt, while NaN with one point still gives 0.
  const Case cases[] = {
      {twoPoints, ten + minute, 0},                // equally near
      {twoPoints, ten + minute + 1, 1},
      {twoPoints, ten - 60 * minute, 0},           // before all points
      {twoPoints, ten + 60 * minute, 1},           // after all points
      {equalFirst, ten + 30, 0},                   // the first of the equal pair
      {equalFirst, ten + 90, 2},
      {equalLast, ten + 90, 1},                    // the lower bound, first of the pair
      {equalLast, ten + 3 * minute, 2},            // past the end: the last index
      {{}, ten, std::nullopt},
      {pointsAt({ten}), std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points.size() << " points, probe " << c.probe - ten);
    EXPECT_EQ(PowerChartInteraction::nearestIndex(c.probe, c.points), c.expected);
    const std::optional<PowerPoint> point = PowerChartInteraction::nearestPoint(c.probe, c.points);
    // nearestPoint must return exactly the point at nearestIndex's index, or nullopt with it.
    EXPECT_EQ(point, c.expected ? std::optional(c.points[*c.expected]) : std::nullopt);
  }
}

TEST(PowerChartInteraction, NearestIndexKeepsToTheStretchOfReadingsAroundTheDate) {
  // Points sit at 0, 120, 240 and 360 s past ten.
  const auto points = pointsAt({ten, ten + 2 * minute, ten + 4 * minute, ten + 6 * minute});
  struct Case {
    const char* name;
    std::vector<InstantRange> gaps;
    double probe;
    std::optional<size_t> expected;
  };
  // The gap lies between the points at 120 s and 240 s, so a probe strictly inside it belongs to
  // neither stretch.
  const InstantRange between{ten + 150, ten + 210};
  // A gap's endpoints count as outside it, so a probe at 150 picks point 1 and one at 210 picks
  // point 2. With a gap over 205–235, a probe at 200 is 40 s from point 2 but 80 s from point 1,
  // and still gets 1 because point 2 lies across the gap.
  const Case cases[] = {
      {"no gap", {}, ten + 200, 2},
      {"inside a gap", {between}, ten + 180, std::nullopt},
      {"inside a gap, near a point", {between}, ten + 209, std::nullopt},
      {"on a gap's start", {between}, ten + 150, 1},
      {"on a gap's end", {between}, ten + 210, 2},
      // 10:04 is nearer, but across the gap.
      {"before a gap, the point beyond it nearer", {{ten + 205, ten + 235}}, ten + 200, 1},
      {"after a gap", {{ten + 125, ten + 200}}, ten + 201, 2},
      {"before the first point", {{ten - 600, ten}}, ten - 300, std::nullopt},
      {"after the last point", {{ten + 6 * minute, ten + 10 * minute}}, ten + 500, std::nullopt},
      {"the last point, where the gap after it begins", {{ten + 6 * minute, ten + 10 * minute}}, ten + 6 * minute, 3},
      {"between two gaps without a point", {{ten + 130, ten + 150}, {ten + 160, ten + 230}}, ten + 155, std::nullopt},
      {"between two gaps around a point", {{ten + 60, ten + 110}, {ten + 130, ten + 230}}, ten + 112, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PowerChartInteraction::nearestIndex(c.probe, points, c.gaps), c.expected) << c.name;
  }
}

TEST(PowerChartInteraction, GapBetweenSeesAnyGapOverlappingTheStretch) {
  const std::vector<InstantRange> gaps{{ten + 100, ten + 200}, {ten + 300, ten + 300}};
  // Only an overlap with the open stretch counts: ending at 100 or starting at 200 only touches
  // the gap and gives false. The zero-length gap at 300 counts when strictly inside 250–350, but
  // not when it sits on the stretch's start.
  const std::tuple<double, double, bool> cases[] = {
      {ten, ten + 50, false},       {ten, ten + 100, false},       {ten, ten + 101, true},
      {ten + 150, ten + 160, true}, {ten + 199, ten + 250, true},  {ten + 200, ten + 250, false},
      {ten + 250, ten + 350, true}, {ten + 300, ten + 350, false}, {ten + 400, ten + 500, false},
  };
  for (const auto& [earlier, later, expected] : cases) {
    EXPECT_EQ(PowerChartInteraction::gapBetween(earlier, later, gaps), expected) << earlier - ten << " " << later - ten;
  }
  // With no gaps there is nothing to cross.
  EXPECT_FALSE(PowerChartInteraction::gapBetween(ten, ten + 500, {}));
}

TEST(PowerChartInteraction, WattsTextHasTheDecimalsTheFigureNeeds) {
  // Two significant figures are kept, and decimals are chosen after rounding: 9.95 becomes "10 W"
  // with none, 0.995 becomes "1.0 W" with one. Zero and −2 still show one decimal.
  const std::pair<double, const char*> cases[] = {
      {12.34, "12 W"},     {9.95, "10 W"},       {3.456, "3.5 W"},  {0.995, "1.0 W"},
      {0.5, "0.50 W"},     {0.05, "0.050 W"},    {0.001, "0.0010 W"}, {0, "0.0 W"},
      {-2, "-2.0 W"},      {std::numeric_limits<double>::quiet_NaN(), "nan W"},
  };
  for (const auto& [watts, expected] : cases) {
    EXPECT_EQ(PowerChartInteraction::wattsText(watts), expected) << watts;
  }
}

// The fixture fixes one UTC instant, and spanning(s) builds a range of s seconds that ends on it.
// The span's length is what picks the time format.
class TimeTextTest : public testing::Test {
 protected:
  // 2026-03-05 14:05:09 UTC.
  const double instant = double(TimeZone::utc().instant(LocalDateTime{2026, 3, 5, 14, 5, 9, 0}));
  // The month and day as the screens hand them in, in a locale of the test's.
  static MonthDayText monthDayIn(QLocale locale) {
    // The locale is captured by value, so the returned function stays valid after monthDayIn
    // returns.
    return [locale](const LocalDateTime& local) { return localeMonthDay(local, locale); };
  }
  const MonthDayText us = monthDayIn(QLocale(QLocale::English, QLocale::UnitedStates));

  InstantRange spanning(double seconds) const { return {instant - seconds, instant}; }
};

TEST_F(TimeTextTest, ShowsSecondsUpToTenMinutesAndTheDateBeyondADay) {
  // Seconds show for spans up to and including 600 s, and the date appears only past 86400 s. A
  // zero span still shows seconds.
  const std::pair<double, const char*> cases[] = {
      {600, "14:05:09"}, {601, "14:05"}, {86400, "14:05"}, {86401, "Mar 5, 14:05"}, {0, "14:05:09"},
  };
  for (const auto& [span, expected] : cases) {
    EXPECT_EQ(PowerChartInteraction::timeText(instant, spanning(span), us, TimeZone::utc()), expected) << span;
  }
}

TEST_F(TimeTextTest, UsesTheZonesClockAndTheLocalesOrderOfMonthAndDay) {
  const std::optional<TimeZone> kolkata = TimeZone::named("Asia/Kolkata");
  ASSERT_TRUE(kolkata);
  // Kolkata is UTC+5:30, so 14:05:09 reads 19:35:09.
  EXPECT_EQ(PowerChartInteraction::timeText(instant, spanning(600), us, *kolkata), "19:35:09");
  EXPECT_EQ(PowerChartInteraction::timeText(instant, spanning(86401), us, *kolkata), "Mar 5, 19:35");
  // Past midnight in Tokyo: the date is the zone's too.
  const std::optional<TimeZone> tokyo = TimeZone::named("Asia/Tokyo");
  ASSERT_TRUE(tokyo);
  // 14:05 plus three hours is 17:05 UTC, which is 02:05 on the next day at Tokyo's +9.
  EXPECT_EQ(PowerChartInteraction::timeText(instant + 3 * 3600, spanning(86401), us, *tokyo), "Mar 6, 02:05");

  const MonthDayText british = monthDayIn(QLocale(QLocale::English, QLocale::UnitedKingdom));
  // The UK locale puts the day before the month.
  EXPECT_EQ(PowerChartInteraction::timeText(instant, spanning(86401), british, TimeZone::utc()), "5 Mar, 14:05");
  // A 12-hour locale still gets the 24-hour clock.
  EXPECT_EQ(PowerChartInteraction::timeText(instant + 7 * 3600, spanning(3600), us, TimeZone::utc()), "21:05");
}

TEST_F(TimeTextTest, CalloutTextJoinsTimeAndWattsWithAMiddleDot) {
  // Nine seconds before the instant is 14:05:00, and the hour-long span drops the seconds. 12.34 W
  // rounds to 12 W.
  const PowerPoint point{instant - 9, 12.34};
  EXPECT_EQ(PowerChartInteraction::calloutText(point, spanning(3600), us, TimeZone::utc()), "14:05 \u00B7 12 W");
}

TEST(ChartCalloutLayout, GoesRightOfAndAboveTheAnchorFlipsLeftAndStaysInside) {
  const QRectF bounds(0, 0, 300, 100);
  struct Case {
    QPointF anchor;
    QSizeF size;
    QPointF expected;
  };
  // The card goes 8 right of the anchor with its bottom 8 above it: 100 + 8 = 108 and 50 − 20 − 8
  // = 22. It flips left to 250 − 8 − 60 = 182 when its right edge would pass 298. It is held 2
  // inside each edge of the area.
  const Case cases[] = {
      {{100, 50}, {60, 20}, {108, 22}},
      {{250, 50}, {60, 20}, {182, 22}},   // 250 + 8 + 60 passes 298: flipped
      {{100, 10}, {60, 20}, {108, 2}},    // pinned 2 from the top, over the anchor
      {{100, 50}, {400, 20}, {2, 22}},    // wider than the area: at its left
      {{5, 50}, {60, 20}, {13, 22}},
      {{290, 99}, {60, 120}, {222, 2}},   // taller than the area: at its top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartCalloutLayout({c.anchor, bounds}).place(c.size, bounds), c.expected)
        << c.anchor.x() << "," << c.anchor.y();
  }
  // Placed within the layout's own rectangle.
  EXPECT_EQ(ChartCalloutLayout({{100, 50}, bounds}).place({60, 20}, QRectF(10, 20, 300, 100)), QPointF(118, 42));
}

TEST(HoverCallout, KeepsTheDetailToOneLineCutAtItsEnd) {
  // The range is an hour long, so the time part has no seconds.
  HoverCallout callout{{ten, 3.456}, {ten - 3600, ten}, std::nullopt, nullptr, nullptr, TimeZone::utc()};
  EXPECT_EQ(callout.timePart(), "10:00");
  EXPECT_EQ(callout.valuePart(), "3.5 W");
  EXPECT_EQ(callout.detailLine(), std::nullopt);
  const QSizeF single = callout.size();

  callout.detail = "Safari";
  EXPECT_EQ(callout.detailLine(), "Safari");
  const QSizeF withDetail = callout.size();
  EXPECT_GT(withDetail.height(), single.height());

  callout.detail = "Safari\nand its web pages";
  // Only the detail's first line is kept, with an ellipsis marking the cut.
  EXPECT_EQ(callout.detailLine(), "Safari\u2026");
  EXPECT_EQ(callout.size().height(), withDetail.height());

  // A long detail widens the card rather than wrapping.
  callout.detail = std::string(200, 'x');
  EXPECT_EQ(callout.size().height(), withDetail.height());
  EXPECT_GT(callout.size().width(), 400);

  // A valueText function replaces the default watts format.
  callout.valueText = [](double watts) { return std::to_string(int(watts)) + " watts"; };
  EXPECT_EQ(callout.valuePart(), "3 watts");
}

TEST(SelectedLabel, ShowsTimeAndValueInOneText) {
  // The range is ten minutes long, so seconds show, and 0.05 W keeps two significant figures.
  SelectedLabel label{{ten + 9, 0.05}, {ten - 300, ten + 300}, nullptr, nullptr, TimeZone::utc()};
  EXPECT_EQ(label.text(), "10:00:09 \u00B7 0.050 W");
  label.valueText = [](double) { return std::string("low"); };
  EXPECT_EQ(label.text(), "10:00:09 \u00B7 low");
  EXPECT_GT(label.size().width(), 16);
}

// The overlay over a 600 × 100 plot whose ten-minute domain puts one second
// on each point of width: plot x 120 is 10:02.
class PowerChartOverlayTest : public testing::Test {
 protected:
  // The domain spans 600 s across a 600-wide plot, so plot x equals seconds past ten. The points
  // fall at x 0, 120, 240 and 360 with watts 1, −3, 50 and 4, against a maximum of 10.
  PowerChartOverlayTest() {
    chart.points = pointsAt({ten, ten + 2 * minute, ten + 4 * minute, ten + 6 * minute});
    chart.points[1].watts = -3;
    chart.points[2].watts = 50;
    chart.domain = {ten, ten + 10 * minute};
    chart.maximum = 10;
  }

  // A new overlay is made per call; it reads the time from the fixture's now, which tests advance
  // by hand.
  PowerChartOverlay overlay() {
    return PowerChartOverlay(chart, ChartScale{QRectF(0, 0, 600, 100), chart.domain, chart.maximum, 0}, state,
                             [this] { return now; });
  }

  // The selection binding writes into the fixture's optional, so tests can read what a click
  // stored.
  void bindSelection() { chart.selection = Binding<std::optional<double>>::to(selection); }
  void bindRange() { chart.rangeSelection = Binding<std::optional<InstantRange>>::to(range); }

  PowerChartFields chart;
  OverlayState state;
  OverlayState::Instant now = OverlayState::Instant{} + 1000s;
  std::optional<double> selection;
  std::optional<InstantRange> range;
};

TEST_F(PowerChartOverlayTest, AClickSelectsTheNearestPointsDateAndASecondClickClearsIt) {
  bindSelection();
  // x 110 is 10 s from the point at 120 but 130 s from the point at 0.
  overlay().click(110);  // 10:01:50, nearest 10:02
  EXPECT_EQ(selection, ten + 2 * minute);
  overlay().click(250);  // another point
  EXPECT_EQ(selection, ten + 4 * minute);
  overlay().click(230);  // nearest is the selected one
  EXPECT_EQ(selection, std::nullopt);
}

// A click 300 ms after a drag ends is taken as the drag's own release and ignored. One at 310 ms
// selects.
TEST_F(PowerChartOverlayTest, AClickRightAfterADragIsTheDragsOwnRelease) {
  bindSelection();
  overlay().dragEnded(10, 50);  // no range binding: only the guard moves
  EXPECT_EQ(state.lastDragEnd, now);
  now += 300ms;
  overlay().click(120);
  EXPECT_EQ(selection, std::nullopt);
  now += 10ms;
  overlay().click(120);
  EXPECT_EQ(selection, ten + 2 * minute);
}

TEST_F(PowerChartOverlayTest, AClickWithoutASelectionBindingOrPointsDoesNothing) {
  overlay().click(120);  // no binding: nothing to write, nothing breaks
  // Without a selection binding, the click leaves the overlay state untouched.
  EXPECT_EQ(state, OverlayState{});

  bindSelection();
  chart.points.clear();
  overlay().click(120);
  EXPECT_EQ(selection, std::nullopt);
}

TEST_F(PowerChartOverlayTest, ADragSelectsAStretchOfAtLeastAMinuteClampedToTheDomain) {
  bindRange();
  // 100 to 159 spans only 59 s, under the one-minute minimum, so nothing is stored. The reversed
  // drag is ordered before storing.
  overlay().dragEnded(100, 159);
  EXPECT_EQ(range, std::nullopt);
  overlay().dragEnded(160, 100);  // right to left
  EXPECT_EQ(range, (InstantRange{ten + 100, ten + 160}));
  overlay().dragEnded(-50, 700);
  EXPECT_EQ(range, chart.domain);
  // Clamped to 59 s of the domain: the stored range stays.
  overlay().dragEnded(541, 900);
  EXPECT_EQ(range, chart.domain);
  // Wholly outside the domain.
  overlay().dragEnded(700, 900);
  EXPECT_EQ(range, chart.domain);
}

TEST_F(PowerChartOverlayTest, EveryDragEndMovesTheLastDragEnd) {
  // The last drag end moves even with no range binding and even when the stretch is too short to
  // select.
  overlay().commitRange(10, 12);
  EXPECT_EQ(state.lastDragEnd, now);
  bindRange();
  now += 5s;
  overlay().commitRange(10, 12);  // too short to select
  EXPECT_EQ(state.lastDragEnd, now);
  EXPECT_EQ(range, std::nullopt);
}

TEST_F(PowerChartOverlayTest, TheLiveDragsBandWinsOverAStoredRange) {
  bindRange();
  range = InstantRange{ten + 60, ten + 180};
  // At one pixel per second, the stored 60–180 s range maps straight to a band from 60 to 180.
  EXPECT_EQ(overlay().layers().band, std::pair(60.0, 180.0));
  overlay().dragChanged(400, 300);
  EXPECT_EQ(overlay().rangeSpan(), std::pair(300.0, 400.0));
  EXPECT_EQ(overlay().layers().band, std::pair(300.0, 400.0));
  overlay().dragEnded(400, 300);
  // Ending the drag clears the live dragX, after which the band comes from the range the drag
  // stored.
  EXPECT_EQ(state.dragX, std::nullopt);
  EXPECT_EQ(overlay().layers().band, std::pair(300.0, 400.0));  // now the stored range
}

TEST_F(PowerChartOverlayTest, AStoredRangeIsClippedToTheDomainAndOneOutsideItDrawsNoBand) {
  bindRange();
  range = InstantRange{ten - 3600, ten + 60};
  // A range that starts before the domain is clipped to x 0.
  EXPECT_EQ(overlay().layers().band, std::pair(0.0, 60.0));
  range = InstantRange{ten + 3600, ten + 7200};
  const auto span = overlay().rangeSpan();
  ASSERT_TRUE(span);
  // A range wholly past the domain gives an empty or inverted span, which draws no band.
  EXPECT_GE(span->first, span->second);
  EXPECT_EQ(overlay().layers().band, std::nullopt);
  EXPECT_EQ(range, (InstantRange{ten + 3600, ten + 7200}));  // never cleared here
}

TEST_F(PowerChartOverlayTest, APreviewedMomentWinsOverThePointer) {
  chart.showsHover = true;
  overlay().hover(10);
  EXPECT_EQ(overlay().hoveredPoint(), chart.points[0]);
  // The preview date at 355 s is nearest point 3 and overrides the pointer near point 0. Clearing
  // the pointer leaves the preview in place.
  chart.previewHover = ten + 6 * minute - 5;
  EXPECT_EQ(overlay().hoveredPoint(), chart.points[3]);
  overlay().hover(std::nullopt);
  EXPECT_EQ(overlay().hoveredPoint(), chart.points[3]);
}

TEST_F(PowerChartOverlayTest, WithoutHoverOnlyADragMovesTheHoverLineUntilThePointerMovesAgain) {
  bindRange();
  overlay().hover(130);
  // With showsHover off, pointer moves alone draw no hover line or callout.
  EXPECT_EQ(overlay().layers().hover, std::nullopt);
  EXPECT_EQ(overlay().layers().hoverCallout, std::nullopt);

  overlay().dragChanged(100, 250);
  ASSERT_TRUE(overlay().layers().hover);
  // The drag's end at x 250 snaps the line to the nearest point, at 240.
  EXPECT_EQ(overlay().layers().hover->x(), 240);
  overlay().dragEnded(100, 250);
  EXPECT_EQ(overlay().layers().hover->x(), 240);  // stays after the drag
  EXPECT_TRUE(overlay().layers().hoverCallout);
  // Any later pointer move clears the line left by the drag.
  overlay().hover(260);
  EXPECT_EQ(overlay().layers().hover, std::nullopt);
}

TEST_F(PowerChartOverlayTest, ASelectedMomentOutsideTheDomainDrawsNothingAndStaysSelected) {
  bindSelection();
  selection = ten + 20 * minute;
  // The selection lies 20 minutes past ten, beyond the 10-minute domain, so no point is found. The
  // layers hold only the plot rectangle.
  EXPECT_EQ(overlay().selectedPoint(), std::nullopt);
  OverlayLayers nothing;
  nothing.plot = QRectF(0, 0, 600, 100);
  EXPECT_EQ(overlay().layers(), nothing);
  EXPECT_EQ(selection, ten + 20 * minute);
  // Both ends of the domain count as inside.
  selection = chart.domain.upper;
  EXPECT_EQ(overlay().selectedPoint(), chart.points[3]);
}

TEST_F(PowerChartOverlayTest, HoveringTheSelectedPointShowsOnlyItsCallout) {
  bindSelection();
  chart.showsHover = true;
  chart.hoverDetail = [](const PowerPoint& point) { return std::optional(std::to_string(int(point.watts))); };
  selection = ten;

  OverlayLayers layers = overlay().layers();  // nothing hovered: the label shows
  // The zero line sits at height / 1.06, leaving a strip below it. Watts scale linearly up from
  // there, so 1 W of a 10 W maximum is one tenth of that height above zero.
  EXPECT_EQ(layers.selected, QPointF(0, 100 / 1.06 - 100 / 1.06 * 0.1));
  ASSERT_TRUE(layers.selectedLabel);
  EXPECT_EQ(layers.selectedLabel->anchor, *layers.selected);
  EXPECT_EQ(layers.hoverCallout, std::nullopt);

  // x 5 is nearest point 0, the selected one. Its hover line and label give way to the callout,
  // which carries the detail "1".
  overlay().hover(5);
  layers = overlay().layers();
  EXPECT_EQ(layers.hover, std::nullopt);
  EXPECT_EQ(layers.selectedLabel, std::nullopt);
  EXPECT_TRUE(layers.selected);
  ASSERT_TRUE(layers.hoverCallout);
  EXPECT_EQ(layers.hoverCallout->point, chart.points[0]);
  EXPECT_EQ(layers.hoverCallout->detail, "1");

  // x 600 is nearest point 3, a different point, so the hover line shows beside the selected
  // marker.
  overlay().hover(600);  // another point: the hover group and no label
  layers = overlay().layers();
  EXPECT_TRUE(layers.hover);
  EXPECT_TRUE(layers.selected);
  EXPECT_EQ(layers.selectedLabel, std::nullopt);
  EXPECT_EQ(layers.hoverCallout->point, chart.points[3]);
}

TEST_F(PowerChartOverlayTest, InsideAGapNothingIsHoveredOrSelected) {
  bindSelection();
  chart.showsHover = true;
  chart.gaps = {{ten + 150, ten + 210}};
  OverlayLayers nothing;
  nothing.plot = QRectF(0, 0, 600, 100);

  // x 180 lies inside the gap from 150 to 210.
  overlay().hover(180);
  EXPECT_EQ(overlay().hoveredPoint(), std::nullopt);
  EXPECT_EQ(overlay().layers(), nothing);
  overlay().click(180);
  EXPECT_EQ(selection, std::nullopt);
  // On either side the stretch's own point.
  overlay().hover(148);
  EXPECT_EQ(overlay().hoveredPoint(), chart.points[1]);
  overlay().hover(212);
  EXPECT_EQ(overlay().hoveredPoint(), chart.points[2]);
  ASSERT_TRUE(overlay().layers().hoverCallout);
  EXPECT_EQ(overlay().layers().hoverCallout->point, chart.points[2]);

  // A moment that another part of the screen shows or picked inside the gap.
  overlay().hover(std::nullopt);
  chart.previewHover = ten + 180;
  EXPECT_EQ(overlay().hoveredPoint(), std::nullopt);
  chart.previewHover.reset();
  selection = ten + 180;
  EXPECT_EQ(overlay().selectedPoint(), std::nullopt);
  EXPECT_EQ(overlay().layers(), nothing);
}

TEST_F(PowerChartOverlayTest, MarkersHoldTheirWattsWithinTheScale) {
  const QRectF plot(20, 10, 600, 100);
  const double zeroY = 10 + 100 / 1.06;
  // −3 W is held on the zero line and 50 W at the plot's top. A point whose date is NaN has no
  // position.
  EXPECT_EQ(overlay().position(chart.points[1], plot), QPointF(20 + 120, zeroY));  // −3 W on the zero line
  EXPECT_EQ(overlay().position(chart.points[2], plot), QPointF(20 + 240, 10));     // 50 W at the top
  EXPECT_EQ(overlay().position({std::nan(""), 1}, plot), std::nullopt);

  // The layer's positions are offset by the plot's origin too.
  bindSelection();
  selection = ten + 2 * minute;
  // The overlay is built on the shifted plot, so the selected marker lands at 20 + 120.
  const PowerChartOverlay shifted(chart, ChartScale{plot, chart.domain, chart.maximum, 0}, state, [this] { return now; });
  EXPECT_EQ(shifted.layers().selected, QPointF(140, zeroY));
}

TEST_F(PowerChartOverlayTest, OnlyBindingsAndHoverTakeInputAndOnlyASelectionShowsTheHand) {
  chart.previewHover = ten;
  // A preview moment alone does not make the overlay take input. Hover or any binding does, and
  // only a selection binding shows the pointing hand.
  EXPECT_FALSE(overlay().takesInput());
  chart.showsHover = true;
  EXPECT_TRUE(overlay().takesInput());
  EXPECT_FALSE(overlay().showsPointingHand());
  chart.showsHover = false;
  bindRange();
  EXPECT_TRUE(overlay().takesInput());
  EXPECT_FALSE(overlay().showsPointingHand());
  bindSelection();
  EXPECT_TRUE(overlay().showsPointingHand());
}

}  // namespace power_chart_interaction_test
