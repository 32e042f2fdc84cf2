// Where the popover and the windows go on a screen.

#include "ui/shell/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace {

// A small screen, 1024 × 600, with a 24-pixel panel at the top or bottom.
const QRect belowTopPanel(0, 24, 1024, 576);
const QRect aboveBottomPanel(0, 0, 1024, 576);
const QRect topIcon(980, 0, 24, 24);
const QRect bottomIcon(980, 576, 24, 24);

TEST(ScreenPlacementTest, ThePopoverOpensTowardTheFreeSideAndGrowsThereWithoutCoveringTheIcon) {
  const struct {
    const char* name;
    QSize size;
    QRect anchor;
    QRect available;
    QRect frame;
  } cases[] = {
      // Under a top icon, pushed left to stay on the screen; a taller tab
      // keeps the top and grows down, up to the screen's bottom.
      {"top, Now tab", {352, 555}, topIcon, belowTopPanel, {672, 26, 352, 555}},
      {"top, taller tab", {352, 623}, topIcon, belowTopPanel, {672, 26, 352, 574}},
      // Over a bottom icon the bottom edge stays and the popover grows up.
      {"bottom, Now tab", {352, 500}, bottomIcon, aboveBottomPanel, {672, 74, 352, 500}},
      {"bottom, taller tab", {352, 623}, bottomIcon, aboveBottomPanel, {672, 0, 352, 574}},
      // Centred on an icon in the middle of a top panel.
      {"top, centred", {352, 300}, QRect(500, 0, 24, 24), belowTopPanel, {335, 26, 352, 300}},
      // An icon on a left panel: beside the panel, never over it.
      {"left panel", {352, 300}, QRect(0, 100, 24, 24), QRect(24, 0, 1000, 600), {24, 126, 352, 300}},
  };
  for (const auto& c : cases) {
    const QRect frame = ScreenPlacement::popover(c.size, c.anchor, QPoint(), c.available);
    EXPECT_EQ(frame, c.frame) << c.name;
    EXPECT_TRUE(c.available.contains(frame)) << c.name;
    EXPECT_FALSE(frame.intersects(c.anchor)) << c.name;
  }
}

TEST(ScreenPlacementTest, WithoutAnIconThePopoverOpensAtTheCursorOnTheScreen) {
  EXPECT_EQ(ScreenPlacement::popover({352, 400}, QRect(), {100, 100}, belowTopPanel), QRect(100, 100, 352, 400));
  EXPECT_EQ(ScreenPlacement::popover({352, 400}, QRect(), {1000, 590}, belowTopPanel), QRect(672, 200, 352, 400));
  EXPECT_EQ(ScreenPlacement::popover({352, 900}, QRect(), {0, 0}, belowTopPanel), QRect(0, 24, 352, 576));
}

TEST(ScreenPlacementTest, WindowsOpenWhollyOnTheirScreen) {
  // Never placed: centred; too large: as large as the area.
  EXPECT_EQ(ScreenPlacement::window({600, 400}, QRect(), belowTopPanel), QRect(212, 112, 600, 400));
  EXPECT_EQ(ScreenPlacement::window({1000, 700}, QRect(), belowTopPanel), QRect(12, 24, 1000, 576));
  // Placed before: kept where it lies inside, moved in as far as needed.
  EXPECT_EQ(ScreenPlacement::window({600, 400}, QRect(10, 50, 600, 400), belowTopPanel), QRect(10, 50, 600, 400));
  EXPECT_EQ(ScreenPlacement::window({600, 400}, QRect(700, 500, 600, 400), belowTopPanel), QRect(424, 200, 600, 400));
  EXPECT_EQ(ScreenPlacement::window({600, 400}, QRect(-50, 0, 600, 400), QRect(1024, 0, 1280, 800)),
            QRect(1024, 0, 600, 400));
}

}  // namespace
