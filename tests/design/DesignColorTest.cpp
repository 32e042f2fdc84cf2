/*
 * Pins the palette and the curve code. The colour tests check each named DynamicColor's exact
 * value in all four appearances, its prefixed name and its QColor conversion. They also check that
 * shared members are single objects even under racing threads, how best-match names map to
 * appearances, and how the current appearance drives color(). The Curve tests check that
 * Curve::smoothPath turns points into cubic segments whose controls start a sixth of the way along
 * and are clamped into each segment's vertical and horizontal range. CurrentAppearanceTest puts
 * light back after any test that changes the global appearance.
 */
#include "design/DesignColor.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace design_color_test {

using Cells = DynamicColor::Cells;

// One table row: the name expected after the prefix, the colour under test, and its four expected
// cells in the same order as appearances.
struct NamedColorCase {
  const char* name;
  DynamicColor color;
  Cells cells;
};

// Every named colour: light, dark, lightContrast, darkContrast.
std::vector<NamedColorCase> namedColors() {
  // The expected values for every named colour, 17 rows, each with cells in the order light, dark,
  // lightContrast, darkContrast; adding a colour means adding a row and raising the count checked
  // below.
  return {
      {"button", Palette::button(),
       {{{0.3569, 0.3569, 0.8392, 1}, {0.3569, 0.3569, 0.8392, 1}, {0.2926, 0.2926, 0.6882, 1}, {0.4726, 0.4726, 0.8682, 1}}}},
      {"buttonLabel", Palette::buttonLabel(), {{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}}},
      {"card", Palette::card(),
       {{{1, 1, 1, 1}, {0.1098, 0.1098, 0.1294, 1}, {1, 1, 1, 1}, {0.1098, 0.1098, 0.1294, 1}}}},
      {"data", Palette::data(),
       {{{0.3569, 0.3569, 0.8392, 1}, {0.5451, 0.5451, 1, 1}, {0.2926, 0.2926, 0.6882, 1}, {0.627, 0.627, 1, 1}}}},
      {"dataInk", Palette::dataInk(),
       {{{0.2941, 0.2941, 0.7686, 1}, {0.6471, 0.6471, 1, 1}, {0.2412, 0.2412, 0.6303, 1}, {0.7106, 0.7106, 1, 1}}}},
      {"dataSoft", Palette::dataSoft(),
       {{{0.3569, 0.3569, 0.8392, 0.12}, {0.5451, 0.5451, 1, 0.16}, {0.3569, 0.3569, 0.8392, 0.192}, {0.5451, 0.5451, 1, 0.256}}}},
      {"knob", Palette::knob(), {{{1, 1, 1, 1}, {0.11, 0.11, 0.13, 1}, {1, 1, 1, 1}, {0.11, 0.11, 0.13, 1}}}},
      {"neutral", Palette::neutral(),
       {{{0.7882, 0.7922, 0.8235, 1}, {0.2902, 0.2902, 0.3255, 1}, {0.6148, 0.6179, 0.6424, 1}, {0.4464, 0.4464, 0.4739, 1}}}},
      {"open", Palette::open(),
       {{{0.3569, 0.3569, 0.8392, 0.06}, {0.5451, 0.5451, 1, 0.08}, {0.3569, 0.3569, 0.8392, 0.096}, {0.5451, 0.5451, 1, 0.128}}}},
      {"rangeKnob", Palette::makeRangeKnob(), {{{1, 1, 1, 1}, {1, 1, 1, 0.17}, {1, 1, 1, 1}, {1, 1, 1, 0.3}}}},
      {"skeleton", Palette::skeleton(),
       {{{0.8902, 0.8941, 0.9176, 1}, {0.1725, 0.1725, 0.2, 1}, {0.6944, 0.6974, 0.7158, 1}, {0.3546, 0.3546, 0.376, 1}}}},
      {"track", Palette::track(),
       {{{0.9255, 0.9294, 0.9451, 1}, {0.1647, 0.1647, 0.1922, 1}, {0.7219, 0.7249, 0.7372, 1}, {0.3485, 0.3485, 0.3699, 1}}}},
      {"trackOnGlass", Palette::trackOnGlass(), {{{0, 0, 0, 0.06}, {1, 1, 1, 0.09}, {0, 0, 0, 0.14}, {1, 1, 1, 0.2}}}},
      {"warn", Palette::warn(),
       {{{0.7059, 0.3725, 0.0235, 1}, {0.9686, 0.7059, 0.2902, 1}, {0.5788, 0.3055, 0.0193, 1}, {0.9743, 0.7588, 0.418, 1}}}},
      {"warnDot", Palette::warnDot(),
       {{{0.9412, 0.5882, 0.0549, 1}, {0.9608, 0.6471, 0.1412, 1}, {0.7718, 0.4824, 0.045, 1}, {0.9678, 0.7106, 0.2958, 1}}}},
      {"warnSoft", Palette::warnSoft(),
       {{{0.9412, 0.5882, 0.0549, 0.14}, {0.9608, 0.6471, 0.1412, 0.16}, {0.9412, 0.5882, 0.0549, 0.224}, {0.9608, 0.6471, 0.1412, 0.256}}}},
      {"windowCard", Palette::windowCard(), {{{1, 1, 1, 1}, {1, 1, 1, 0.07}, {1, 1, 1, 1}, {1, 1, 1, 0.14}}}},
  };
}

// Same order as each row's cells, so index i pairs an appearance with its expected cell.
constexpr std::array<Appearance, 4> appearances{Appearance::light, Appearance::dark, Appearance::lightContrast,
                                                Appearance::darkContrast};

// Restores the light appearance that the other tests expect.
class CurrentAppearanceTest : public testing::Test {
 protected:
  // The current appearance is process-wide, so a test that switches it must restore light, or
  // later tests resolve against the wrong appearance.
  void TearDown() override { setCurrentAppearance(Appearance::light); }
};

TEST(DesignColorTest, EveryNamedColourHasItsNameAndExactValueInEachAppearance) {
  const std::vector<NamedColorCase> cases = namedColors();
  // Guards the table itself, so a dropped or extra row fails here instead of quietly testing less.
  ASSERT_EQ(cases.size(), 17u);
  for (const NamedColorCase& named : cases) {
    EXPECT_EQ(named.color.name(), std::string("quillmere.") + named.name);
    for (size_t i = 0; i < appearances.size(); ++i) {
      // resolve must give the exact stored numbers, with no rounding.
      EXPECT_EQ(named.color.resolve(appearances[i]), named.cells[i]) << named.name << " in appearance " << i;
      // QColor keeps 16 bits a channel.
      const QColor painted = named.color.color(appearances[i]);
      // Only red and alpha are compared, within 1e-4, which 16-bit rounding (about 1.5e-5 a step)
      // stays inside.
      EXPECT_NEAR(painted.redF(), named.cells[i].red, 1e-4) << named.name;
      EXPECT_NEAR(painted.alphaF(), named.cells[i].alpha, 1e-4) << named.name;
    }
  }
}

TEST(DesignColorTest, LookAlikeColoursKeepTheirOwnNumbers) {
  // Dark card and dark knob differ only in their last digits (0.1098 against 0.11); each must keep
  // its own value.
  EXPECT_EQ(Palette::card().resolve(Appearance::dark), (RGBA{0.1098, 0.1098, 0.1294, 1}));
  EXPECT_EQ(Palette::knob().resolve(Appearance::dark), (RGBA{0.11, 0.11, 0.13, 1}));
  EXPECT_EQ(Palette::warn().resolve(Appearance::darkContrast), (RGBA{0.9743, 0.7588, 0.418, 1}));
  // Button is identical in light and dark, while data differs between them.
  EXPECT_EQ(Palette::button().resolve(Appearance::light), Palette::button().resolve(Appearance::dark));
  EXPECT_NE(Palette::data().resolve(Appearance::light), Palette::data().resolve(Appearance::dark));
}

TEST(DesignColorTest, SystemColoursFollowTheAppearance) {
  // Label is black or white at 0.85 alpha in the plain appearances and fully opaque in the
  // contrast ones.
  EXPECT_EQ(Palette::label().resolve(Appearance::light), (RGBA{0, 0, 0, 0.85}));
  EXPECT_EQ(Palette::label().resolve(Appearance::dark), (RGBA{1, 1, 1, 0.85}));
  EXPECT_EQ(Palette::label().resolve(Appearance::lightContrast), (RGBA{0, 0, 0, 1}));
  EXPECT_EQ(Palette::label().resolve(Appearance::darkContrast), (RGBA{1, 1, 1, 1}));
  const auto lightness = [](const DynamicColor& color, Appearance appearance) {
    return color.color(appearance).lightnessF();
  };
  // underPage is checked only by HSL lightness: above 0.8 in light and below 0.2 in dark, not by
  // exact values.
  EXPECT_GT(lightness(Palette::underPage(), Appearance::light), 0.8);
  EXPECT_LT(lightness(Palette::underPage(), Appearance::dark), 0.2);
  EXPECT_LT(Palette::secondaryLabel().resolve(Appearance::light).alpha, Palette::label().resolve(Appearance::light).alpha);
  EXPECT_GT(Palette::red().resolve(Appearance::light).red, 0.8);
}

TEST(DesignColorTest, EachMemberIsOneSharedObjectEvenWhenThreadsRace) {
  // Each accessor returns the same object, so the addresses from two calls compare equal.
  EXPECT_EQ(&Palette::data(), &Palette::data());
  EXPECT_EQ(&Palette::label(), &Palette::label());
  EXPECT_NE(&Palette::data(), &Palette::dataInk());

  // Eight threads call warnSoft at once; the set of addresses they saw must reduce to the one
  // object, which fails if first use builds two.
  std::vector<const DynamicColor*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of seen, so the vector needs no lock, and join makes
    // the writes visible before the check.
    threads.emplace_back([&seen, i] { seen[i] = &Palette::warnSoft(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(std::set<const DynamicColor*>(seen.begin(), seen.end()), std::set<const DynamicColor*>{&Palette::warnSoft()});
}

TEST(DesignColorTest, RangeKnobIsMadeAnewWhereItIsDrawn) {
  // makeRangeKnob's results are held as two separate values, unlike the shared members, yet they
  // resolve alike.
  const DynamicColor first = Palette::makeRangeKnob();
  const DynamicColor second = Palette::makeRangeKnob();
  EXPECT_EQ(first.name(), "quillmere.rangeKnob");
  EXPECT_EQ(first.resolve(Appearance::dark), second.resolve(Appearance::dark));
}

TEST(DesignColorTest, BestMatchNamesGiveTheirAppearance) {
  // Only the four exact names map to their appearances; anything else, including a different
  // capitalisation or no match, gives light.
  const std::vector<std::pair<std::optional<std::string_view>, Appearance>> cases{
      {"aqua", Appearance::light},
      {"darkAqua", Appearance::dark},
      {"accessibilityHighContrastAqua", Appearance::lightContrast},
      {"accessibilityHighContrastDarkAqua", Appearance::darkContrast},
      {"vibrantDark", Appearance::light},
      {"DarkAqua", Appearance::light},
      {"", Appearance::light},
      {std::nullopt, Appearance::light},
  };
  for (const auto& [name, appearance] : cases) {
    // value_or gives the no-match case a printable label for its failure message.
    EXPECT_EQ(appearanceFromBestMatch(name), appearance) << name.value_or("(no match)");
  }
}

TEST_F(CurrentAppearanceTest, ColoursResolveForTheCurrentAppearanceWithOpacity) {
  // Relies on light being current at the start, which the fixture's TearDown restores after each
  // test.
  EXPECT_EQ(currentAppearance(), Appearance::light);
  EXPECT_NEAR(Palette::data().color().blueF(), 0.8392, 1e-4);
  setCurrentAppearance(Appearance::dark);
  const QColor dark = Palette::data().color();
  EXPECT_NEAR(dark.redF(), 0.5451, 1e-4);
  EXPECT_NEAR(dark.alphaF(), 1.0, 1e-4);
  // color(0.5) scales the alpha: dataSoft's dark alpha of 0.16 times 0.5 gives 0.08.
  EXPECT_NEAR(Palette::dataSoft().color(0.5).alphaF(), 0.08, 1e-4);
  setCurrentAppearance(Appearance::darkContrast);
  EXPECT_NEAR(Palette::windowCard().color().alphaF(), 0.14, 1e-4);
}

TEST(CurveTest, NoPointsGiveAnEmptyPathAndOneAMoveOnly) {
  // No points give no start and no segments; one point gives a start with no segments, which
  // paints as a single move.
  const CurvePath empty = Curve::smoothPath({});
  EXPECT_FALSE(empty.start);
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_TRUE(empty.painterPath().isEmpty());

  const std::vector<QPointF> one{{3, 4}};
  const CurvePath single = Curve::smoothPath(one);
  EXPECT_EQ(single.start, QPointF(3, 4));
  EXPECT_TRUE(single.segments.empty());
  const QPainterPath painted = single.painterPath();
  ASSERT_EQ(painted.elementCount(), 1);
  EXPECT_TRUE(painted.elementAt(0).isMoveTo());
}

TEST(CurveTest, TwoPointsPutTheControlsASixthAlong) {
  const std::vector<QPointF> points{{0, 0}, {6, 6}};
  const CurvePath path = Curve::smoothPath(points);
  ASSERT_EQ(path.segments.size(), 1u);
  // With two points each control is a sixth of the span from its own end: (0,0) + (6,6)/6 = (1,1)
  // and (6,6) − (6,6)/6 = (5,5).
  EXPECT_EQ(path.segments[0], (CubicSegment{{1, 1}, {5, 5}, {6, 6}}));

  const QPainterPath painted = path.painterPath();
  // A move plus the cubic's two controls and end point make four elements.
  ASSERT_EQ(painted.elementCount(), 4);
  EXPECT_EQ(QPointF(painted.elementAt(1)), QPointF(1, 1));
  EXPECT_EQ(QPointF(painted.elementAt(2)), QPointF(5, 5));
  EXPECT_EQ(QPointF(painted.elementAt(3)), QPointF(6, 6));
}

TEST(CurveTest, ControlsStayInsideEachSegmentsVerticalRange) {
  // A peak, a plateau and sharp swings are shapes where unclamped controls would overshoot above
  // or below a neighbouring point.
  const std::vector<std::vector<QPointF>> lines{
      {{0, 0}, {1, 10}, {2, 0}},
      {{0, 0}, {1, 10}, {2, 10}, {3, 0}},
      {{0, 18}, {4, 2}, {8, 2}, {12, 20}, {16, 3}, {20, 3}},
  };
  for (const std::vector<QPointF>& points : lines) {
    const CurvePath path = Curve::smoothPath(points);
    // One segment per gap between points, each ending exactly on the next point.
    ASSERT_EQ(path.segments.size(), points.size() - 1);
    for (size_t i = 0; i < path.segments.size(); ++i) {
      const CubicSegment& segment = path.segments[i];
      EXPECT_EQ(segment.end, points[i + 1]);
      const double low = std::min(points[i].y(), points[i + 1].y());
      const double high = std::max(points[i].y(), points[i + 1].y());
      for (const QPointF& control : {segment.control1, segment.control2}) {
        EXPECT_GE(control.y(), low) << "segment " << i;
        EXPECT_LE(control.y(), high) << "segment " << i;
      }
    }
  }

  // Unclamped where the sixths stay inside the range.
  const std::vector<QPointF> peak{{0, 0}, {1, 10}, {2, 0}};
  const CurvePath peakPath = Curve::smoothPath(peak);
  // First segment, with no point before the start: control1 = (0,0) + (1,10)/6 = (1/6, 10/6);
  // control2 = (1,10) − ((2,0) − (0,0))/6 = (2/3, 10). Second: control1 = (1,10) + (2,0)/6 = (4/3,
  // 10); control2 = (2,0) − ((2,0) − (1,10))/6 = (11/6, 10/6).
  EXPECT_EQ(peakPath.segments[0], (CubicSegment{{1.0 / 6, 10.0 / 6}, {2.0 / 3, 10}, {1, 10}}));
  EXPECT_EQ(peakPath.segments[1], (CubicSegment{{4.0 / 3, 10}, {11.0 / 6, 10.0 / 6}, {2, 0}}));
  // On a plateau the y of the controls is held at the level while x is not.
  const std::vector<QPointF> plateau{{0, 0}, {1, 10}, {2, 10}, {3, 0}};
  // Unclamped, control1 would be (1,10) + ((2,10) − (0,0))/6 = (4/3, 35/3), and control2 would be
  // (2,10) − ((3,0) − (1,10))/6 = (5/3, 35/3). Both y values are held to 10, while x keeps 4/3 and
  // 5/3.
  EXPECT_EQ(Curve::smoothPath(plateau).segments[1], (CubicSegment{{4.0 / 3, 10}, {5.0 / 3, 10}, {2, 10}}));
}

// Points unevenly far apart (a short last stretch after long ones) would put
// a control beyond its segment's end and turn the line back; the controls
// stay between the segment's ends, and evenly spaced points keep theirs.
TEST(CurveTest, ControlsStayInsideEachSegmentsHorizontalRange) {
  const std::vector<std::vector<QPointF>> lines{
      {{0, 0}, {15, 40}, {30, 5}, {31, 30}},
      {{0, 10}, {1, 40}, {16, 5}, {31, 30}},
      {{0, 0}, {0.5, 10}, {20, 0}, {20.5, 10}, {40, 0}},
  };
  for (const std::vector<QPointF>& points : lines) {
    const CurvePath path = Curve::smoothPath(points);
    ASSERT_EQ(path.segments.size(), points.size() - 1);
    for (size_t i = 0; i < path.segments.size(); ++i) {
      for (const QPointF& control : {path.segments[i].control1, path.segments[i].control2}) {
        // Each control's x must lie between its segment's start and end, so the line never turns
        // back on itself.
        EXPECT_GE(control.x(), points[i].x()) << "segment " << i;
        EXPECT_LE(control.x(), points[i + 1].x()) << "segment " << i;
      }
    }
  }
  const std::vector<QPointF> even{{0, 0}, {3, 9}, {6, 3}, {9, 6}};
  const CurvePath evenPath = Curve::smoothPath(even);
  // Evenly spaced points need no clamping: control1 = 3 + (6 − 0)/6 = 4 and control2 = 6 − (9 −
  // 3)/6 = 5.
  EXPECT_DOUBLE_EQ(evenPath.segments[1].control1.x(), 4);
  EXPECT_DOUBLE_EQ(evenPath.segments[1].control2.x(), 5);
}

TEST(CurveTest, LevelPointsGiveAStraightLine) {
  const std::vector<QPointF> points{{0, 5}, {2, 5}, {4, 5}, {9, 5}};
  // Level input gives every control exactly y 5, so the curve draws as a straight line.
  for (const CubicSegment& segment : Curve::smoothPath(points).segments) {
    EXPECT_EQ(segment.control1.y(), 5);
    EXPECT_EQ(segment.control2.y(), 5);
  }
}

}  // namespace design_color_test
