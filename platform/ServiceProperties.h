#pragma once

#include <string_view>

namespace platform {

// The service classes of the ServiceRegistry and the property names of their
// dictionaries (see ServiceRegistry): the registry's implementation writes
// them and the samplers read them, both through these names.
namespace ServiceProperties {

// The battery, with its charge in mAh, current in mA, voltage in mV and the
// gauge's minutes to empty.
inline constexpr std::string_view batteryClass = "AppleSmartBattery";
inline constexpr std::string_view currentCapacity = "CurrentCapacity";
inline constexpr std::string_view maxCapacity = "MaxCapacity";
inline constexpr std::string_view externalConnected = "ExternalConnected";
inline constexpr std::string_view isCharging = "IsCharging";
inline constexpr std::string_view amperage = "Amperage";
inline constexpr std::string_view voltage = "Voltage";
inline constexpr std::string_view avgTimeToEmpty = "AvgTimeToEmpty";
// A dictionary with the full and remaining charge (mAh).
inline constexpr std::string_view batteryData = "BatteryData";
inline constexpr std::string_view fullChargeCapacity = "FullChargeCapacity";
inline constexpr std::string_view remainingCapacity = "RemainingCapacity";
// A dictionary with the machine's draw and the adapter's input (mW).
inline constexpr std::string_view powerTelemetryData = "PowerTelemetryData";
inline constexpr std::string_view systemLoad = "SystemLoad";
inline constexpr std::string_view systemPowerIn = "SystemPowerIn";

// Display controllers: a role ("DCP" built in, "DCPEXT…" external) and a
// power state (non-zero: on).
inline constexpr std::string_view displayClass = "AppleDCPExpert";
inline constexpr std::string_view role = "role";
inline constexpr std::string_view dcpPowerState = "DCPPowerState";

// The input system: the time since the last input (ns).
inline constexpr std::string_view inputClass = "IOHIDSystem";
inline constexpr std::string_view hidIdleTime = "HIDIdleTime";

// GPUs: a dictionary of statistics with the busy share (0 to 100).
inline constexpr std::string_view acceleratorClass = "IOAccelerator";
inline constexpr std::string_view performanceStatistics = "PerformanceStatistics";
inline constexpr std::string_view deviceUtilization = "Device Utilization %";

}  // namespace ServiceProperties

}  // namespace platform
