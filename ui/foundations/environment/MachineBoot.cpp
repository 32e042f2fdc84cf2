/*
 * Boot time is the realtime clock less the boot clock, both in nanoseconds. A zero reading, or a
 * boot clock ahead of the wall clock, gives none instead of a date before the epoch.
 */
#include "ui/foundations/environment/MachineBoot.h"

#include <chrono>
#include <cstdint>

#include "platform/linux/LinuxPowerManagement.h"

std::optional<Date> machineBoot() {
  const uint64_t wall = platform::realtimeClockNs();
  const uint64_t sinceBoot = platform::bootClockNs();
  if (wall == 0 || sinceBoot == 0 || sinceBoot > wall) {
    return std::nullopt;
  }
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(wall - sinceBoot)));
}
