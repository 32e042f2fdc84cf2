#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/sampling/SystemSnapshot.h"
#include "core/sampling/SystemUsage.h"
#include "platform/HostStatistics.h"
#include "platform/PropertyValue.h"
#include "platform/ServiceRegistry.h"

// Takes the whole-system part of a reading: CPU ticks and core count, battery,
// memory and swap, memory pressure and thermal state. Never fails: each part
// that cannot be read has its neutral value (unread ticks, absent battery,
// zero memory and swap, pressure level 1).
class SystemSampler {
 public:
  SystemSampler();
  SystemSampler(platform::HostStatistics& host, platform::ServiceRegistry& registry);
  SystemSampler(const SystemSampler&) = delete;
  SystemSampler& operator=(const SystemSampler&) = delete;

  SystemSnapshot read();

  // Whole-system CPU use between two snapshots, 100 per fully busy core of the
  // later snapshot. 0 when either end's ticks were not read.
  static double cpuPercent(const SystemSnapshot& earlier, const SystemSnapshot& later);

  // The battery from the battery service's properties; none without
  // "CurrentCapacity".
  static std::optional<BatteryState> battery(const platform::PropertyValue::Dictionary& properties);

 private:
  uint64_t pageSize();
  MemoryState memory();

  platform::HostStatistics& host_;
  platform::ServiceRegistry& registry_;
  std::once_flag pageSizeOnce_;
  uint64_t pageSize_ = 0;
};

// Arithmetic on two system snapshots.
namespace SystemMath {
// The CPU percent of the interval and the later snapshot's battery, memory and
// thermal state.
SystemUsage usage(const SystemSnapshot& earlier, const SystemSnapshot& later);
}  // namespace SystemMath
