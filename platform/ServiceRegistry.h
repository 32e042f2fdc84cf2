#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/PropertyValue.h"

namespace platform {

// The registry of hardware services, each with named properties. The samplers
// look services up by class:
//   "AppleSmartBattery": the battery ("CurrentCapacity", "MaxCapacity",
//     "ExternalConnected", "IsCharging", "Amperage" in mA, "Voltage" in mV,
//     "AvgTimeToEmpty" in minutes, "BatteryData" with "FullChargeCapacity" and
//     "RemainingCapacity" in mAh, "PowerTelemetryData" with "SystemLoad" and
//     "SystemPowerIn" in mW);
//   "AppleDCPExpert": display controllers ("role", "DCPPowerState");
//   "IOHIDSystem": the input system ("HIDIdleTime" in ns);
//   "IOAccelerator": GPUs ("PerformanceStatistics" with "Device Utilization %").
// Nothing here throws; implementations are safe to call from several threads.
class ServiceRegistry {
 public:
  ServiceRegistry() = default;
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;
  virtual ~ServiceRegistry() = default;

  // One reading of the machine: between these calls a class asked for again
  // gets the first answer, and what several classes derive from one source
  // is read once (see OneReading). Outside a reading every call reads
  // afresh. Readings may nest.
  virtual void beginReading() {}
  virtual void endReading() {}

  // The properties of every service of a class, in registry order; none when
  // the look-up itself failed.
  virtual std::optional<std::vector<PropertyValue::Dictionary>> services(std::string_view className) = 0;
};

// This machine's registry (one shared instance).
ServiceRegistry& machineServiceRegistry();

}  // namespace platform
