/*
 * Checks the values Inputs derives: which date counts as current, when a glance is fresh enough to
 * use, which RateFormat applies, and the windowed average of power samples. The current date
 * decides freshness, and freshness decides where the rate format takes its battery state. The
 * tests therefore place frames, glances and history at offsets from now to hit each boundary.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "NowFixtures.h"
#include "ui/foundations/live/PopoverNowInputs.h"

namespace popover_now_inputs_test {

using namespace NowFixtures;
using PopoverNowPresentation::Inputs;

// Builds a glance that carries only a date, which is enough for freshness checks and for comparing
// against the expected glance.
LiveGlance glanceAt(Date date) {
  LiveGlance glance;
  glance.date = date;
  return glance;
}

TEST(PopoverNowInputsTest, CurrentDateIsTheLiveDateWhileItIsRecent) {
  struct Case {
    const char* what;
    Inputs inputs;
    Date expected;
  };
  // A frame under 30 s old gives its own date; at 30 s or more, now wins. A frame later than now,
  // or any frame when now is unset, keeps the frame's date. Without a frame the newest history
  // point wins, and a frame beats newer history.
  const std::vector<Case> cases{
      {"nothing", Inputs{}, at(0)},
      {"frame 29 s old", Inputs{.frame = frameAt(after(-29)), .now = after(0)}, after(-29)},
      {"frame 30 s old", Inputs{.frame = frameAt(after(-30)), .now = after(0)}, after(0)},
      {"frame 31 s old", Inputs{.frame = frameAt(after(-31)), .now = after(0)}, after(0)},
      {"frame after now", Inputs{.frame = frameAt(after(500)), .now = after(0)}, after(500)},
      {"frame, no now", Inputs{.frame = frameAt(after(-3600))}, after(-3600)},
      {"now alone", Inputs{.now = after(0)}, after(0)},
      {"last history point",
       Inputs{.history = {livePoint(after(-20), 1.0), livePoint(after(-10), 1.0)}, .now = after(0)},
       after(-10)},
      {"the frame before the history",
       Inputs{.frame = frameAt(after(-12)), .history = {livePoint(after(-2), 1.0)}, .now = after(0)}, after(-12)},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.inputs.currentDate(), test.expected) << test.what;
  }
}

TEST(PopoverNowInputsTest, AGlanceIsFreshWhenNewerThanTheFrameAndRecent) {
  // A glance is fresh only when it is strictly newer than the frame and less than 30 s before the
  // current date.
  const Inputs fresh{.frame = frameAt(after(-20)), .glance = glanceAt(after(-10)), .now = after(0)};
  EXPECT_EQ(fresh.freshGlance(), glanceAt(after(-10)));

  const Inputs olderThanFrame{.frame = frameAt(after(-5)), .glance = glanceAt(after(-10)), .now = after(0)};
  EXPECT_EQ(olderThanFrame.freshGlance(), std::nullopt);
  const Inputs sameAsFrame{.frame = frameAt(after(-5)), .glance = glanceAt(after(-5)), .now = after(0)};
  EXPECT_EQ(sameAsFrame.freshGlance(), std::nullopt);
  // 30 s or more before the current date (here `now`, the frame being old).
  const Inputs stale{.frame = frameAt(after(-100)), .glance = glanceAt(after(-30)), .now = after(0)};
  EXPECT_EQ(stale.freshGlance(), std::nullopt);
  const Inputs justFresh{.frame = frameAt(after(-100)), .glance = glanceAt(after(-29.5)), .now = after(0)};
  EXPECT_EQ(justFresh.freshGlance(), glanceAt(after(-29.5)));
  // Without a frame only the age counts.
  EXPECT_EQ((Inputs{.glance = glanceAt(after(-3)), .now = after(0)}.freshGlance()), glanceAt(after(-3)));
  EXPECT_EQ((Inputs{.now = after(0)}.freshGlance()), std::nullopt);
}

TEST(PopoverNowInputsTest, RateFormatTakesEachPartFromTheFreshGlanceElseTheFrame) {
  const BatteryState onBattery{80, true, false, 9};
  const BatteryState onPower{80, false, true, -20};
  PowerTelemetry capacity;
  capacity.fullChargeWattHours = 50;
  PowerTelemetry noCapacity;
  noCapacity.fullChargeWattHours = 0;

  // Percent per hour needs an on-battery state and a full charge above zero. The battery comes
  // from a fresh glance when there is one; the telemetry comes from the frame.
  LiveFrame frame = frameAt(after(-20));
  frame.battery = onPower;
  frame.telemetry = capacity;
  LiveGlance glance = glanceAt(after(-10));
  glance.battery = onBattery;
  // The glance's battery with the frame's telemetry.
  EXPECT_EQ((Inputs{.frame = frame, .glance = glance, .now = after(0)}.rateFormat()), RateFormat(50.0));
  // A stale glance leaves the frame's, which is on power.
  EXPECT_EQ((Inputs{.frame = frame, .glance = glance, .now = after(60)}.rateFormat()), RateFormat::watts());
  // With now at +60, the glance is 70 s old and stale, so the frame's on-power battery gave watts
  // above. Putting the frame on battery brings back the percent format, and a zero full charge
  // falls back to watts.
  frame.battery = onBattery;
  EXPECT_EQ((Inputs{.frame = frame, .now = after(0)}.rateFormat()), RateFormat(50.0));
  frame.telemetry = noCapacity;
  EXPECT_EQ((Inputs{.frame = frame, .now = after(0)}.rateFormat()), RateFormat::watts());
  EXPECT_EQ(Inputs{}.rateFormat(), RateFormat::watts());
}

TEST(PopoverNowInputsTest, RecentAverageTakesTheSamplesInsideTheWindow) {
  const std::vector<PowerSample> samples{{after(-2), 4, std::nullopt},
                                         {after(-5), 6, std::nullopt},
                                         {after(-7), 100, std::nullopt}};
  // A 6 s window keeps the samples at −2 and −5 s: (4 + 6) / 2 = 5. A 60 s window keeps all three:
  // 110 / 3. A 2 s window keeps none, so a sample exactly at the edge is left out. Empty input
  // gives no average.
  EXPECT_EQ(PopoverNowPresentation::recentAverageWatts(samples, after(0), 6), 5.0);
  EXPECT_EQ(PopoverNowPresentation::recentAverageWatts(samples, after(0), 60), 110.0 / 3);
  EXPECT_EQ(PopoverNowPresentation::recentAverageWatts(samples, after(0), 2), std::nullopt);
  EXPECT_EQ(PopoverNowPresentation::recentAverageWatts({}, after(0), 6), std::nullopt);
}

}  // namespace popover_now_inputs_test
