// Where the popover and the windows go on a screen.

#include "ui/foundations/program/ScreenPlacement.h"

#include <vector>

#include <gtest/gtest.h>

namespace screen_placement_test {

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


TEST(ScreenPlacementTest, APopUpOpensBelowItsControlElseAboveAndAlwaysWithinTheScreen) {
  // A 1366 × 768 screen with a 24-pixel panel at the bottom.
  const QRect available(0, 0, 1366, 744);
  const QSize preview(460, 280);
  const struct {
    const char* name;
    QRect anchor;
    QRect frame;
  } cases[] = {
      // Room below: just under the link.
      {"room below", QRect(100, 200, 120, 18), {100, 222, 460, 280}},
      // A link near the bottom: above it, its bottom edge 4 above the link.
      {"near the bottom", QRect(100, 600, 120, 18), {100, 316, 460, 280}},
      // Near the bottom right corner: above, and moved left onto the screen.
      {"bottom right", QRect(1300, 700, 60, 18), {906, 416, 460, 280}},
      // A link at the top of the screen: below it.
      {"at the top", QRect(100, 0, 120, 18), {100, 22, 460, 280}},
  };
  for (const auto& c : cases) {
    const QRect frame = ScreenPlacement::dropDown(preview, c.anchor, 4, available);
    EXPECT_EQ(frame, c.frame) << c.name;
    EXPECT_TRUE(available.contains(frame)) << c.name;
    EXPECT_FALSE(frame.intersects(c.anchor)) << c.name;
  }
  // A screen shorter than the pop-up: the side with more room, cut to it.
  const QRect small(0, 0, 800, 300);
  const QRect cut = ScreenPlacement::dropDown(preview, QRect(10, 200, 100, 18), 4, small);
  EXPECT_EQ(cut, QRect(10, 0, 460, 196));
  EXPECT_TRUE(small.contains(cut));
}

// Two screens side by side, the primary on the left.
TEST(ScreenPlacementTest, AWindowOpensOnItsScreenElseOnTheOneThePersonWorksOn) {
  const std::vector<QRect> screens{QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)};
  const QRect trayOnSecond(3200, 0, 24, 24);
  const struct {
    const char* name;
    QRect placed;
    QPoint cursor;
    QRect trayIcon;
    int screen;
  } cases[] = {
      {"never placed: under the cursor", QRect(), {2000, 500}, QRect(), 1},
      {"placed: where most of it lies, wherever the cursor is", QRect(1200, 100, 600, 400), {10, 10}, QRect(), 1},
      {"placed, straddling: the screen holding more of it", QRect(1000, 100, 600, 400), {2000, 10}, QRect(), 0},
      {"placed off every screen: under the cursor", QRect(5000, 100, 600, 400), {2000, 500}, QRect(), 1},
      {"placed above the screens: under the cursor", QRect(100, -900, 600, 400), {2000, 500}, QRect(), 1},
      {"cursor on no screen: the tray icon's", QRect(), {-100, -100}, trayOnSecond, 1},
      {"neither: the primary", QRect(5000, 100, 600, 400), {-100, -100}, QRect(), 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ScreenPlacement::screen(test.placed, screens, test.cursor, test.trayIcon), test.screen) << test.name;
  }
  EXPECT_EQ(ScreenPlacement::screen(QRect(), {}, {0, 0}, QRect()), -1);
}

}  // namespace screen_placement_test
