#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/sampling/PowerTelemetry.h"

// The short battery text beside the menu-bar icon ("≈3h") while a fast drain
// goes on.
namespace ShortStatus {

// The user default (a Bool, on when missing) that switches the text on.
inline constexpr const char* defaultsKey = "showsShortStatus";

// The time left on battery, only while the first ongoing fast-drain finding
// among `rows` lasts and the machine runs on battery: adapter input below
// 1 W, or, where the gauge reports no adapter input, a system draw present
// (the battery layer reports it only while the battery discharges). `watts`
// is the forecast draw; the telemetry's system draw is the fallback.
std::optional<std::string> text(const std::vector<Finding>& rows, const std::optional<PowerTelemetry>& telemetry,
                                std::optional<double> watts);

// "≈9h+" from 9.5 hours on; "≈<whole hours>h" from 0.95 hours; below that
// "≈<minutes>m" in steps of 5, at least 5.
std::string hours(double hours);

}  // namespace ShortStatus
