/*
 * Tests the power chart in three layers: PowerChartFields::isInteractive and the overlay layers
 * the widget builds from it, ChartScale's mapping between instants, watts and points, and the
 * marks PowerChartDrawing::marks computes. The widget tests then drive PowerChart with Qt Test
 * mouse events. The marks cover the zero line, clamped polylines split at gaps, the end dot, the
 * band, and the reference line with its label box. The scale and marks tests share tenMinutes,
 * whose sizes make every expected coordinate a round number. The widget tests use a 600-point-wide
 * chart over an hour, so each point stands for six seconds.
 */
#include "design/PowerChart.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "design/DesignColor.h"
#include "design/PowerChartInteraction.h"

namespace power_chart_test {

constexpr double ten = 36000;  // 10:00 on some day
// NaN inputs check that scales and marks drop what they cannot place rather than passing NaN on.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A 300 × 106 chart over ten minutes up to 10 W: the zero line lies at y 100,
// and each watt is 10 points.
PowerChartFields tenMinutes() {
  PowerChartFields chart;
  // Points at 2, 5 and 4 W lie at the domain's start, middle and end. With maximum 10 and a height
  // of 106, the scale spans −0.6 to 10 W, so 2 W lands at y 80.
  chart.points = {{ten, 2}, {ten + 300, 5}, {ten + 600, 4}};
  chart.domain = {ten, ten + 600};
  chart.maximum = 10;
  return chart;
}

const QSizeF chartSize(300, 106);

TEST(PowerChartFields, IsInteractiveWithAnyOfItsFourInputs) {
  std::optional<double> moment;
  std::optional<InstantRange> range;
  struct Case {
    const char* name;
    std::function<void(PowerChartFields&)> set;
    bool interactive;
  };
  // Each case sets fields on a fresh tenMinutes chart. The last case sets two fields that only add
  // marks, and the chart must stay non-interactive.
  const Case cases[] = {
      {"none", [](PowerChartFields&) {}, false},
      {"showsHover", [](PowerChartFields& f) { f.showsHover = true; }, true},
      {"selection", [&](PowerChartFields& f) { f.selection = Binding<std::optional<double>>::to(moment); }, true},
      {"previewHover", [](PowerChartFields& f) { f.previewHover = ten; }, true},
      {"rangeSelection",
       [&](PowerChartFields& f) { f.rangeSelection = Binding<std::optional<InstantRange>>::to(range); }, true},
      {"end dot and reference only",
       [](PowerChartFields& f) {
         f.showsEndDot = true;
         f.reference = ReferenceLine{3, "usual", true};
       },
       false},
  };
  for (const Case& c : cases) {
    PowerChartFields chart = tenMinutes();
    c.set(chart);
    EXPECT_EQ(chart.isInteractive(), c.interactive) << c.name;
    // The widget builds overlay layers exactly when its fields are interactive, so both checks
    // share one expected value.
    PowerChart widget(chart);
    EXPECT_EQ(widget.overlayLayers().has_value(), c.interactive) << c.name;
  }
}

TEST(ChartScale, MapsDatesOverTheWidthLessTheEndPaddingAndWattsFromBelowZero) {
  // The true argument reserves end padding, so x runs over 0 … 290 instead of 0 … 300. That maps
  // ten+600 to 290, and x 145 back to ten+300 (half of 600 s).
  const ChartScale scale = ChartScale::forChart(chartSize, {ten, ten + 600}, 10, true);
  EXPECT_EQ(scale.plot, QRectF(0, 0, 300, 106));
  EXPECT_EQ(scale.x(ten), 0);
  EXPECT_EQ(scale.x(ten + 600), 290);
  EXPECT_EQ(scale.x(ten + 1200), 580);  // beyond the domain: beyond the plot
  EXPECT_EQ(scale.date(145), ten + 300);
  EXPECT_EQ(scale.y(10), 0);
  // A height of 106 spans −0.6 … 10 W at 10 points a watt, so 0 W sits 6 points above the bottom
  // edge.
  EXPECT_DOUBLE_EQ(*scale.y(0), 100);
  EXPECT_DOUBLE_EQ(*scale.y(-0.6), 106);
  // NaN yields nullopt in every direction rather than a coordinate.
  EXPECT_EQ(scale.x(nan), std::nullopt);
  EXPECT_EQ(scale.y(nan), std::nullopt);
  EXPECT_EQ(scale.date(nan), std::nullopt);
  // Nothing absurd reaches the painter.
  EXPECT_TRUE(std::isfinite(*scale.x(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isfinite(*scale.y(-std::numeric_limits<double>::max())));

  // Without end padding the domain's end meets the right edge at 300.
  EXPECT_EQ(ChartScale::forChart(chartSize, {ten, ten + 600}, 10, false).x(ten + 600), 300);
}

TEST(ChartScale, ADegenerateDomainOrScaleFallsOnAnEdge) {
  // A zero-length domain has no span to divide by. Every instant maps to the left edge, and every
  // x maps back to the domain's single instant.
  const ChartScale point = ChartScale::forChart(chartSize, {ten, ten}, 10, false);
  EXPECT_EQ(point.x(ten - 50), 0);
  EXPECT_EQ(point.x(ten + 50), 0);
  EXPECT_EQ(point.date(150), ten);
  // A maximum that is zero, negative or NaN leaves no vertical range. The top is 0, and every
  // wattage, above or below zero, lands on the bottom edge at 106.
  for (const double maximum : {0.0, -5.0, nan}) {
    const ChartScale flat = ChartScale::forChart(chartSize, {ten, ten + 600}, maximum, false);
    EXPECT_EQ(flat.top(), 0) << maximum;
    EXPECT_EQ(flat.y(3), 106) << maximum;
    EXPECT_EQ(flat.y(-3), 106) << maximum;
  }
  // A plot no wider than its end padding has no dates.
  EXPECT_EQ(ChartScale::forChart({8, 106}, {ten, ten + 600}, 10, true).date(4), std::nullopt);
}

TEST(PowerChartMarks, DrawsTheZeroLineTheClampedLineAndTheEndDot) {
  PowerChartFields chart = tenMinutes();
  chart.points[1].watts = 25;  // above the scale
  chart.points[2].watts = 30;
  chart.showsEndDot = true;
  // With showsEndDot the marks use the end padding, so the last point sits at x 290. Values above
  // the maximum clamp to the top edge at y 0, while 2 W stays at 80.
  const PowerChartMarks marks = PowerChartDrawing::marks(chart, chartSize);
  EXPECT_EQ(marks.plot, QRectF(0, 0, 300, 106));
  EXPECT_DOUBLE_EQ(marks.zeroY, 106 / 1.06);
  EXPECT_EQ(marks.lines, (std::vector<std::vector<QPointF>>{{{0, 80}, {145, 0}, {290, 0}}}));
  EXPECT_EQ(marks.endDot, QPointF(290, 0));  // 10 points left of the edge, on the top edge
  EXPECT_EQ(marks.band, std::nullopt);
  EXPECT_EQ(marks.reference, std::nullopt);

  chart.showsEndDot = false;
  chart.points[1].watts = -2;  // the chart itself does not raise negatives
  // Without the end dot the padding goes away, so x reaches 300 and the middle point sits at 150.
  // −2 W maps to 120, below the 106-point plot, and is not clamped.
  const PowerChartMarks plain = PowerChartDrawing::marks(chart, chartSize);
  EXPECT_EQ(plain.lines, (std::vector<std::vector<QPointF>>{{{0, 80}, {150, 120}, {300, 0}}}));
  EXPECT_EQ(plain.endDot, std::nullopt);
}

TEST(PowerChartMarks, WithoutPointsKeepsZeroLineBandAndReferenceAndOnePointGetsItsDot) {
  PowerChartFields chart = tenMinutes();
  chart.points.clear();
  chart.showsEndDot = true;
  chart.band = ChartBand{ten + 60, ten + 120, ""};
  chart.reference = ReferenceLine{5, "usual", false};
  // With no points there are no lines and no dot. The band still spans x 29 … 58 (60 and 120 s of
  // 600, spread over the padded 290) from the top down to the zero line, and 5 W sits at y 50.
  PowerChartMarks marks = PowerChartDrawing::marks(chart, chartSize);
  EXPECT_TRUE(marks.lines.empty());
  EXPECT_EQ(marks.endDot, std::nullopt);
  EXPECT_DOUBLE_EQ(marks.zeroY, 100);
  EXPECT_EQ(marks.band, QRectF(QPointF(29, 0), QPointF(58, 100)));
  ASSERT_TRUE(marks.reference);
  EXPECT_DOUBLE_EQ(marks.reference->y, 50);

  // A single point still gets the end dot: ten+300 at 4 W maps to (145, 60).
  chart.points = {{ten + 300, 4}};
  marks = PowerChartDrawing::marks(chart, chartSize);
  EXPECT_EQ(marks.endDot, QPointF(145, 60));

  // Points that cannot be placed are left out, never drawn at NaN.
  chart.points = {{ten, nan}, {nan, 3}, {ten + 600, 4}};
  // The NaN-watt and NaN-instant points are dropped. That leaves one run holding only the last
  // point, which also takes the dot.
  marks = PowerChartDrawing::marks(chart, chartSize);
  EXPECT_EQ(marks.lines, (std::vector<std::vector<QPointF>>{{{290, 60}}}));
  EXPECT_EQ(marks.endDot, QPointF(290, 60));
}

TEST(PowerChartMarks, TheLineStopsAcrossEveryGap) {
  // Points at 1 W (y 90) on minutes of the ten, half a point of width a second.
  struct Case {
    const char* name;
    std::vector<int> minutes;
    std::vector<InstantRange> gaps;
    std::vector<size_t> runs;  // the points of each run
  };
  const std::vector<int> everyMinute{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Without the end dot each minute is 30 points. A gap splits the line even when it falls wholly
  // between two points, and gaps outside the points split nothing. A point alone between two gaps
  // forms a run of one.
  const std::vector<Case> cases{
      {"no gaps", everyMinute, {}, {11}},
      {"inside a minute", everyMinute, {{ten + 150, ten + 170}}, {3, 8}},
      {"from one point to the next", everyMinute, {{ten + 120, ten + 180}}, {3, 8}},
      {"several minutes", {0, 1, 2, 7, 8, 9, 10}, {{ten + 150, ten + 400}}, {3, 4}},
      {"two around a lone point", everyMinute, {{ten + 70, ten + 110}, {ten + 130, ten + 170}}, {2, 1, 8}},
      {"before the first and after the last point", {2, 3, 4}, {{ten, ten + 100}, {ten + 260, ten + 600}}, {3}},
  };
  // Builds 1 W points on the case's minutes, adds the case's gaps, and returns the resulting
  // marks.
  const auto marksOf = [](const Case& c) {
    PowerChartFields chart = tenMinutes();
    chart.points.clear();
    for (const int minute : c.minutes) {
      chart.points.push_back({ten + 60 * minute, 1});
    }
    chart.gaps = c.gaps;
    return PowerChartDrawing::marks(chart, chartSize);
  };
  for (const Case& c : cases) {
    std::vector<size_t> runs;
    for (const std::vector<QPointF>& run : marksOf(c).lines) {
      runs.push_back(run.size());
    }
    EXPECT_EQ(runs, c.runs) << c.name;
  }
  // The several-minutes case also checks coordinates: minutes 0–2 sit at x 0, 30 and 60, and
  // minutes 7–10 at 210 … 300, all at y 90.
  EXPECT_EQ(marksOf(cases[3]).lines, (std::vector<std::vector<QPointF>>{{{0, 90}, {30, 90}, {60, 90}},
                                                                        {{210, 90}, {240, 90}, {270, 90}, {300, 90}}}));
}

TEST(PowerChartMarks, AReferenceAboveTheScaleIsLeftOutWithItsLabel) {
  PowerChartFields chart = tenMinutes();
  // A reference at exactly the maximum is kept at the top edge. Anything beyond it, even by 0.01
  // W, or NaN drops the reference together with its label.
  chart.reference = ReferenceLine{10, "usual", false};
  ASSERT_TRUE(PowerChartDrawing::marks(chart, chartSize).reference);
  EXPECT_EQ(PowerChartDrawing::marks(chart, chartSize).reference->y, 0);
  chart.reference->watts = 10.01;
  EXPECT_EQ(PowerChartDrawing::marks(chart, chartSize).reference, std::nullopt);
  chart.reference->watts = nan;
  EXPECT_EQ(PowerChartDrawing::marks(chart, chartSize).reference, std::nullopt);
  chart.maximum = -1;  // counts as 0: a level of 0 sits on the bottom edge
  chart.reference->watts = 0;
  ASSERT_TRUE(PowerChartDrawing::marks(chart, chartSize).reference);
  EXPECT_EQ(PowerChartDrawing::marks(chart, chartSize).reference->y, 106);
}

TEST(PowerChartMarks, TheLabelSitsAboveItsLineAndLeavesRoomForTheEndDot) {
  struct Case {
    bool labelAtEnd;
    bool showsEndDot;
    double trailingEdge;  // of the label's background; NaN: it starts at the left
  };
  // A label at the end leaves 18 points for the end dot when one is drawn, so its box ends at 282;
  // otherwise it ends at the right edge, 300. A label not at the end starts at x 0.
  const Case cases[] = {{true, true, 300 - 18}, {true, false, 300}, {false, true, nan}, {false, false, nan}};
  for (const Case& c : cases) {
    PowerChartFields chart = tenMinutes();
    chart.reference = ReferenceLine{5, "usual", c.labelAtEnd};
    chart.showsEndDot = c.showsEndDot;
    const auto reference = PowerChartDrawing::marks(chart, chartSize).reference;
    ASSERT_TRUE(reference);
    SCOPED_TRACE(testing::Message() << c.labelAtEnd << c.showsEndDot);
    EXPECT_EQ(reference->label, "usual");
    // The 5 W line lies at y 50, and the label's box ends 2 points above it.
    EXPECT_DOUBLE_EQ(reference->labelBox.bottom(), 48);
    EXPECT_GT(reference->labelBox.width(), 6);
    if (std::isnan(c.trailingEdge)) {
      EXPECT_DOUBLE_EQ(reference->labelBox.left(), 0);
    } else {
      EXPECT_DOUBLE_EQ(reference->labelBox.right(), c.trailingEdge);
    }
  }
}

// The widget, driven by Qt Test's mouse events.
class PowerChartWidgetTest : public testing::Test {
 protected:
  PowerChartWidgetTest() {
    // Over an hour in 600 points, the points at ten, +600, +1200 and +3600 s sit at x 0, 100, 200
    // and 600.
    chart.points = {{ten, 2}, {ten + 600, 5}, {ten + 1200, 4}, {ten + 3600, 3}};
    chart.domain = {ten, ten + 3600};  // six seconds to the point
    chart.maximum = 10;
  }

  void show(PowerChart& widget) {
    widget.resize(600, 106);
    widget.show();
    // Waits until the window is exposed before any mouse event is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  }

  PowerChartFields chart;
  std::optional<double> moment;
  std::optional<InstantRange> range;
};

TEST_F(PowerChartWidgetTest, ADragOfFortyPointsSelectsARange) {
  chart.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart widget(chart);
  show(widget);
  // While the button is down, the overlay band follows the drag in widget x.
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(100, 50));
  QTest::mouseMove(&widget, QPoint(120, 50));
  QTest::mouseMove(&widget, QPoint(140, 50));
  ASSERT_TRUE(widget.overlayLayers());
  EXPECT_EQ(widget.overlayLayers()->band, std::pair(100.0, 140.0));  // the live drag
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(140, 50));
  // On release the band's ends become instants at six seconds a point: x 100 gives ten+600 and x
  // 140 gives ten+840.
  EXPECT_EQ(range, (InstantRange{ten + 600, ten + 840}));
  EXPECT_EQ(widget.overlayLayers()->band, std::pair(100.0, 140.0));  // the stored range
}

TEST_F(PowerChartWidgetTest, AClickRightAfterADragDoesNotCount) {
  using namespace std::chrono_literals;
  chart.selection = Binding<std::optional<double>>::to(moment);
  chart.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart widget(chart);
  auto now = std::chrono::steady_clock::time_point{} + 100s;
  // The test sets this clock by hand, and it decides whether a click comes too soon after a drag.
  widget.setClock([&now] { return now; });
  show(widget);
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(300, 50));
  QTest::mouseMove(&widget, QPoint(200, 50));
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(200, 50));
  // A right-to-left drag still stores the earlier instant first: x 200 and 300 give ten+1200 and
  // ten+1800.
  EXPECT_EQ(range, (InstantRange{ten + 1200, ten + 1800}));
  now += 300ms;
  // A click 300 ms after the release is ignored. The same click 10 ms later selects x 100, which
  // is ten+600.
  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_EQ(moment, std::nullopt);
  now += 10ms;
  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_EQ(moment, ten + 600);
}

TEST_F(PowerChartWidgetTest, ADragCutShortByHidingTheChartSelectsNothing) {
  chart.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart widget(chart);
  show(widget);
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(100, 50));
  QTest::mouseMove(&widget, QPoint(200, 50));
  ASSERT_TRUE(widget.overlayLayers()->band);
  // Hiding the chart drops the live band, and the release after it is shown again writes no range.
  widget.hide();
  EXPECT_EQ(widget.overlayLayers()->band, std::nullopt);
  show(widget);
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(200, 50));
  EXPECT_EQ(range, std::nullopt);
}

TEST_F(PowerChartWidgetTest, AShortPressAndReleaseSelectsAMomentAndASecondOneClearsIt) {
  chart.selection = Binding<std::optional<double>>::to(moment);
  chart.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart widget(chart);
  show(widget);
  // A bound selection or range makes the cursor a pointing hand; hover alone does not, as a later
  // test checks.
  EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
  // A 3-point movement between press and release still counts as a click, not a drag. The moment
  // comes from the release at x 100, and no range is written.
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(97, 50));
  QTest::mouseMove(&widget, QPoint(100, 50));
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_EQ(moment, ten + 600);
  EXPECT_EQ(range, std::nullopt);
  // A second click clears the moment even though x 104 is a different instant, ten+624.
  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(104, 50));
  EXPECT_EQ(moment, std::nullopt);
}

TEST_F(PowerChartWidgetTest, LeavingTheChartEndsTheHover) {
  chart.showsHover = true;
  PowerChart widget(chart);
  show(widget);
  EXPECT_NE(widget.cursor().shape(), Qt::PointingHandCursor);
  // At x 205 the nearest point is the one at x 200, points[2].
  QTest::mouseMove(&widget, QPoint(205, 50));
  ASSERT_TRUE(widget.overlayLayers()->hoverCallout);
  EXPECT_EQ(widget.overlayLayers()->hoverCallout->point, chart.points[2]);
  QEvent leave(QEvent::Leave);
  // A Leave event clears both the hover marker and its callout.
  QApplication::sendEvent(&widget, &leave);
  EXPECT_EQ(widget.overlayLayers()->hoverCallout, std::nullopt);
  EXPECT_EQ(widget.overlayLayers()->hover, std::nullopt);
}

TEST_F(PowerChartWidgetTest, TheLineAndTheHoverStopAcrossAGap) {
  chart.showsHover = true;
  // Nothing recorded from 10:21 to 10:59: x 210 to 590.
  chart.gaps = {{ten + 1260, ten + 3540}};
  PowerChart widget(chart);
  show(widget);
  struct Move {
    int x;
    std::optional<PowerPoint> hovered;
  };
  // Inside the gap no point is hovered, even near its ends. Just outside, at 195 and 595, the
  // points at 200 and 600 are found again.
  const Move moves[] = {
      {195, chart.points[2]}, {215, std::nullopt}, {400, std::nullopt}, {585, std::nullopt}, {595, chart.points[3]},
  };
  for (const Move& move : moves) {
    QTest::mouseMove(&widget, QPoint(move.x, 50));
    ASSERT_TRUE(widget.overlayLayers());
    const std::optional<OverlayLayers::Callout> callout = widget.overlayLayers()->hoverCallout;
    EXPECT_EQ(callout ? std::optional(callout->point) : std::nullopt, move.hovered) << move.x;
    EXPECT_EQ(widget.overlayLayers()->hover.has_value(), move.hovered.has_value()) << move.x;
  }

  // Nothing is drawn above the zero line inside the gap; without it the line
  // and its fill cross there.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
  // Counts the pixels in column x, rows 0 … 94 above the zero line, that differ from that column's
  // top pixel.
  const auto inked = [&widget](int x) {
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < 95; ++y) {
      count += image.pixel(x, y) != image.pixel(x, 0) ? 1 : 0;
    }
    return count;
  };
  // Column 400 lies inside the gap and column 100 over recorded points. Once the gap is removed,
  // column 400 shows ink too.
  EXPECT_EQ(inked(400), 0);
  EXPECT_GT(inked(100), 0);
  chart.gaps.clear();
  widget.setFields(chart);
  EXPECT_GT(inked(400), 0);
}

TEST_F(PowerChartWidgetTest, APreviewedMomentAloneIsDrawnAndTakesNoInput) {
  chart.previewHover = ten + 610;
  PowerChart widget(chart);
  // With only previewHover set, the widget lets mouse events pass through yet still draws a
  // callout. ten+610 takes its nearest point, points[1] at ten+600.
  EXPECT_TRUE(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
  ASSERT_TRUE(widget.overlayLayers());
  EXPECT_EQ(widget.overlayLayers()->hoverCallout->point, chart.points[1]);

  // The hover state stays when the screen passes new fields.
  chart.previewHover.reset();
  chart.showsHover = true;
  widget.setFields(chart);
  EXPECT_FALSE(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
  show(widget);
  // x 500 is ten+3000, nearest to points[3] at ten+3600. Passing the same fields again keeps that
  // hover.
  QTest::mouseMove(&widget, QPoint(500, 50));
  widget.setFields(chart);
  ASSERT_TRUE(widget.overlayLayers()->hoverCallout);
  EXPECT_EQ(widget.overlayLayers()->hoverCallout->point, chart.points[3]);
}

}  // namespace power_chart_test
