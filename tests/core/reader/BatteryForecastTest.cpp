/*
 * Table tests for three BatteryForecast calculations: blending a recent and a longer draw, holding
 * a steady draw against small changes, and turning remaining energy, a draw and a fallback into
 * hours left. EXPECT_EQ on std::optional checks presence as well as the number, so a row expecting
 * nullopt fails if any value comes back.
 */
#include "core/reader/BatteryForecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace battery_forecast_test {

using std::nullopt;
using Watts = std::optional<double>;

// NaN inputs check that a value which is not a number gets the same answer as a missing one.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BatteryForecastTest, BlendNeedsTenMinutesOfRecentDraw) {
  struct Case {
    BatteryDrawHistory history;
    Watts expected;
  };
  // Below 600 recent seconds (599.9, or NaN), or with no recent watts, there is no blend. At
  // exactly 600 s with no longer history, the recent 10 W comes back alone. With both draws the
  // blend is 0.7 × 10 + 0.3 × 20 = 13 W.
  const std::vector<Case> cases{
      {{10.0, 599.9, 20.0, 3600}, nullopt},
      {{10.0, nan, 20.0, 3600}, nullopt},
      {{nullopt, 1800, 20.0, 3600}, nullopt},
      {{10.0, 600, nullopt, 0}, 10.0},
      {{10.0, 1800, 20.0, 3600}, 0.7 * 10.0 + (1 - 0.7) * 20.0},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(BatteryForecast::blendedWatts(testCase.history), testCase.expected)
        << testCase.history.recentSeconds;
  }
}

TEST(BatteryForecastTest, SteadyEstimateChangesOnlyByFifteenPercent) {
  struct Case {
    Watts previous;
    Watts latest;
    Watts expected;
  };
  // From 10 W the estimate holds unless the latest moves by 15% or more: 11.4 and 8.6 keep 10,
  // while 11.5 and 8.5 replace it. A previous value that is zero, negative, NaN or absent yields
  // to the latest, and an absent latest gives nullopt.
  const std::vector<Case> cases{
      {10.0, 11.4, 10.0}, {10.0, 11.5, 11.5}, {10.0, 8.6, 10.0}, {10.0, 8.5, 8.5},
      {0.0, 3.0, 3.0},    {-2.0, 3.0, 3.0},   {nan, 3.0, 3.0},   {nullopt, 3.0, 3.0},
      {10.0, nullopt, nullopt},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(BatteryForecast::stableWatts(testCase.previous, testCase.latest), testCase.expected)
        << testCase.previous.value_or(-1) << " -> " << testCase.latest.value_or(-1);
  }
}

TEST(BatteryForecastTest, HoursLeftFromDrawGaugeOrFallback) {
  const auto telemetry = [](Watts remaining, Watts gaugeMinutes) {
    PowerTelemetry value;
    value.remainingWattHours = remaining;
    value.gaugeMinutesToEmpty = gaugeMinutes;
    return std::optional<PowerTelemetry>(value);
  };
  struct Case {
    std::string name;
    std::optional<PowerTelemetry> telemetry;
    Watts watts;
    Watts fallback;
    Watts expected;
  };
  // 50 Wh over 10 W is 5 h, and the draw wins over the 20 W fallback. A draw under 0.5 W, or NaN,
  // yields to the 90-minute gauge, giving 1.5 h. With zero energy left only a gauge gives an
  // answer: 30 min is 0.5 h.
  const std::vector<Case> cases{
      {"no telemetry", nullopt, 10.0, 10.0, nullopt},
      {"remaining energy over the draw", telemetry(50.0, 90.0), 10.0, 20.0, 5.0},
      {"a draw below half a watt gives way to the gauge", telemetry(50.0, 90.0), 0.4, nullopt, 1.5},
      {"a draw that is not a number gives way to the gauge", telemetry(50.0, 90.0), nan, nullopt, 1.5},
      {"no draw and no gauge: the fallback", telemetry(50.0, nullopt), nullopt, 10.0, 5.0},
      {"a fallback below half a watt is no estimate", telemetry(50.0, nullopt), nullopt, 0.4, nullopt},
      {"nothing left and no gauge", telemetry(0.0, nullopt), 10.0, 10.0, nullopt},
      {"nothing left: the gauge", telemetry(0.0, 30.0), 10.0, 10.0, 0.5},
      {"no remaining energy", telemetry(nullopt, nullopt), 10.0, 10.0, nullopt},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(BatteryForecast::hoursLeft(testCase.telemetry, testCase.watts, testCase.fallback), testCase.expected)
        << testCase.name;
  }
}

}  // namespace battery_forecast_test
