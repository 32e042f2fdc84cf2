/*
 * Checks the Chip label. Chip::look maps each kind and size to its text style, colours, padding,
 * and an optional dot or checkmark. The widget then draws that look as a capsule and sizes itself
 * to its text and padding. A table test pins every look, pixel tests check the dot, fill and
 * checkmark, and a layout test shows the chip keeps its hinted size in narrow and wide rows.
 */
#include "design/Chip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Symbols.h"
#include "tests/support/qt/WidgetRender.h"

namespace chip_test {

using Kind = Chip::Kind;
using Size = Chip::Size;

// One row of expected values; the colours are references so they can be compared by address with
// the pointers the look holds.
struct LookCase {
  Kind kind;
  Size size;
  bool dot;
  std::optional<double> checkmark;
  double textSize;
  int weight;
  const DynamicColor& ink;
  const DynamicColor& fill;
  EdgeInsets padding;
};

TEST(ChipTest, EachKindAndSizeHasItsLook) {
  // normal is 3 px top and bottom and 10 px at the sides, tight is 1 and 7; only the small kind
  // uses tight.
  const EdgeInsets normal = EdgeInsets::symmetric(3, 10);
  const EdgeInsets tight = EdgeInsets::symmetric(1, 7);
  // Only done has a checkmark (10 at popover, 11 at window), only the two window-independent small
  // rows share 10.5 text, and neutral popover is the one neutral row at weight 400.
  const std::vector<LookCase> cases{
      {Kind::severity, Size::popover, true, {}, 11, 600, Palette::warn(), Palette::warnSoft(), normal},
      {Kind::severity, Size::window, true, {}, 12, 600, Palette::warn(), Palette::warnSoft(), normal},
      {Kind::severityPlain, Size::popover, false, {}, 11, 600, Palette::warn(), Palette::warnSoft(), normal},
      {Kind::severityPlain, Size::window, false, {}, 12, 600, Palette::warn(), Palette::warnSoft(), normal},
      {Kind::neutral, Size::popover, false, {}, 11, 400, Palette::label(), SurfaceFill::trackOnGlass(), normal},
      {Kind::neutral, Size::window, false, {}, 12, 600, Palette::label(), SurfaceFill::trackOnGlass(), normal},
      {Kind::unit, Size::popover, false, {}, 11, 400, Palette::secondaryLabel(), SurfaceFill::trackOnGlass(), normal},
      {Kind::unit, Size::window, false, {}, 12, 400, Palette::secondaryLabel(), SurfaceFill::trackOnGlass(), normal},
      {Kind::done, Size::popover, false, 10, 11, 600, Palette::dataInk(), Palette::dataSoft(), normal},
      {Kind::done, Size::window, false, 11, 12, 600, Palette::dataInk(), Palette::dataSoft(), normal},
      {Kind::small, Size::popover, false, {}, 10.5, 600, Palette::warn(), Palette::warnSoft(), tight},
      {Kind::small, Size::window, false, {}, 10.5, 600, Palette::warn(), Palette::warnSoft(), tight},
  };
  for (const LookCase& expected : cases) {
    const Chip::Look look = Chip::look(expected.kind, expected.size);
    // Failures are tagged with the kind and size as numbers, so a bad row can be found.
    SCOPED_TRACE(testing::Message() << int(expected.kind) << "/" << int(expected.size));
    EXPECT_EQ(look.dot, expected.dot);
    EXPECT_EQ(look.checkmarkSize, expected.checkmark);
    EXPECT_EQ(look.text.size, expected.textSize);
    EXPECT_EQ(look.text.weight, expected.weight);
    EXPECT_EQ(look.ink, &expected.ink);
    EXPECT_EQ(look.fill, &expected.fill);
    EXPECT_EQ(look.padding, expected.padding);
  }
}

// The colour where a fill of colour lies over white.
QColor overWhite(const QColor& colour) {
  const double a = colour.alphaF();
  auto mix = [a](double c) { return int(std::lround((c * a + (1 - a)) * 255)); };
  return QColor(mix(colour.redF()), mix(colour.greenF()), mix(colour.blueF()));
}

void expectNear(const QColor& pixel, const QColor& expected) {
  EXPECT_NEAR(pixel.red(), expected.red(), 2);
  EXPECT_NEAR(pixel.green(), expected.green(), 2);
  EXPECT_NEAR(pixel.blue(), expected.blue(), 2);
}

QImage overWhiteImage(Chip& chip) {
  QImage image(chip.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(ChipTest, SeverityDrawsItsDotOnTheSoftWarningCapsule) {
  Chip chip(QStringLiteral("High"), Kind::severity, Size::window);
  chip.resize(chip.sizeHint());
  const QImage image = overWhiteImage(chip);
  const int middle = chip.height() / 2;
  // The dot's centre, 10 px in from the leading edge.
  expectNear(image.pixelColor(13, middle), Palette::warnDot().color(Appearance::light));
  // The capsule's fill between the dot and the text, and white outside its round end.
  expectNear(image.pixelColor(18, 2), overWhite(Palette::warnSoft().color(Appearance::light)));
  expectNear(image.pixelColor(0, 0), Qt::white);

  // Without the dot the chip is narrower by the dot and its spacing.
  Chip plain(QStringLiteral("High"), Kind::severityPlain, Size::window);
  // Text, padding and height are the same for both kinds at window size, so the 12 px difference
  // is the dot and its spacing alone.
  EXPECT_EQ(chip.sizeHint().width() - plain.sizeHint().width(), 12);
  EXPECT_EQ(chip.sizeHint().height(), plain.sizeHint().height());
}

TEST(ChipTest, DoneDrawsABoldCheckmarkInTheDataInk) {
  Chip chip(QStringLiteral("Fixed"), Kind::done, Size::window);
  chip.resize(chip.sizeHint());
  const QImage image = overWhiteImage(chip);
  const QColor ink = Palette::dataInk().color(Appearance::light);
  int inked = 0;
  for (int y = 0; y < chip.height(); ++y) {
    // Columns 10 to 20 start at the 10 px side padding, where the checkmark sits before the text.
    for (int x = 10; x < 21; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Mostly covered by the ink (the strokes are thinner than two pixels).
      inked += std::abs(pixel.red() - ink.red()) <= 40 && std::abs(pixel.green() - ink.green()) <= 40 &&
               std::abs(pixel.blue() - ink.blue()) <= 40;
    }
  }
  // A pixel counts when every channel is within 40 of the ink, a looser bound than elsewhere
  // because the thin strokes are antialiased.
  EXPECT_GT(inked, 6);
  Chip popover(QStringLiteral("Fixed"), Kind::done, Size::popover);
  Chip text(QStringLiteral("Fixed"), Kind::severityPlain, Size::popover);
  // Both popover kinds use 11 px weight-600 text, so the 16 px difference is the checkmark and its
  // gap.
  EXPECT_EQ(popover.sizeHint().width() - text.sizeHint().width(), 16);
}

TEST(ChipTest, SizeIsTheTextPlusPaddingAndANarrowParentDoesNotSqueezeIt) {
  const QString text = QStringLiteral("Uses more than usual");
  Chip alone(text, Kind::neutral, Size::window);
  const QFontMetricsF metrics(Chip::look(Kind::neutral, Size::window).text.font());
  // Worked sizes: width is ceil(advance + 2 × 10) and height ceil(line height + 2 × 3).
  EXPECT_EQ(alone.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(text) + 20)));
  EXPECT_EQ(alone.sizeHint().height(), int(std::ceil(metrics.height() + 6)));

  QWidget narrow;
  auto* row = new QHBoxLayout(&narrow);
  row->setContentsMargins(0, 0, 0, 0);
  auto* chip = new Chip(text, Kind::neutral, Size::window);
  row->addWidget(chip);
  narrow.resize(40, 60);
  row->activate();
  // In a 40 px row the chip still keeps its hinted size; a layout cannot shrink it below the hint.
  EXPECT_EQ(chip->size(), alone.sizeHint());

  // Nor does a wide one stretch it.
  narrow.resize(600, 60);
  row->activate();
  EXPECT_EQ(chip->size(), alone.sizeHint());
}

TEST(ChipTest, RenderOfEveryKindAndSize) {
  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  for (Size size : {Size::popover, Size::window}) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (Kind kind : {Kind::severity, Kind::severityPlain, Kind::neutral, Kind::unit, Kind::done, Kind::small}) {
      // The "&" checks that the label is drawn literally in every look.
      row->addWidget(new Chip(QStringLiteral("2.4 W & more"), kind, size));
    }
    column->addLayout(row);
  }
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "chips");
  EXPECT_FALSE(renders.light.isNull());
  // Every kind and size is drawn in light and dark, and the two renders must differ.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace chip_test
