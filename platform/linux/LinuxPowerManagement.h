#pragma once

#include <cstdint>

#include "platform/PowerManagement.h"
#include "platform/linux/Logind.h"

namespace platform {

// CLOCK_MONOTONIC (stops in suspend), CLOCK_BOOTTIME (runs in suspend) and
// CLOCK_REALTIME, in nanoseconds; 0 when a clock cannot be read.
uint64_t monotonicClockNs();
uint64_t bootClockNs();
uint64_t realtimeClockNs();

// Clocks and logind's sleep inhibitors as power assertions.
class LinuxPowerManagement final : public PowerManagement {
 public:
  explicit LinuxPowerManagement(Logind& logind);

  uint64_t uptimeNs() override;
  uint64_t continuousNs() override;
  uint64_t wallClockNs() override;
  AssertionsByProcess assertionsByProcess() override;

 private:
  Logind& logind_;
};

}  // namespace platform
