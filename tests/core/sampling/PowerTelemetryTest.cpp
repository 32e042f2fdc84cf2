/*
 * Checks how battery gauge properties from the registry are decoded into watts, watt-hours and
 * minutes to empty, and what is left absent when a figure is zero, out of range, of the wrong kind
 * or missing. It also checks that only the first battery service is read, that the battery-life
 * estimate rejects small or missing inputs, and that GPU utilization takes the busiest accelerator
 * reporting a percentage within 0 to 100.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/sampling/BatteryEstimate.h"
#include "core/sampling/GPUUtilization.h"
#include "core/sampling/PowerTelemetry.h"
#include "tests/core/sampling/FakePlatform.h"

using platform::PropertyValue;

namespace power_telemetry_test {

// Fails at once when only one side is present, then compares values within 1e-9 so that products
// such as 11.55 * 6.0 match.
void expectNear(std::optional<double> actual, std::optional<double> expected, const char* name) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << name;
  if (expected) {
    EXPECT_NEAR(*actual, *expected, 1e-9) << name;
  }
}

// Wraps gauge figures under PowerTelemetryData, one of the two dictionaries that decode() accepts.
PropertyValue::Dictionary telemetry(PropertyValue::Dictionary data) { return {{"PowerTelemetryData", data}}; }


// SystemLoad is divided by 1000, so 7250 gives 7.25 W, and zero, negative or oversized loads are
// dropped, while an adapter input of 0 is kept as 0 W. Expected watt-hours equal capacity/1000 ×
// 3.85 per cell, with 12'600 counted as three cells (6000 → 6.0 × 11.55) and 3'800 as one.
// Capacity needs Voltage, and AvgTimeToEmpty of 0 or 65'535 is dropped.
TEST(PowerTelemetryDecode, TurnsGaugeFiguresIntoWattsAndWattHours) {
  const struct {
    const char* name;
    PropertyValue::Dictionary properties;
    std::optional<double> systemWatts, adapterWatts, fullWh, remainingWh, minutes;
  } cases[] = {
      {"system load", telemetry({{"SystemLoad", 7250}}), 7.25, {}, {}, {}, {}},
      {"system load 0", telemetry({{"SystemLoad", 0}}), {}, {}, {}, {}, {}},
      {"system load too large", telemetry({{"SystemLoad", 1'000'000}}), {}, {}, {}, {}, {}},
      {"negative system load", telemetry({{"SystemLoad", -7250}}), {}, {}, {}, {}, {}},
      {"system load of another kind", telemetry({{"SystemLoad", "7250"}}), {}, {}, {}, {}, {}},
      {"adapter input 0", telemetry({{"SystemPowerIn", 0}}), {}, 0.0, {}, {}, {}},
      {"three cells",
       {{"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 6000}, {"RemainingCapacity", 0}}},
        {"Voltage", 12'600}},
       {}, {}, 11.55 * 6.0, 0.0, {}},
      {"one cell", {{"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 1000}}}, {"Voltage", 3'800}},
       {}, {}, 3.85, {}, {}},
      {"full capacity 0",
       {{"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 0}}}, {"Voltage", 12'600}},
       {}, {}, {}, {}, {}},
      {"full capacity too large",
       {{"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 100'000}}}, {"Voltage", 12'600}},
       {}, {}, {}, {}, {}},
      {"voltage missing",
       {{"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 6000}, {"RemainingCapacity", 10}}},
        {"PowerTelemetryData", PropertyValue::Dictionary{{"SystemLoad", 1000}}},
        {"AvgTimeToEmpty", 90}},
       1.0, {}, {}, {}, 90.0},
      {"time to empty unknown", {{"BatteryData", PropertyValue::Dictionary{}}, {"AvgTimeToEmpty", 65'535}},
       {}, {}, {}, {}, {}},
      {"time to empty 1", {{"BatteryData", PropertyValue::Dictionary{}}, {"AvgTimeToEmpty", 1}}, {}, {}, {}, {}, 1.0},
      {"time to empty 0", {{"BatteryData", PropertyValue::Dictionary{}}, {"AvgTimeToEmpty", 0}}, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto decoded = PowerTelemetry::decode(c.properties);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    expectNear(decoded->systemWatts, c.systemWatts, c.name);
    expectNear(decoded->adapterWatts, c.adapterWatts, c.name);
    expectNear(decoded->fullChargeWattHours, c.fullWh, c.name);
    expectNear(decoded->remainingWattHours, c.remainingWh, c.name);
    expectNear(decoded->gaugeMinutesToEmpty, c.minutes, c.name);
  }
}

// Without a dictionary under BatteryData or PowerTelemetryData the result is absent, but an empty
// BatteryData is enough to give an all-absent PowerTelemetry.
TEST(PowerTelemetryDecode, NeedsOneOfTheTelemetryDictionaries) {
  EXPECT_EQ(PowerTelemetry::decode({{"Voltage", 12'600}, {"AvgTimeToEmpty", 30}}), std::nullopt);
  EXPECT_EQ(PowerTelemetry::decode({{"BatteryData", 5}, {"PowerTelemetryData", "x"}}), std::nullopt);
  EXPECT_EQ(PowerTelemetry::decode({{"BatteryData", PropertyValue::Dictionary{}}}), PowerTelemetry{});
}

// A missing class and a failed look-up both give absent, and the second service's SystemLoad of 1
// must not replace the first's 9.0 W.
TEST(PowerTelemetryRead, ReadsTheFirstBatteryServiceOnly) {
  fakes::Registry registry;
  EXPECT_EQ(PowerTelemetry::read(registry), std::nullopt);
  registry.classes["AppleSmartBattery"] = std::nullopt;
  EXPECT_EQ(PowerTelemetry::read(registry), std::nullopt);

  registry.classes["AppleSmartBattery"] = std::vector<PropertyValue::Dictionary>{
      {{"CurrentCapacity", 50},
       {"PowerTelemetryData", PropertyValue::Dictionary{{"SystemLoad", 9000}, {"SystemPowerIn", 30'000}}},
       {"Voltage", 12'600},
       {"BatteryData", PropertyValue::Dictionary{{"FullChargeCapacity", 6000}, {"RemainingCapacity", 3000}}}},
      {{"PowerTelemetryData", PropertyValue::Dictionary{{"SystemLoad", 1}}}}};
  const auto read = PowerTelemetry::read(registry);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->systemWatts, 9.0);
  EXPECT_EQ(read->adapterWatts, 30.0);
  EXPECT_NEAR(*read->remainingWattHours, 11.55 * 3.0, 1e-9);
  // The first service has no AvgTimeToEmpty, so the gauge estimate stays absent.
  EXPECT_EQ(read->gaugeMinutesToEmpty, std::nullopt);
}

// Hours are energy divided by draw, so 40 Wh at 8 W gives 5. A draw below 0.5 W, zero energy, a
// NaN or a missing input gives absent.
TEST(BatteryEstimate, DividesEnergyLeftByADrawOfAtLeastHalfAWatt) {
  EXPECT_EQ(BatteryEstimate::hours(40.0, 8.0), 5.0);
  EXPECT_EQ(BatteryEstimate::hours(40.0, 0.4), std::nullopt);
  EXPECT_EQ(BatteryEstimate::hours(0.0, 8.0), std::nullopt);
  EXPECT_EQ(BatteryEstimate::hours(std::nullopt, 8.0), std::nullopt);
  EXPECT_EQ(BatteryEstimate::hours(40.0, std::nullopt), std::nullopt);
  EXPECT_EQ(BatteryEstimate::hours(std::numeric_limits<double>::quiet_NaN(), 8.0), std::nullopt);
}

// Integer and real percentages are both accepted, values outside 0 to 100 and NaN are skipped, and
// both bounds are kept. The largest remaining value wins.
TEST(GPUUtilization, ReportsTheBusiestAcceleratorWithinRange) {
  const auto accelerator = [](PropertyValue percent) {
    return PropertyValue::Dictionary{{"PerformanceStatistics", PropertyValue::Dictionary{{"Device Utilization %", percent}}}};
  };
  const struct {
    const char* name;
    std::optional<std::vector<PropertyValue::Dictionary>> services;
    std::optional<double> expected;
  } cases[] = {
      {"two accelerators", std::vector{accelerator(12.5), accelerator(80)}, 80.0},
      {"out of range only", std::vector{accelerator(101), accelerator(-1)}, std::nullopt},
      {"NaN dropped", std::vector{accelerator(std::numeric_limits<double>::quiet_NaN()), accelerator(3)}, 3.0},
      {"bounds kept", std::vector{accelerator(0), accelerator(100.0)}, 100.0},
      {"no statistics", std::vector<PropertyValue::Dictionary>{{{"Other", 1}}}, std::nullopt},
      {"statistics not a dictionary", std::vector<PropertyValue::Dictionary>{{{"PerformanceStatistics", 50}}},
       std::nullopt},
      {"no accelerator", std::vector<PropertyValue::Dictionary>{}, std::nullopt},
      {"look-up failed", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    fakes::Registry registry;
    registry.classes["IOAccelerator"] = c.services;
    EXPECT_EQ(GPUUtilization::read(registry), c.expected) << c.name;
  }
}

}  // namespace power_telemetry_test
