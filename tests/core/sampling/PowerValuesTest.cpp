/*
 * Checks the small value types behind power sampling. Sleep-blocker kinds parse only from their
 * exact raw text and sort by that text. Display state encodes to JSON in field order and leaves
 * out an absent built-in flag. Power telemetry compares NaN as unequal and derives a daily watt
 * figure. A power assertion is charged to the pid it was taken on behalf of.
 */
#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/PowerSnapshot.h"
#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/SleepBlocker.h"

TEST(SleepBlockerKind, RawTextsParseExactlyAndOrderByText) {
  EXPECT_EQ(parseSleepBlockerKind("system"), SleepBlockerKind::system);
  EXPECT_EQ(parseSleepBlockerKind("display"), SleepBlockerKind::display);
  EXPECT_EQ(parseSleepBlockerKind("System"), std::nullopt);
  EXPECT_EQ(parseSleepBlockerKind(""), std::nullopt);

  EXPECT_EQ(SleepBlockerKinds::all[0], SleepBlockerKind::system);
  std::vector<SleepBlockerKind> kinds{SleepBlockerKind::system, SleepBlockerKind::display};
  // The sort puts display before system even though all[0] is system, so the ordering follows the
  // raw text and not the position in all.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<SleepBlockerKind>{SleepBlockerKind::display, SleepBlockerKind::system}));

  nlohmann::ordered_json json = SleepBlockerKind::display;
  EXPECT_EQ(json.dump(), "\"display\"");
}

TEST(DisplayState, EncodesInFieldOrderAndLeavesOutAbsentBuiltIn) {
  const struct {
    DisplayState state;
    const char* json;
    bool anyOn;
  } cases[] = {
      {{std::nullopt, 2}, R"({"externalOnCount":2})", true},
      {{false, 0}, R"({"builtInOn":false,"externalOnCount":0})", false},
      {{true, 0}, R"({"builtInOn":true,"externalOnCount":0})", true},
      {{std::nullopt, 0}, R"({"externalOnCount":0})", false},
  };
  for (const auto& c : cases) {
    nlohmann::ordered_json json = c.state;
    EXPECT_EQ(json.dump(), c.json);
    // anyOn is true when the built-in display is on or an external one is counted, and an absent
    // built-in counts as off, as the first and last cases show.
    EXPECT_EQ(c.state.anyOn(), c.anyOn) << c.json;
  }
}

TEST(PowerTelemetry, EqualityTreatsAbsentAsEqualAndNaNAsUnequal) {
  EXPECT_EQ(PowerTelemetry{}, PowerTelemetry{});
  const PowerTelemetry withNaN{std::numeric_limits<double>::quiet_NaN(), {}, {}, {}, {}};
  // A NaN field makes a telemetry value unequal even to itself, while two all-absent values
  // compare equal.
  EXPECT_FALSE(withNaN == withNaN);
  EXPECT_FALSE(PowerTelemetry{} == (PowerTelemetry{1.0, {}, {}, {}, {}}));
  // 72.0 in the third field yields 3.0, that is 72 / 24; with that field absent there is no daily
  // figure at all.
  EXPECT_EQ((PowerTelemetry{{}, {}, 72.0, {}, {}}).fullDayWatts(), 3.0);
  EXPECT_EQ(PowerTelemetry{}.fullDayWatts(), std::nullopt);
}

TEST(PowerAssertion, IsChargedToTheProcessItWasTakenFor) {
  PowerAssertion assertion{100, std::nullopt, "PreventSystemSleep", std::nullopt, std::nullopt, std::nullopt, 255};
  EXPECT_EQ(assertion.ownerPid(), 100);
  // Setting onBehalfOfPid moves the charge from the asserting pid 100 to 812.
  assertion.onBehalfOfPid = 812;
  EXPECT_EQ(assertion.ownerPid(), 812);
}
