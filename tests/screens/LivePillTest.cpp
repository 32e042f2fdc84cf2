/*
 * Checks LivePill's two looks, live and paused. Each look gives a dot colour, an optional soft
 * halo fill, a word and an accessible name. The test then renders both pills and samples pixels
 * along the middle row to find the halo and the dot.
 */
#include "screens/LivePill.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include "tests/support/qt/WidgetRender.h"

namespace live_pill_test {

// Reads the name that assistive technology is given for the widget.
QString accessibleName(QWidget& widget) {
  return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
}

TEST(LivePillTest, LiveAndPausedLooks) {
  // Looks compare palette entries by address; the paused look has no halo fill, hence nullptr.
  EXPECT_EQ(LivePill::look(true), (LivePill::Look{&Palette::data(), &Palette::dataSoft(), QStringLiteral("Live"),
                                                  QStringLiteral("Live: updates every 2 seconds")}));
  EXPECT_EQ(LivePill::look(false), (LivePill::Look{&Palette::neutral(), nullptr, QStringLiteral("Paused"),
                                                   QStringLiteral("Not updating")}));

  LivePill live(true);
  LivePill paused(false);
  EXPECT_EQ(accessibleName(live), QStringLiteral("Live: updates every 2 seconds"));
  EXPECT_EQ(accessibleName(paused), QStringLiteral("Not updating"));
  // 6 + the 13 wide halo + 6 + the word + 6, at least the halo high.
  EXPECT_GT(live.sizeHint().width(), 31);
  EXPECT_GE(live.sizeHint().height(), 13);

  const QImage pausedImage = WidgetRender::renderLightAndDark(paused, QStringLiteral("live-pill-paused")).light;
  const QImage liveImage = WidgetRender::renderLightAndDark(live, QStringLiteral("live-pill-live")).light;
  // Inside the halo's ring, left of the dot: the soft fill only while live.
  const int y = liveImage.height() / 2;
  // x = 7 is one pixel inside the halo, which starts after the 6-pixel margin. It differs from the
  // corner only while the pill is live.
  EXPECT_NE(liveImage.pixel(6 + 1, y), liveImage.pixel(0, 0));
  EXPECT_EQ(pausedImage.pixel(6 + 1, y), pausedImage.pixel(0, 0));
  // The dot's centre.
  EXPECT_NE(pausedImage.pixel(6 + 6, y), pausedImage.pixel(0, 0));
}

}  // namespace live_pill_test
