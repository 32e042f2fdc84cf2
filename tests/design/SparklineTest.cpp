/*
 * Tests how SparklineGeometry::strokes turns a Sparkline and a canvas size into strokes, each with
 * its points, painter path and pen style. When a usual level is set, its stroke comes first and
 * the value stroke follows. The tests check point positions on a 56 by 22 canvas, the six-value
 * threshold for the value line, and both pens. They then render SparklineView in light and dark to
 * see the data colour appear only with enough values, and check that the view stays out of the
 * accessibility tree.
 */
#include "design/Sparkline.h"

#include <QAccessible>
#include <QHBoxLayout>

#include <gtest/gtest.h>

#include "tests/support/qt/WidgetRender.h"

namespace sparkline_test {

// The popover row's size and line: inset 2, band 18 high.
const QSizeF rowCanvas(56, 22);

// Fixes the last two constructor arguments at 1 and 2 for every case, so the tests vary only the
// values, the slot count, the maximum and the usual level.
Sparkline line(std::vector<double> values, int slotCount, double maximum = 10, std::optional<double> usual = std::nullopt) {
  return Sparkline{std::move(values), slotCount, maximum, usual, 1, 2};
}

// Returns the first stroke whose line kind matches, or nullptr when none does; the pointer points
// into the given vector and is only valid while that vector lives.
const SparklineStroke* find(const std::vector<SparklineStroke>& strokes, SparklineStroke::Line kind) {
  for (const SparklineStroke& stroke : strokes) {
    if (stroke.line == kind) {
      return &stroke;
    }
  }
  return nullptr;
}

TEST(SparklineTest, SixValuesDrawALineAndFiveDoNot) {
  EXPECT_TRUE(SparklineGeometry::strokes(line({1, 2, 3, 4, 5}, 10), rowCanvas).empty());
  const auto strokes = SparklineGeometry::strokes(line({1, 2, 3, 4, 5, 6}, 10), rowCanvas);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].line, SparklineStroke::Line::value);
  EXPECT_EQ(strokes[0].points.size(), 6u);
  // The path passes through every point: a move and one curve per following point.
  EXPECT_EQ(strokes[0].path.elementCount(), 1 + 3 * 5);
  EXPECT_EQ(strokes[0].path.currentPosition(), strokes[0].points.back());
}

TEST(SparklineTest, ValuesFillTheLastSlotsOrSpreadOverTheWidth) {
  const auto inSlots = SparklineGeometry::strokes(line({1, 2, 3, 4, 5, 6}, 10), rowCanvas);
  // The band is 56 - 2 * 2 = 52 wide and ten slots have nine gaps, so one slot step is 52 / 9,
  // about 5.78.
  const double dx = 52.0 / 9;
  ASSERT_EQ(inSlots.size(), 1u);
  // Six values in ten slots take slots 4 to 9, so the first lands at 2 + 4 * 52 / 9, about 25.1,
  // and the last at the right inset, 54.
  EXPECT_DOUBLE_EQ(inSlots[0].points.front().x(), 2 + 4 * dx);
  EXPECT_DOUBLE_EQ(inSlots[0].points[1].x(), 2 + 5 * dx);
  EXPECT_DOUBLE_EQ(inSlots[0].points.back().x(), 54);

  // With fewer slots than values the points spread over the whole band instead: six values have
  // five gaps, so the step is 52 / 5 = 10.4.
  const auto spread = SparklineGeometry::strokes(line({1, 2, 3, 4, 5, 6}, 3), rowCanvas);
  ASSERT_EQ(spread.size(), 1u);
  EXPECT_DOUBLE_EQ(spread[0].points.front().x(), 2);
  EXPECT_DOUBLE_EQ(spread[0].points[1].x(), 2 + 52.0 / 5);
  EXPECT_DOUBLE_EQ(spread[0].points.back().x(), 54);
}

TEST(SparklineTest, ValuesAreScaledIntoTheInsetBand) {
  // maximum 10: 20 is clamped to the top, 5 is half way, 0 and below at the bottom.
  const auto strokes = SparklineGeometry::strokes(line({20, 10, 5, 0, -3, 2.5}, 6), rowCanvas);
  ASSERT_EQ(strokes.size(), 1u);
  std::vector<double> ys;
  for (const QPointF& point : strokes[0].points) {
    ys.push_back(point.y());
  }
  EXPECT_EQ(ys, (std::vector<double>{2, 2, 11, 20, 20, 15.5}));

  // A maximum of zero or below scales as if it were 1: 0.5 sits half way at y 11, and 1 and 2 both
  // reach the top at y 2.
  for (double maximum : {0.0, -1.0}) {
    const auto asOne = SparklineGeometry::strokes(line({0.5, 1, 2, 0, 0, 0}, 6, maximum), rowCanvas);
    ASSERT_EQ(asOne.size(), 1u);
    EXPECT_DOUBLE_EQ(asOne[0].points[0].y(), 11) << maximum;
    EXPECT_DOUBLE_EQ(asOne[0].points[1].y(), 2) << maximum;
    EXPECT_DOUBLE_EQ(asOne[0].points[2].y(), 2) << maximum;
  }
  // A number that is not one lies on the bottom line rather than off the canvas.
  const auto odd = SparklineGeometry::strokes(line({std::nan(""), 1, 1, 1, 1, 1}, 6), rowCanvas);
  EXPECT_DOUBLE_EQ(odd[0].points[0].y(), 20);
}

TEST(SparklineTest, UsualLevelIsADottedLineAcrossTheWholeWidthDrawnFirst) {
  EXPECT_EQ(find(SparklineGeometry::strokes(line({1, 2, 3, 4, 5, 6}, 10), rowCanvas), SparklineStroke::Line::usual),
            nullptr);

  // A usual level of 0 lies on the bottom of the band, y 20, but its line spans the full canvas
  // from x 0 to 56 rather than the inset band, and its path is a single move and straight line.
  const auto strokes = SparklineGeometry::strokes(line({1, 2, 3, 4, 5, 6}, 10, 10, 0), rowCanvas);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].line, SparklineStroke::Line::usual);
  EXPECT_EQ(strokes[0].points, (std::vector<QPointF>{{0, 20}, {56, 20}}));
  EXPECT_EQ(strokes[0].path.elementCount(), 2);
  EXPECT_EQ(strokes[1].line, SparklineStroke::Line::value);

  // With too few values only the usual line is drawn.
  const auto onlyUsual = SparklineGeometry::strokes(line({1, 2}, 10, 10, 5), rowCanvas);
  ASSERT_EQ(onlyUsual.size(), 1u);
  EXPECT_EQ(onlyUsual[0].points, (std::vector<QPointF>{{0, 11}, {56, 11}}));
}

TEST(SparklineTest, PensAreTheDottedNeutralAndTheRoundDataLine) {
  Sparkline faded = line({1, 2, 3, 4, 5, 6}, 10, 10, 3);
  faded.opacity = 0.4;
  const auto strokes = SparklineGeometry::strokes(faded, QSizeF(88, 24));
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].style,
            (StrokeStyle{&SparklineGeometry::usualColor(), 1, 1.5, Qt::RoundCap, Qt::MiterJoin, 10, {0.5, 3.5}, 0}));
  EXPECT_EQ(strokes[1].style, (StrokeStyle{&Palette::data(), 0.4, 2, Qt::RoundCap, Qt::RoundJoin, 10, {}, 0}));

  // Qt counts dashes in pen widths.
  const QPen dotted = strokes[0].style.pen();
  ASSERT_EQ(dotted.dashPattern().size(), 2);
  // The usual pen is 1.5 wide, so its 0.5 px dot and 3.5 px gap become 0.5 / 1.5 = 1/3 and 3.5 /
  // 1.5 = 7/3.
  EXPECT_NEAR(dotted.dashPattern()[0], 1.0 / 3, 1e-9);
  EXPECT_NEAR(dotted.dashPattern()[1], 7.0 / 3, 1e-9);
  EXPECT_EQ(dotted.capStyle(), Qt::RoundCap);
  EXPECT_EQ(dotted.dashOffset(), 0);
  const QPen value = strokes[1].style.pen();
  EXPECT_EQ(value.style(), Qt::SolidLine);
  EXPECT_EQ(value.joinStyle(), Qt::RoundJoin);
  EXPECT_NEAR(value.color().alphaF(), 0.4, 1e-6);
  EXPECT_DOUBLE_EQ(value.widthF(), 2);
}

// Whether any pixel has the data colour of the appearance (within a little of
// antialiasing).
bool hasDataColouredPixel(const QImage& image, Appearance appearance) {
  const QColor data = Palette::data().color(appearance);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Each colour channel must lie within 6 of the data colour; alpha is not compared, and the
      // scan stops at the first match.
      if (std::abs(pixel.red() - data.red()) <= 6 && std::abs(pixel.green() - data.green()) <= 6 &&
          std::abs(pixel.blue() - data.blue()) <= 6) {
        return true;
      }
    }
  }
  return false;
}

TEST(SparklineTest, RendersShowTheDataLineOnlyWithSixValues) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* few = new SparklineView;
  few->setFixedSize(56, 22);
  few->setSparkline(line({3, 5, 4, 6, 2}, 10, 8, 4));
  auto* some = new SparklineView;
  some->setFixedSize(56, 22);
  some->setSparkline(line({3, 5, 4, 6, 2, 7, 1, 8}, 10, 8, 4));
  auto* wide = new SparklineView;
  wide->setFixedSize(88, 24);
  wide->setSparkline(line({1, 3, 2, 6, 9, 4, 5, 2, 3, 7, 5, 6}, 12, 8, 2));
  layout->addWidget(few);
  layout->addWidget(some);
  layout->addWidget(wide);

  const WidgetRender::LightAndDark sparklines = WidgetRender::renderLightAndDark(row, QStringLiteral("sparkline"));
  EXPECT_TRUE(hasDataColouredPixel(sparklines.light, Appearance::light));
  EXPECT_TRUE(hasDataColouredPixel(sparklines.dark, Appearance::dark));

  const WidgetRender::LightAndDark fiveValues = WidgetRender::renderLightAndDark(*few, QStringLiteral("sparkline-five"));
  const WidgetRender::LightAndDark sixValues = WidgetRender::renderLightAndDark(*some, QStringLiteral("sparkline-six"));
  // The five-value view still draws its dotted usual line, whose colour must not come near the
  // data colour in either appearance.
  EXPECT_FALSE(hasDataColouredPixel(fiveValues.light, Appearance::light));
  EXPECT_FALSE(hasDataColouredPixel(fiveValues.dark, Appearance::dark));
  EXPECT_TRUE(hasDataColouredPixel(sixValues.light, Appearance::light));
  EXPECT_TRUE(hasDataColouredPixel(sixValues.dark, Appearance::dark));
}

TEST(SparklineTest, IsHiddenFromAssistiveTools) {
  SparklineView view;
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->state().invisible);
  EXPECT_EQ(element->role(), QAccessible::NoRole);
  EXPECT_TRUE(element->text(QAccessible::Name).isEmpty());

  QWidget plain;
  QAccessibleInterface* other = QAccessible::queryAccessibleInterface(&plain);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->state().invisible && other->role() == QAccessible::NoRole);
}

}  // namespace sparkline_test
