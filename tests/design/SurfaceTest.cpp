/*
 * Checks the design constants and surface helpers: the layout constants in their fixed order, the
 * exact parsing of card-surface names, the surface environment a widget reads from its nearest
 * ancestor that set a value, the shared fills and the inset conversion.
 */
#include "design/Surface.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace surface_test {

TEST(SurfaceTest, TheLayoutConstantsComeInTheirOrder) {
  // The whole array is compared, so inserting, dropping or reordering any constant fails here.
  const std::array<double, 28> expected{7,  12, 4,  18, 12, 5,  14, 16,  24, 14, 16, 14, 16, 52,
                                        18, 16, 14, 8,  24, 24, 352, 10, 8,  14, 16, 40, 24, 12};
  EXPECT_EQ(layoutConstants, expected);
  EXPECT_EQ(Radius::card, 18);
  EXPECT_EQ(Spacing::popoverWidth, 352);
}

TEST(SurfaceTest, CardSurfaceParsesOnlyItsExactRawValue) {
  EXPECT_EQ(CardSurfaces::toString(CardSurface::window), "window");
  EXPECT_EQ(CardSurfaces::parse("window"), CardSurface::window);
  for (std::string_view text : {"Window", "window ", "", "glass"}) {
    EXPECT_EQ(CardSurfaces::parse(text), std::nullopt) << text;
  }
  EXPECT_EQ(CardSurfaces::all.size(), 1u);
}

TEST(SurfaceTest, EnvironmentValuesComeFromTheNearestAncestorThatSetsThem) {
  QWidget window;
  auto* section = new QWidget(&window);
  auto* row = new QWidget(section);
  // With no ancestor setting anything, a widget reads the window surface and draws glass.
  EXPECT_EQ(SurfaceEnvironment::cardSurface(*row), CardSurface::window);
  EXPECT_TRUE(SurfaceEnvironment::drawsGlass(*row));

  SurfaceEnvironment::setDrawsGlass(window, false);
  EXPECT_FALSE(SurfaceEnvironment::drawsGlass(*row));
  SurfaceEnvironment::setDrawsGlass(*section, true);
  EXPECT_TRUE(SurfaceEnvironment::drawsGlass(*row));
  // The section's setting covers the section and its descendants only; the window above it keeps
  // its own false.
  EXPECT_FALSE(SurfaceEnvironment::drawsGlass(window));

  // A widget moved elsewhere reads its new ancestors.
  QWidget other;
  row->setParent(&other);
  // The new parent sets nothing, so the row falls back to drawing glass.
  EXPECT_TRUE(SurfaceEnvironment::drawsGlass(*row));
  SurfaceEnvironment::setCardSurface(other, CardSurface::window);
  EXPECT_EQ(SurfaceEnvironment::cardSurface(*row), CardSurface::window);
}

TEST(SurfaceTest, FillsAreThePalettesSharedColours) {
  EXPECT_EQ(&SurfaceFill::windowCard(), &Palette::windowCard());
  EXPECT_EQ(&SurfaceFill::trackOnGlass(), &Palette::trackOnGlass());
  EXPECT_EQ(&SurfaceFill::knob(), &Palette::knob());
  EXPECT_EQ(Palette::windowCard().resolve(Appearance::light), (RGBA{1, 1, 1, 1}));
  EXPECT_EQ(Palette::windowCard().resolve(Appearance::lightContrast), (RGBA{1, 1, 1, 1}));
  EXPECT_EQ(Palette::windowCard().resolve(Appearance::dark), (RGBA{1, 1, 1, 0.07}));
}

TEST(SurfaceTest, SymmetricInsetsAndMargins) {
  EXPECT_EQ(EdgeInsets::symmetric(14, 16), (EdgeInsets{14, 16, 14, 16}));
  // EdgeInsets are top, left, bottom, right while QMargins are left, top, right, bottom, so {18,
  // 20, 14, 22} becomes (20, 18, 22, 14).
  EXPECT_EQ((EdgeInsets{18, 20, 14, 22}).toMargins(), QMargins(20, 18, 22, 14));
}

}  // namespace surface_test
