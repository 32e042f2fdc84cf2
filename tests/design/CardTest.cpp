/*
 * Checks the Card container: its padding, corner radius and child spacing, and the fill it draws
 * in the light, dark and high-contrast dark appearances. The test sets the global appearance
 * before each render and restores it afterwards. It measures the fill through pixels drawn over
 * black or inside a rendered page.
 */
#include "design/Card.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/DesktopAppearance.h"
#include "design/TextLabel.h"
#include "tests/support/qt/WidgetRender.h"

namespace card_test {

// Draws the card alone (no window background) over a black canvas in an appearance.
QImage overBlack(Card& card, Appearance appearance) {
  // The global appearance is saved and put back, so later tests see it unchanged; the black canvas
  // makes a faint dark fill measurable.
  const Appearance previous = currentAppearance();
  setCurrentAppearance(appearance);
  QImage image(card.size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  setCurrentAppearance(previous);
  return image;
}

// Each channel may be off by one, for antialiasing and rounding.
void expectGrey(QRgb pixel, int level) {
  EXPECT_NEAR(qRed(pixel), level, 1);
  EXPECT_NEAR(qGreen(pixel), level, 1);
  EXPECT_NEAR(qBlue(pixel), level, 1);
}

TEST(CardTest, AnEmptyCardDrawsItsPaddedFillAcrossTheFullWidth) {
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  // symmetric(14, 16) is 14 px top and bottom, as the empty card's 28 px height shows; the stretch
  // keeps it at that height while it fills the width.
  auto* card = new Card(EdgeInsets::symmetric(14, 16), 18, 8);
  layout->addWidget(card);
  layout->addStretch();
  column.resize(300, 200);
  layout->activate();

  EXPECT_EQ(card->geometry(), QRect(0, 0, 300, 28));
  const QImage light = overBlack(*card, Appearance::light);
  for (int x : {20, 150, 280}) {
    // The light fill is white at both ends and in the middle.
    EXPECT_EQ(light.pixel(x, 14), qRgb(255, 255, 255)) << x;
  }
}

TEST(CardTest, DarkFillIsAFaintLighteningWithRoundCorners) {
  Card card(EdgeInsets::symmetric(14, 16), 18);
  card.resize(200, 100);
  const QImage dark = overBlack(card, Appearance::dark);
  // In dark the fill is grey 18 over black; (18, 1) is already past the corner.
  expectGrey(dark.pixel(100, 50), 18);
  expectGrey(dark.pixel(18, 1), 18);
  // Outside the corner's arc stays black.
  expectGrey(dark.pixel(0, 0), 0);
  expectGrey(dark.pixel(2, 2), 0);
  expectGrey(dark.pixel(199, 99), 0);
  expectGrey(dark.pixel(4, 4), 0);
  // Where the arc passes by, and beyond it, the fill is there.
  expectGrey(dark.pixel(7, 7), 18);
  // The high-contrast dark fill doubles the lightening to 36.
  expectGrey(overBlack(card, Appearance::darkContrast).pixel(100, 50), 36);
}

TEST(CardTest, ChildrenStackAtTheLeadingEdgeWithSpacingAndPadding) {
  // EdgeInsets reads top, left, bottom, right: the first child sits at (20, 18), and the second at
  // y = 18 + 12 + 10 = 40 with width 300 − 20 − 22 = 258.
  Card card(EdgeInsets{18, 20, 14, 22}, 18, 10);
  auto* fixed = new QWidget;
  fixed->setFixedSize(40, 12);
  auto* wide = new QWidget;
  wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  wide->setFixedHeight(6);
  card.addWidget(fixed);
  card.addWidget(wide);
  card.resize(300, card.sizeHint().height());
  card.layout()->activate();

  EXPECT_EQ(card.sizeHint().height(), 18 + 12 + 10 + 6 + 14);
  EXPECT_EQ(fixed->geometry(), QRect(20, 18, 40, 12));
  EXPECT_EQ(wide->geometry(), QRect(20, 40, 300 - 20 - 22, 6));

  // One child: no spacing anywhere.
  Card single(EdgeInsets::symmetric(10, 16), 18, 16);
  auto* only = new QWidget;
  only->setFixedSize(10, 20);
  single.addWidget(only);
  // 10 + 20 + 10 = 40: the spacing of 16 only goes between children.
  EXPECT_EQ(single.sizeHint().height(), 40);
}

TEST(CardTest, RendersInLightAndDark) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  auto* empty = new Card(EdgeInsets::symmetric(14, 16));
  auto* filled = new Card(EdgeInsets{18, 20, 18, 20}, 18, 6);
  filled->addWidget(new TextLabel(QStringLiteral("Now"), TextStyle::rounded22));
  filled->addWidget(new TextLabel(QStringLiteral("3 apps are using more than usual"), TextStyle::regular13,
                                  Palette::secondaryLabel()));
  layout->addWidget(empty);
  layout->addWidget(filled);
  page.resize(352, page.sizeHint().height());

  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(page, QStringLiteral("card"));
  // The empty card shows white on the light window, a lighter grey on the dark one.
  const QPoint inEmpty(100, 16 + 14);
  EXPECT_EQ(renders.light.pixel(inEmpty), qRgb(255, 255, 255));
  // The dark card is lighter than the window at (4, 4), yet still dark.
  EXPECT_GT(qRed(renders.dark.pixel(inEmpty)), qRed(renders.dark.pixel(4, 4)));
  EXPECT_LT(qRed(renders.dark.pixel(inEmpty)), 64);
}

}  // namespace card_test
