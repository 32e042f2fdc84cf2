/*
 * Checks the contrast helpers and that every data mark and control outline the screens draw stays
 * legible. The first two tests pin Contrast::ratio, Contrast::over and Contrast::nearestLegible
 * against known values. pairings() lists each drawn colour with the palette token it comes from
 * and the surfaces under it, and one test walks that list across every appearance. The last test
 * renders a real check box through WidgetRender and measures its pixels against the dark window
 * colour.
 */
#include "design/Contrast.h"

#include <QCheckBox>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/DesignStyle.h"
#include "design/PowerChart.h"
#include "design/Sparkline.h"
#include "design/TimelineParts.h"
#include "design/WeekParts.h"
#include "tests/support/qt/WidgetRender.h"

namespace contrast_test {

// The pairing test loops over this array, and nameOf gives each entry a readable name for failure
// messages.
constexpr Appearance appearances[] = {Appearance::light, Appearance::dark, Appearance::lightContrast,
                                      Appearance::darkContrast};

const char* nameOf(Appearance appearance) {
  switch (appearance) {
    case Appearance::light:
      return "light";
    case Appearance::dark:
      return "dark";
    case Appearance::lightContrast:
      return "lightContrast";
    case Appearance::darkContrast:
      return "darkContrast";
  }
  // Reached only for an Appearance value outside the four cases, so the function still returns
  // something printable.
  return "?";
}

TEST(ContrastTest, RatiosFollowTheRelativeLuminanceFormula) {
  const RGBA white{1, 1, 1, 1};
  const RGBA black{0, 0, 0, 1};
  EXPECT_DOUBLE_EQ(Contrast::ratio(black, white), 21);
  // The same 21 with the arguments swapped shows the order of the two colours does not change the
  // ratio.
  EXPECT_DOUBLE_EQ(Contrast::ratio(white, black), 21);
  EXPECT_DOUBLE_EQ(Contrast::ratio(white, white), 1);
  // Mid grey #777777 is the classic 4.48:1 on white.
  EXPECT_NEAR(Contrast::ratio({0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 1}, white), 4.48, 0.01);
  // A translucent mark counts as laid over its surface: black at 0 alpha is
  // the surface itself.
  EXPECT_DOUBLE_EQ(Contrast::ratio({0, 0, 0, 0}, white), 1);
  // Half-transparent black over white blends each channel halfway, 0 × 0.5 + 1 × (1 − 0.5) = 0.5,
  // and the blended result is opaque.
  EXPECT_EQ(Contrast::over({0, 0, 0, 0.5}, white), (RGBA{0.5, 0.5, 0.5, 1}));
}

TEST(ContrastTest, TheNearestLegibleValueKeepsAPassingColourAndTheHueOfAFailingOne) {
  const RGBA white{1, 1, 1, 1};
  const RGBA darkCard = surfaceColor(MarkSurface::card, Appearance::dark);
  const RGBA passing = Palette::data().resolve(Appearance::light);
  const std::vector<RGBA> onWhite{white};
  // A colour that already reaches the bar on every given surface comes back as it is.
  EXPECT_EQ(Contrast::nearestLegible(passing, onWhite), passing);

  struct Case {
    std::string name;
    RGBA mark;
    RGBA surface;
  };
  const std::vector<Case> cases{
      {"light grey on white darkens", Palette::skeleton().resolve(Appearance::light), white},
      {"dark grey on a dark card lightens", Palette::skeleton().resolve(Appearance::dark), darkCard},
      {"orange on white darkens", Palette::warnDot().resolve(Appearance::light), white},
      {"blue on a dark card lightens", Palette::button().resolve(Appearance::dark), darkCard},
      {"translucent white on a dark card", {1, 1, 1, 0.09}, darkCard},
  };
  for (const Case& test : cases) {
    const std::vector<RGBA> surfaces{test.surface};
    const RGBA mended = Contrast::nearestLegible(test.mark, surfaces);
    const QColor before = Contrast::over(test.mark, test.surface).toQColor();
    const QColor after = mended.toQColor();
    // The mended colour must reach nonText but stay within 0.05 of it, so a jump straight to black
    // or white fails the second check.
    EXPECT_GE(Contrast::ratio(mended, test.surface), Contrast::nonText) << test.name;
    EXPECT_LT(Contrast::ratio(mended, test.surface), Contrast::nonText + 0.05) << test.name << ": not the nearest";
    EXPECT_EQ(mended.alpha, 1) << test.name;
    // For a grey, QColor reports no defined hue, so hue and saturation are compared only when the
    // blended colour has saturation above 0.05.
    if (before.hslSaturationF() > 0.05) {
      EXPECT_NEAR(after.hslHueF(), before.hslHueF(), 0.01) << test.name;
      EXPECT_NEAR(after.hslSaturationF(), before.hslSaturationF(), 0.02) << test.name;
    }
  }
}

// Every data mark and control outline the screens draw, with the surfaces it
// sits on. Each reaches 3:1 in all four appearances; where the palette colour
// it comes from already does, it is that colour unchanged.
struct Pairing {
  std::string what;
  // drawn is what the screen paints; token is the palette colour it comes from, used to check that
  // a token which already passes is painted unchanged.
  const DynamicColor* drawn;
  const DynamicColor* token;
  std::vector<MarkSurface> surfaces;
};

std::vector<Pairing> pairings() {
  const std::vector<MarkSurface> card{MarkSurface::card};
  // Controls appear on both the window and cards, so they are checked against both; data marks
  // only against the card.
  const std::vector<MarkSurface> both{MarkSurface::window, MarkSurface::card};
  return {
      {"last week's bars and legend dot", &PairedDayBars::beforeColor(), &Palette::skeleton(), card},
      {"this week's bars and legend dot", &PairedDayBars::nowColor(), &Palette::data(), card},
      {"power line and end dot", &Palette::data(), &Palette::data(), card},
      {"reference level dots", &PowerChartDrawing::referenceColor(), &Palette::neutral(), card},
      {"sparkline usual level", &SparklineGeometry::usualColor(), &Palette::neutral(), card},
      {"sparkline line and bar fills", &Palette::data(), &Palette::data(), card},
      {"event dot, data", &EventRow::dotColor(EventRow::Dot::data), &Palette::data(), card},
      {"event dot, warning", &EventRow::dotColor(EventRow::Dot::warn), &Palette::warnDot(), card},
      {"event dot, neutral", &EventRow::dotColor(EventRow::Dot::neutral), &Palette::neutral(), card},
      {"check box outline, off switch track, scroll thumb", &ControlColor::outline(), &Palette::neutral(), both},
      {"checked box, on switch track", &ControlColor::on(), &Palette::button(), both},
  };
}

TEST(ContrastTest, EveryDataMarkAndControlOutlineReachesThreeToOneInEveryAppearance) {
  for (const Pairing& pairing : pairings()) {
    for (const Appearance appearance : appearances) {
      // Starts true and is cleared when the token misses 3:1 on any listed surface; only a token
      // that passes on all of them must equal the drawn colour.
      bool tokenPasses = true;
      for (const MarkSurface surface : pairing.surfaces) {
        const RGBA behind = surfaceColor(surface, appearance);
        EXPECT_GE(Contrast::ratio(pairing.drawn->resolve(appearance), behind), Contrast::nonText)
            << pairing.what << " on the " << (surface == MarkSurface::card ? "card" : "window") << ", "
            << nameOf(appearance);
        tokenPasses = tokenPasses && Contrast::ratio(pairing.token->resolve(appearance), behind) >= Contrast::nonText;
      }
      if (tokenPasses) {
        EXPECT_EQ(pairing.drawn->resolve(appearance), pairing.token->resolve(appearance))
            << pairing.what << " changed a passing colour, " << nameOf(appearance);
      }
    }
  }
}

// The check box as the style draws it, unchecked, on the window in dark: its
// outline must stand out from the window behind it.
TEST(ContrastTest, AnUncheckedBoxShowsItsOutlineInDark) {
  QCheckBox box(QStringLiteral("Also move recorded history"));
  box.resize(box.sizeHint());
  const QImage image = WidgetRender::render(box, Appearance::dark);
  const RGBA window = surfaceColor(MarkSurface::window, Appearance::dark);
  // Starts at 1, the ratio of a colour with itself, so a render whose scanned pixels all match the
  // window fails.
  double best = 1;
  for (int y = 0; y < image.height(); ++y) {
    // Only the leftmost checkBoxSize + 2 columns are scanned, where the indicator is drawn, so the
    // label text cannot supply the contrast.
    for (int x = 0; x < DesignStyle::checkBoxSize + 2; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Alpha is forced to 1 and the best ratio in the region is kept, so a single outline pixel
      // that stands out is enough to pass.
      best = std::max(best, Contrast::ratio({pixel.redF(), pixel.greenF(), pixel.blueF(), 1}, window));
    }
  }
  EXPECT_GE(best, Contrast::nonText);
}

}  // namespace contrast_test
