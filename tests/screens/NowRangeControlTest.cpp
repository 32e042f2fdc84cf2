/*
 * Checks that NowRangeControl::make builds a "Chart range" segmented control with one segment per
 * given range, in the given order, each with a short label and a longer tool tip, and that a click
 * writes the picked range through the binding exactly once. It also checks a three-range subset
 * whose bound value is not among them, and an empty range list, which gives no segments and no
 * items.
 */
#include "screens/NowRangeControl.h"

#include <QTest>

#include <gtest/gtest.h>

namespace now_range_control_test {

TEST(NowRangeControlTest, OneLabelledSegmentPerRangeThatWritesTheBinding) {
  NowRange selected = NowRange::oneHour;
  int writes = 0;
  // The setter both stores the range and counts calls, so the test can tell one write from none or
  // a repeated write.
  Binding<NowRange> binding{[&] { return selected; }, [&](NowRange range) {
                              selected = range;
                              ++writes;
                            }};
  std::unique_ptr<RangeSegmentsControl> control(NowRangeControl::make(NowRanges::all, binding));
  EXPECT_EQ(control->accessibleName(), QStringLiteral("Chart range"));
  EXPECT_EQ(control->controlSize(), RangeSegmentsControl::Size::caption);
  ASSERT_EQ(control->count(), 4);
  const QStringList labels{"1h", "6h", "12h", "24h"};
  const QStringList tips{"Last hour", "Last 6 hours", "Last 12 hours", "Last 24 hours"};
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(control->segment(index)->label(), labels[index]);
    EXPECT_EQ(control->segment(index)->toolTip(), tips[index]);
  }
  // oneHour is the first of NowRanges::all, so the getter's value maps to index 0.
  EXPECT_EQ(control->selectedIndex(), 0);

  // Sizing the control to its hint gives each segment real geometry, so the centre of segment 2's
  // rect is a point inside it.
  control->resize(control->sizeHint());
  // Segment 2 is the third label, "12h", which maps to NowRange::twelveHours.
  QTest::mouseClick(control->segment(2), Qt::LeftButton, {}, control->segment(2)->rect().center());
  EXPECT_EQ(selected, NowRange::twelveHours);
  EXPECT_EQ(writes, 1);
}

TEST(NowRangeControlTest, OffersOnlyTheGivenRangesInOrder) {
  NowRange selected = NowRange::day;
  std::unique_ptr<RangeSegmentsControl> popover(
      NowRangeControl::make(NowRanges::popoverRanges, Binding<NowRange>::to(selected)));
  ASSERT_EQ(popover->count(), 3);
  EXPECT_EQ(popover->segment(2)->label(), QStringLiteral("12h"));
  // The bound value, day, is not one of the popover's ranges (the third and last is "12h"), so
  // nothing is selected: nullopt, not index 0.
  EXPECT_EQ(popover->selectedIndex(), std::nullopt);

  // An empty range list still builds a control, with zero segments.
  std::unique_ptr<RangeSegmentsControl> none(NowRangeControl::make({}, Binding<NowRange>::to(selected)));
  EXPECT_EQ(none->count(), 0);
  EXPECT_TRUE(NowRangeControl::items({}).empty());
}

}  // namespace now_range_control_test
