/*
 * Reads three POSIX clocks as nanosecond counts and builds the machine's single power-management
 * and service-registry objects. Both objects share one Logind, made on first use.
 */
#include "platform/linux/LinuxPowerManagement.h"

#include <time.h>

#include "platform/linux/LinuxServiceRegistry.h"

namespace platform {

namespace {
// Folds seconds and nanoseconds into one count, e.g. 2 s and 500 ns give 2'000'000'500. A failed
// read or a negative field gives 0.
uint64_t clockNs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0 || now.tv_sec < 0 || now.tv_nsec < 0) {
    return 0;
  }
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

Logind& machineLogind() {
  static Logind logind;
  return logind;
}
}  // namespace

uint64_t monotonicClockNs() { return clockNs(CLOCK_MONOTONIC); }
uint64_t bootClockNs() { return clockNs(CLOCK_BOOTTIME); }
uint64_t realtimeClockNs() { return clockNs(CLOCK_REALTIME); }

LinuxPowerManagement::LinuxPowerManagement(Logind& logind) : logind_(logind) {}

uint64_t LinuxPowerManagement::uptimeNs() { return monotonicClockNs(); }
uint64_t LinuxPowerManagement::continuousNs() { return bootClockNs(); }
uint64_t LinuxPowerManagement::wallClockNs() { return realtimeClockNs(); }

AssertionsByProcess LinuxPowerManagement::assertionsByProcess() {
  // Logind gets the current wall-clock time as fractional seconds since the epoch.
  return logind_.assertionsByProcess(static_cast<double>(realtimeClockNs()) / 1'000'000'000.0);
}

PowerManagement& machinePowerManagement() {
  static LinuxPowerManagement power(machineLogind());
  return power;
}

ServiceRegistry& machineServiceRegistry() {
  // The monotonic clock is passed in as the "now" from which the input idle time is reckoned.
  static LinuxServiceRegistry registry("/sys", &machineLogind(), monotonicClockNs);
  return registry;
}

}  // namespace platform
