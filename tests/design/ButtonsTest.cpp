/*
 * Checks the flat and glass pill buttons and the text link. A pill's height picks its text style
 * and padding, its role picks the shared fill and label colours, and its look turns to flat when
 * the surroundings do not draw glass. Presses and disabling dim it by opacity, only clicks inside
 * the capsule run its action, and titles are shown literally. Pixel checks render each widget over
 * white and compare against the colour expected for the light appearance.
 */
#include "design/Buttons.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Surface.h"
#include "tests/support/qt/WidgetRender.h"

namespace buttons_test {

// Only the widget and its children are drawn onto a white image, so any pixel the widget leaves
// unpainted reads as pure white.
QColor pixelAt(QWidget& widget, QPoint point) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.pixelColor(point);
}

// Heights up to 28 take 12 px text and 14 px side padding; 28.5 takes 13 px and 16. So the small
// pill is ceil(advance + 2 × 14) wide, while the regular one hints ceil(advance + 2 × 16) but gets
// the rest of the 500 px row.
TEST(ButtonsTest, PillAt28HugsItsTitleWith12PxTextAbove28ItFillsTheWidthWith13Px) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* small = new PillButton(QStringLiteral("Review"), PillRole::primary, 28, false, {});
  auto* regular = new PillButton(QStringLiteral("Review"), PillRole::primary, 28.5, false, {});
  layout->addWidget(small);
  layout->addWidget(regular);
  row.resize(500, 40);
  layout->activate();

  const double text12 = QFontMetricsF(TextStyle{12, 600}.font()).horizontalAdvance(QStringLiteral("Review"));
  const double text13 = QFontMetricsF(TextStyle{13, 600}.font()).horizontalAdvance(QStringLiteral("Review"));
  EXPECT_EQ(PillLabel::textStyle(28), (TextStyle{12, 600}));
  EXPECT_EQ(PillLabel::textStyle(28.5), (TextStyle{13, 600}));
  EXPECT_EQ((FlatPillStyle{PillRole::primary, 28}).horizontalPadding(), 14);
  EXPECT_EQ((FlatPillStyle{PillRole::primary, 28.5}).horizontalPadding(), 16);
  EXPECT_EQ(small->width(), int(std::ceil(text12 + 28)));
  // At 28.5 the widget ends up 29 px tall, so fractional heights do not drop below the asked-for
  // size.
  EXPECT_EQ(small->height(), 28);
  EXPECT_EQ(regular->sizeHint().width(), int(std::ceil(text13 + 32)));
  EXPECT_EQ(regular->width(), 500 - small->width() - layout->spacing());
  EXPECT_EQ(regular->height(), 29);
}

TEST(ButtonsTest, PillRolesPickTheirFillsAndLabelColours) {
  const FlatPillStyle primary{PillRole::primary, 28};
  const FlatPillStyle secondary{PillRole::secondary, 28};
  // Addresses are compared: the style hands back references to the shared palette entries, not
  // copies.
  EXPECT_EQ(&primary.fill(), &Palette::button());
  EXPECT_EQ(&primary.labelColor(), &Palette::buttonLabel());
  EXPECT_EQ(&secondary.fill(), &SurfaceFill::trackOnGlass());
  EXPECT_EQ(&secondary.labelColor(), &Palette::label());

  PillButton button(QStringLiteral("Go"), PillRole::primary, 28, false, {});
  button.resize(button.sizeHint());
  // Between the capsule's edge and its label, the fill colour.
  EXPECT_EQ(pixelAt(button, {6, 14}).rgb(), Palette::button().color(Appearance::light).rgb());
  EXPECT_EQ(pixelAt(button, {0, 0}).rgb(), qRgb(255, 255, 255));
}

TEST(ButtonsTest, GlassOnlyWhenAskedForAndAllowed) {
  QWidget screen;
  auto* onGlass = new PillButton(QStringLiteral("Go"), PillRole::primary, 28, true, {}, &screen);
  auto* flat = new PillButton(QStringLiteral("Go"), PillRole::primary, 28, false, {}, &screen);
  EXPECT_EQ(onGlass->look(), PillButton::Look::glass);
  EXPECT_EQ(flat->look(), PillButton::Look::flat);
  // The look is read from the parent's setting each time it is asked for, so turning glass off
  // there makes the glass pill flat, and the flat one stays flat.
  SurfaceEnvironment::setDrawsGlass(screen, false);
  EXPECT_EQ(onGlass->look(), PillButton::Look::flat);
  EXPECT_EQ(flat->look(), PillButton::Look::flat);

  // The glass stand-in has a hairline at its edge that the flat capsule lacks.
  SurfaceEnvironment::setDrawsGlass(screen, true);
  onGlass->resize(onGlass->sizeHint());
  flat->resize(flat->sizeHint());
  const int middle = onGlass->width() / 2;
  // The top row differs through the glass hairline, while six pixels in both show the same colour.
  EXPECT_NE(pixelAt(*onGlass, {middle, 0}), pixelAt(*flat, {middle, 0}));
  EXPECT_EQ(pixelAt(*onGlass, {middle, 6}), pixelAt(*flat, {middle, 6}));
}

TEST(ButtonsTest, PillIsDimmedWhenPressedOrDisabled) {
  PillButton button(QStringLiteral("Go"), PillRole::primary, 28, false, {});
  button.resize(button.sizeHint());
  // Opacity is 1 at rest, 0.75 while held down and 0.4 when disabled.
  EXPECT_EQ(button.opacity(), 1);
  const QColor full = pixelAt(button, {6, 14});
  button.setDown(true);
  EXPECT_EQ(button.opacity(), 0.75);
  const QColor pressed = pixelAt(button, {6, 14});
  button.setDown(false);
  button.setEnabled(false);
  EXPECT_EQ(button.opacity(), 0.4);
  const QColor disabled = pixelAt(button, {6, 14});
  // Over white, each channel moves towards 255 by the opacity left out.
  EXPECT_NEAR(pressed.red(), full.red() * 0.75 + 255 * 0.25, 2);
  EXPECT_NEAR(disabled.red(), full.red() * 0.4 + 255 * 0.6, 2);
}

TEST(ButtonsTest, AClickOnTheCapsuleRunsTheActionOnceAndADisabledButtonNever) {
  int runs = 0;
  PillButton button(QStringLiteral("Go"), PillRole::primary, 28, false, [&runs] { ++runs; });
  button.resize(button.sizeHint());
  // (2, 14) is at the left end's middle, inside the round cap of a 28 px capsule, so it counts.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 14));
  EXPECT_EQ(runs, 1);
  // The corner outside the capsule is not part of it (QTest reads 0, 0 as the centre).
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(runs, 1);
  button.setEnabled(false);
  // Disabled, a click in the very middle still does nothing.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, 14));
  EXPECT_EQ(runs, 1);
}

TEST(ButtonsTest, TextsAreShownAsTheyStand) {
  PillButton button(QStringLiteral("Save & <b>close</b>"), PillRole::secondary, 28, false, {});
  // title() keeps the caller's text, while the QAbstractButton text has the "&" doubled.
  EXPECT_EQ(button.title(), QStringLiteral("Save & <b>close</b>"));
  // No mnemonic is taken from the "&".
  EXPECT_EQ(button.text(), QStringLiteral("Save && <b>close</b>"));
  EXPECT_TRUE(button.shortcut().isEmpty());
}

TEST(ButtonsTest, TextLinkIsA12PxTextInTheDataInkWhoseClickRunsItsAction) {
  int runs = 0;
  TextLink link(QStringLiteral("Show all"), [&runs] { ++runs; });
  link.resize(link.sizeHint());
  const QFontMetricsF metrics(TextStyle::regular12.font());
  // The hint is the 12 px regular text's advance and line height, each rounded up, with no
  // padding.
  EXPECT_EQ(link.sizeHint(), QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Show all")))),
                                   int(std::ceil(metrics.height()))));
  // The link is not underlined.
  EXPECT_FALSE(link.font().underline());
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, link.height() / 2));
  EXPECT_EQ(runs, 1);

  // Its ink is the data ink; its background is left alone.
  QImage image(link.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  link.render(&image);
  const QColor ink = Palette::dataInk().color(Appearance::light);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // A pixel counts when every channel is within 20 of the data ink; more than ten such pixels
      // show the text is drawn in that ink over the untouched white.
      inked += std::abs(pixel.red() - ink.red()) < 20 && std::abs(pixel.green() - ink.green()) < 20 &&
               std::abs(pixel.blue() - ink.blue()) < 20;
    }
  }
  EXPECT_GT(inked, 10);
}

TEST(ButtonsTest, RenderOfThePillsAndTheLink) {
  QWidget sheet;
  SurfaceEnvironment::setDrawsGlass(sheet, true);
  auto* column = new QVBoxLayout(&sheet);
  // Each height gets a row with both roles, both on glass, and a disabled pill, so both text sizes
  // appear.
  for (double height : {28.0, 32.0}) {
    auto* row = new QHBoxLayout;
    row->addWidget(new PillButton(QStringLiteral("Primary"), PillRole::primary, height, false, {}));
    row->addWidget(new PillButton(QStringLiteral("Secondary"), PillRole::secondary, height, false, {}));
    row->addWidget(new PillButton(QStringLiteral("Glass"), PillRole::primary, height, true, {}));
    row->addWidget(new PillButton(QStringLiteral("Glass"), PillRole::secondary, height, true, {}));
    auto* disabled = new PillButton(QStringLiteral("Disabled"), PillRole::primary, height, false, {});
    disabled->setEnabled(false);
    row->addWidget(disabled);
    column->addLayout(row);
  }
  column->addWidget(new TextLink(QStringLiteral("Show all findings"), {}));
  sheet.resize(640, 110);
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "buttons");
  // The dark render must differ from the light one.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace buttons_test
