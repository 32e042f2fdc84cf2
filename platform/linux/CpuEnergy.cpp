/*
 * Divides CPU energy among processes, one listing at a time. take picks the source afresh each
 * time: the powercap counters when they can be read, paired with the busy ticks of /proc/stat
 * since the previous take, and otherwise a battery-fitted rate if one was set. share then turns
 * one process's ticks into nanojoules from the Interval that take returned. take runs once per
 * listing before any share. setWattsPerBusyCore and last share mutex_ with take's choice of
 * source.
 */
#include "platform/linux/CpuEnergy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linux/ProcFiles.h"

namespace platform {

namespace {

constexpr double nanojoulesPerJoule = 1e9;

}  // namespace

CpuEnergy::CpuEnergy(const std::string& procRoot, const std::string& sysRoot, uint64_t ticksPerSecond)
    : powercap_(sysRoot),
      stat_(procRoot + "/stat", sysfiles::isKernelFileSystem(procRoot)),
      ticksPerSecond_(ticksPerSecond > 0 ? ticksPerSecond : 100) {}

std::optional<uint64_t> CpuEnergy::busyTicks() {
  const auto text = stat_.read();
  // Only the aggregate line starting "cpu " is used; rfind at position 0 is a prefix test.
  if (!text || text->rfind("cpu ", 0) != 0) {
    return std::nullopt;
  }
  // user nice system idle iowait irq softirq …
  uint64_t busy = 0;
  // Fields 1, 2, 3, 6 and 7 are user, nice, system, irq and softirq; idle (4) and iowait (5) are
  // left out.
  for (const size_t field : {1, 2, 3, 6, 7}) {
    const auto word = procfs::word(*text, field);
    const auto value = word ? procfs::parseUnsigned(*word) : std::nullopt;
    if (!value) {
      return std::nullopt;
    }
    busy += *value;
  }
  return busy;
}

CpuEnergy::Interval CpuEnergy::take() {
  Interval interval;
  if (powercap_.hasDomains()) {
    const PowercapEnergy::Reading reading = powercap_.read();
    const std::optional<uint64_t> busy = reading.readable ? busyTicks() : std::nullopt;
    if (reading.readable) {
      interval.source = ProcessEnergySource::powercap;
      interval.energyNj = reading.energyNj;
      // The first take has no earlier reading, and a counter that went backwards gives 0 busy
      // ticks. lastBusy_ is updated in every case, and cleared when the busy ticks could not be
      // read, so the next interval starts from here.
      interval.busyTicks = busy && lastBusy_ && *busy >= *lastBusy_ ? *busy - *lastBusy_ : 0;
    }
    lastBusy_ = busy;
  }
  const std::lock_guard lock(mutex_);
  // The fitted rate is used only when powercap gave nothing this time.
  if (interval.source == ProcessEnergySource::none && wattsPerBusyCore_) {
    interval.source = ProcessEnergySource::batteryFit;
    interval.wattsPerBusyCore = *wattsPerBusyCore_;
  }
  lastSource_ = interval.source;
  return interval;
}

uint64_t CpuEnergy::share(const Interval& interval, uint64_t ticks, uint64_t processTicks) const {
  switch (interval.source) {
    case ProcessEnergySource::powercap: {
      // The processes' ticks can run ahead of the machine's (each is read
      // at its own moment): never hand out more than the domains used.
      const uint64_t of = std::max(interval.busyTicks, processTicks);
      // With zero busy ticks and zero process ticks, no energy is handed out, which also avoids
      // dividing by zero.
      if (of == 0) {
        return 0;
      }
      // A 128-bit product keeps energy times ticks from overflowing: 1e12 nJ × 300 ticks / 600
      // busy ticks gives 5e11 nJ.
      const auto product = static_cast<unsigned __int128>(interval.energyNj) * ticks / of;
      return static_cast<uint64_t>(std::min<unsigned __int128>(product, std::numeric_limits<uint64_t>::max()));
    }
    case ProcessEnergySource::batteryFit: {
      // For example, 2 W × 50 ticks / 100 ticks per second × 1e9 gives 1e9 nJ. Results of 1.8e19
      // or more cap at the uint64 maximum, and smaller ones are rounded to the nearest nJ.
      const double nanojoules =
          interval.wattsPerBusyCore * static_cast<double>(ticks) / static_cast<double>(ticksPerSecond_) *
          nanojoulesPerJoule;
      // NaN fails this comparison too and gives 0.
      if (!(nanojoules > 0)) {
        return 0;
      }
      return nanojoules >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(nanojoules + 0.5);
    }
    case ProcessEnergySource::kernel:
    case ProcessEnergySource::none:
      break;
  }
  return 0;
}

void CpuEnergy::setWattsPerBusyCore(std::optional<double> watts) {
  const std::lock_guard lock(mutex_);
  // Non-finite, zero or negative rates clear the setting, so take falls back to none when powercap
  // is absent.
  if (watts && std::isfinite(*watts) && *watts > 0) {
    wattsPerBusyCore_ = watts;
  } else {
    wattsPerBusyCore_.reset();
  }
}

ProcessEnergy CpuEnergy::last() const {
  const std::lock_guard lock(mutex_);
  ProcessEnergy energy;
  energy.source = lastSource_;
  // Only the details of the source the last listing used are reported.
  if (lastSource_ == ProcessEnergySource::powercap) {
    energy.domains = powercap_.domainNames();
  } else if (lastSource_ == ProcessEnergySource::batteryFit) {
    energy.wattsPerBusyCore = wattsPerBusyCore_;
  }
  return energy;
}

}  // namespace platform
