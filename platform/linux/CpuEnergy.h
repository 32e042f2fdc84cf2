#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ProcessTable.h"
#include "platform/linux/PowercapEnergy.h"
#include "platform/linux/SysFiles.h"

namespace platform {

// The CPU energy that one listing of processes shares among them, from the
// best source the machine has, chosen afresh at each listing: the powercap
// counters when any can be read, else a rate fitted to the battery's draw
// when one was handed in, else none.
//
// With the counters, a process gets the domains' energy in proportion to
// the CPU time it ran of all the CPU time the machine was busy in the
// interval (user, nice, system, irq and softirq of /proc/stat's cpu line):
// what the kernel did outside processes, and processes that were not read,
// keep theirs (the system's). With the fitted rate, a process gets the rate
// times its CPU time. Nothing here throws.
class CpuEnergy {
 public:
  // What one listing shares.
  struct Interval {
    ProcessEnergySource source = ProcessEnergySource::none;
    // powercap: the domains' energy since the last listing, and the CPU's
    // busy ticks in that time.
    uint64_t energyNj = 0;
    uint64_t busyTicks = 0;
    // batteryFit: the rate.
    double wattsPerBusyCore = 0;
  };

  CpuEnergy(const std::string& procRoot, const std::string& sysRoot, uint64_t ticksPerSecond);

  // Reads the sources for a listing.
  Interval take();
  // The energy of a process that ran `ticks` in an interval in which the
  // processes read ran `processTicks` in all (at least `ticks`).
  uint64_t share(const Interval& interval, uint64_t ticks, uint64_t processTicks) const;

  void setWattsPerBusyCore(std::optional<double> watts);
  // How the last listing's energy was measured.
  ProcessEnergy last() const;

 private:
  std::optional<uint64_t> busyTicks();

  PowercapEnergy powercap_;
  sysfiles::KeptFile stat_;
  uint64_t ticksPerSecond_ = 100;
  std::optional<uint64_t> lastBusy_;
  mutable std::mutex mutex_;
  std::optional<double> wattsPerBusyCore_;
  ProcessEnergySource lastSource_ = ProcessEnergySource::none;
};

}  // namespace platform
