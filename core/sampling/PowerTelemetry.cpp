/*
 * Turns the first battery service's properties into PowerTelemetry. read() copies only the four
 * properties that decode uses into a small dictionary and passes it on, so decode can also be fed
 * prepared properties directly. decode needs at least one of the two nested dictionaries. It fills
 * each field independently, and a value outside its accepted range leaves only that field absent.
 * The energy fields also need a positive pack voltage, from which a nominal voltage is derived.
 */
#include "core/sampling/PowerTelemetry.h"

#include <algorithm>
#include <cmath>

#include "platform/ServiceProperties.h"

namespace Keys = platform::ServiceProperties;

using platform::PropertyValue;

std::optional<PowerTelemetry> PowerTelemetry::read(platform::ServiceRegistry& registry) {
  const auto services = registry.services(Keys::batteryClass);
  if (!services || services->empty()) {
    return std::nullopt;
  }
  PropertyValue::Dictionary properties;
  // A property that the service lacks is simply not copied, and decode treats it as missing.
  for (std::string_view name : {Keys::powerTelemetryData, Keys::batteryData, Keys::voltage, Keys::avgTimeToEmpty}) {
    if (const auto* value = findProperty(services->front(), name)) {
      properties.emplace_back(name, *value);
    }
  }
  return decode(properties);
}

namespace {

// A number read as a signed 64-bit integer; missing when negative.
std::optional<int64_t> count(const PropertyValue* value) {
  if (!value) {
    return std::nullopt;
  }
  const auto number = value->integer();
  if (!number || *number < 0) {
    return std::nullopt;
  }
  return number;
}

// A count within [low, high], divided by `scale`.
std::optional<double> scaledCount(const PropertyValue* value, int64_t low, int64_t high, double scale) {
  const auto number = count(value);
  if (!number || *number < low || *number > high) {
    return std::nullopt;
  }
  return static_cast<double>(*number) / scale;
}

const PropertyValue* member(const PropertyValue::Dictionary* dictionary, std::string_view name) {
  return dictionary ? findProperty(*dictionary, name) : nullptr;
}

const PropertyValue::Dictionary* dictionaryProperty(const PropertyValue::Dictionary& properties,
                                                    std::string_view name) {
  const auto* value = findProperty(properties, name);
  return value ? value->dictionary() : nullptr;
}

}  // namespace

std::optional<PowerTelemetry> PowerTelemetry::decode(const PropertyValue::Dictionary& properties) {
  const auto* telemetry = dictionaryProperty(properties, Keys::powerTelemetryData);
  const auto* batteryData = dictionaryProperty(properties, Keys::batteryData);
  if (!telemetry && !batteryData) {
    return std::nullopt;
  }
  PowerTelemetry result;
  // Milliwatts to watts: 12'345 gives 12.345 W. System load must be at least 1, while adapter
  // input may be 0.
  result.systemWatts = scaledCount(member(telemetry, Keys::systemLoad), 1, 999'999, 1'000.0);
  result.adapterWatts = scaledCount(member(telemetry, Keys::systemPowerIn), 0, 999'999, 1'000.0);

  const auto millivolts = count(findProperty(properties, Keys::voltage));
  if (millivolts && *millivolts >= 1) {
    // Example: 12'600 mV is 12.6 V, and 12.6 / 4.45 ≈ 2.83 rounds up to 3 cells, so nominalVolts
    // is 3 × 3.85 = 11.55. Any voltage from 1 to 4'450 mV gives 1 cell.
    const double cells = std::max(1.0, std::ceil(static_cast<double>(*millivolts) / 1'000.0 / 4.45));
    const double nominalVolts = cells * 3.85;
    // The capacity is scaled by 1/1000 before it is multiplied by volts: 5'000 gives 5.0, which is
    // 57.75 Wh at 11.55 V. Full capacity must be at least 1, while remaining capacity may be 0.
    if (const auto full = scaledCount(member(batteryData, Keys::fullChargeCapacity), 1, 99'999, 1'000.0)) {
      result.fullChargeWattHours = nominalVolts * *full;
    }
    if (const auto remaining = scaledCount(member(batteryData, Keys::remainingCapacity), 0, 99'999, 1'000.0)) {
      result.remainingWattHours = nominalVolts * *remaining;
    }
  }
  // Taken as minutes without scaling; 0 and values of 65'535 or more are rejected.
  result.gaugeMinutesToEmpty = scaledCount(findProperty(properties, Keys::avgTimeToEmpty), 1, 65'534, 1.0);
  return result;
}
