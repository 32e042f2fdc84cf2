/*
 * Checks RateFormat, which writes a power draw in watts, or as percent of the battery per hour
 * when it has a full-charge capacity in watt-hours. It takes that capacity only while on battery
 * and only when the capacity is usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/foundations/text/RateFormat.h"

namespace rate_format_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RateFormatTest, ValueTextInWattsOrPercentPerHour) {
  struct Case {
    std::optional<double> capacity;
    double watts;
    std::string text;
  };
  // With 50 Wh, 2 W is 2/50 of the battery each hour, so 4.0%/h, and 0.5 W is 1.0%/h. A draw above
  // zero but under 0.1 shows as <0.1, and zero, negative and NaN draws all show 0. 0.05 W rounds
  // up to 0.1 W and 2.46 W to 2.5 W.
  const std::vector<Case> cases{
      {std::nullopt, 0.04, "<0.1 W"},   {std::nullopt, 0, "0 W"},         {std::nullopt, -1, "0 W"},
      {std::nullopt, 2.46, "2.5 W"},    {std::nullopt, 0.05, "0.1 W"},    {std::nullopt, 123.44, "123.4 W"},
      {std::nullopt, nan, "0 W"},       {50.0, 0.02, "<0.1%/h"},          {50.0, 2, "4.0%/h"},
      {50.0, 0, "0%/h"},                {50.0, -3, "0%/h"},               {50.0, 0.5, "1.0%/h"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RateFormat(c.capacity).valueText(c.watts), c.text) << c.watts;
  }
}

TEST(RateFormatTest, SpokenTextUsesWattsTextOrPercentSentence) {
  // Spoken percent keeps one decimal even at zero, and a negative or NaN draw is spoken as 0.0.
  EXPECT_EQ(RateFormat(50.0).spokenText(2), "4.0 percent of the battery per hour");
  EXPECT_EQ(RateFormat(50.0).spokenText(-2), "0.0 percent of the battery per hour");
  EXPECT_EQ(RateFormat(50.0).spokenText(nan), "0.0 percent of the battery per hour");
  // Spoken watts show 2 as 2.0 but keep both decimals of 0.46.
  EXPECT_EQ(RateFormat::watts().spokenText(2), "2.0 W");
  EXPECT_EQ(RateFormat::watts().spokenText(0.46), "0.46 W");
}

TEST(RateFormatTest, CapacityOnlyOnBatteryWithAFullChargeAboveZero) {
  const BatteryState onBattery{80, true, false, 5};
  const BatteryState pluggedIn{80, false, true, -20};
  const auto telemetry = [](std::optional<double> fullCharge) {
    PowerTelemetry value;
    value.fullChargeWattHours = fullCharge;
    return value;
  };
  struct Case {
    const char* name;
    std::optional<BatteryState> battery;
    std::optional<PowerTelemetry> telemetry;
    std::optional<double> capacity;
  };
  // Only a finite full charge above zero, on a battery that is on battery power, is kept. Every
  // other row leaves the format in watts.
  const std::vector<Case> cases{
      {"on battery, 50 Wh", onBattery, telemetry(50), 50.0},
      {"on battery, 0 Wh", onBattery, telemetry(0), std::nullopt},
      {"on battery, negative", onBattery, telemetry(-5), std::nullopt},
      {"on battery, not a number", onBattery, telemetry(nan), std::nullopt},
      {"on battery, no capacity", onBattery, telemetry(std::nullopt), std::nullopt},
      {"on battery, no telemetry", onBattery, std::nullopt, std::nullopt},
      {"plugged in, 50 Wh", pluggedIn, telemetry(50), std::nullopt},
      {"no battery, 50 Wh", std::nullopt, telemetry(50), std::nullopt},
  };
  for (const Case& c : cases) {
    const RateFormat format(c.battery, c.telemetry);
    EXPECT_EQ(format.fullChargeWattHours, c.capacity) << c.name;
    EXPECT_EQ(format.usesPercent(), c.capacity.has_value()) << c.name;
  }
  // A rejected capacity gives the same value as watts(). Formats with the same capacity compare
  // equal whichever constructor built them.
  EXPECT_EQ(RateFormat(onBattery, telemetry(0)), RateFormat::watts());
  EXPECT_NE(RateFormat(50.0), RateFormat(60.0));
  EXPECT_EQ(RateFormat(50.0), RateFormat(onBattery, telemetry(50)));
}

}  // namespace rate_format_test
