/*
 * Reads one system-wide snapshot from host statistics and the service registry: CPU ticks, active
 * processor count, the first battery service, memory and swap use, and thermal state. read holds a
 * OneReading on the host for the whole pass. cpuPercent turns the tick counters of two snapshots
 * into a busy percentage scaled by processor count, and SystemMath::usage pairs that with the
 * later snapshot's other values. The page size is resolved once per sampler and then reused.
 */
#include "core/sampling/SystemSampler.h"

#include <unistd.h>

#include <algorithm>

#include "base/Numeric.h"
#include "platform/OneReading.h"
#include "platform/ServiceProperties.h"

namespace Keys = platform::ServiceProperties;

using platform::PropertyValue;

// The default form reads the machine's own host statistics and service registry.
SystemSampler::SystemSampler()
    : SystemSampler(platform::machineHostStatistics(), platform::machineServiceRegistry()) {}

SystemSampler::SystemSampler(platform::HostStatistics& host, platform::ServiceRegistry& registry)
    : host_(host), registry_(registry) {}

SystemSnapshot SystemSampler::read() {
  const platform::OneReading<platform::HostStatistics> reading(host_);
  SystemSnapshot snapshot;
  if (const auto load = host_.cpuLoad()) {
    using platform::HostStatistics;
    snapshot.cpuTicks = CPUTicks{(*load)[HostStatistics::cpuStateUser], (*load)[HostStatistics::cpuStateSystem],
                                 (*load)[HostStatistics::cpuStateIdle], (*load)[HostStatistics::cpuStateNice]};
  } else {
    // A failed read marks the ticks unread, which makes cpuPercent return 0 for any pair that
    // includes this snapshot.
    snapshot.cpuTicks = CPUTicks::unreadTicks();
  }
  snapshot.cpuCount = host_.activeProcessorCount();
  // Only the first battery service is read; no service, or a failed lookup, leaves battery absent.
  if (const auto services = registry_.services(Keys::batteryClass); services && !services->empty()) {
    snapshot.battery = battery(services->front());
  }
  snapshot.memory = memory();
  snapshot.thermalState = host_.thermalState();
  return snapshot;
}

namespace {

// A Boolean property given as a Boolean or as a number (non-zero is true).
std::optional<bool> flag(const PropertyValue* value) {
  if (!value) {
    return std::nullopt;
  }
  if (const auto boolean = value->boolean()) {
    return boolean;
  }
  if (const auto number = value->integer()) {
    return *number != 0;
  }
  return std::nullopt;
}

std::optional<int64_t> integer(const PropertyValue* value) {
  return value ? value->integer() : std::nullopt;
}

}  // namespace

std::optional<BatteryState> SystemSampler::battery(const PropertyValue::Dictionary& properties) {
  const auto current = integer(findProperty(properties, Keys::currentCapacity));
  // Without a current capacity there is no battery state at all.
  if (!current) {
    return std::nullopt;
  }
  const auto maximum = integer(findProperty(properties, Keys::maxCapacity));
  double percent = 0;
  // With no maximum, current is taken as a percent already, so 73 gives 73. A maximum below 1
  // leaves the percent at 0.
  if (!maximum) {
    percent = static_cast<double>(*current) * 100.0 / 100.0;
  } else if (*maximum >= 1) {
    percent = static_cast<double>(*current) * 100.0 / static_cast<double>(*maximum);
  }
  // Written so that NaN, impossible here, would also end as 0.
  percent = percent > 0 ? std::min(percent, 100.0) : 0.0;

  BatteryState state;
  state.percent = percent;
  const auto external = flag(findProperty(properties, Keys::externalConnected));
  // Only an explicit not-connected flag means on battery; a missing flag counts as not on battery.
  state.onBattery = external.has_value() && !*external;
  state.isCharging = flag(findProperty(properties, Keys::isCharging)).value_or(false);

  // A missing amperage counts as 0, which gives 0 W whenever the voltage is known.
  const int64_t amperage = integer(findProperty(properties, Keys::amperage)).value_or(0);
  if (const auto voltage = integer(findProperty(properties, Keys::voltage))) {
    int64_t microwatts = 0;
    // The sign is flipped, so a negative amperage gives positive watts: -1500 × 12000 =
    // -18,000,000 gives 18 W. On overflow dischargeWatts keeps its default.
    if (!__builtin_mul_overflow(amperage, *voltage, &microwatts)) {
      state.dischargeWatts = -static_cast<double>(microwatts) / 1'000'000.0;
    }
  }
  return state;
}

uint64_t SystemSampler::pageSize() {
  // call_once runs the lookup a single time even with concurrent callers; later calls return the
  // stored value.
  std::call_once(pageSizeOnce_, [this] {
    const auto reported = host_.pageSize();
    if (reported && *reported > 0) {
      pageSize_ = *reported;
    } else {
      const long fallback = ::sysconf(_SC_PAGESIZE);
      // A missing or zero host page size falls back to sysconf, and to 4096 if sysconf fails too.
      pageSize_ = fallback > 0 ? static_cast<uint64_t>(fallback) : 4096;
    }
  });
  return pageSize_;
}

MemoryState SystemSampler::memory() {
  MemoryState state;
  if (const auto statistics = host_.vmStatistics()) {
    const uint64_t page = pageSize();
    // App pages are internal pages less purgeable ones, then wired and compressed pages are added.
    // For example, 1000 internal, 200 purgeable, 300 wired and 100 compressed give 1200 used
    // pages.
    const uint64_t appPages = Numeric::counterDelta(statistics->purgeableCount, statistics->internalPageCount);
    const uint64_t usedPages = Numeric::saturatingAdd(
        Numeric::saturatingAdd(appPages, statistics->wireCount), statistics->compressorPageCount);
    // The saturating multiply pins huge counts at the maximum instead of wrapping.
    state.usedBytes = Numeric::saturatingMultiply(usedPages, page);
    state.compressedBytes = Numeric::saturatingMultiply(statistics->compressorPageCount, page);
  }
  state.swapUsedBytes = host_.swapUsedBytes().value_or(0);
  state.swapTotalBytes = host_.swapTotalBytes();
  // An unreadable pressure level becomes 1.
  state.pressureLevel = host_.memoryPressureLevel().value_or(1);
  return state;
}

double SystemSampler::cpuPercent(const SystemSnapshot& earlier, const SystemSnapshot& later) {
  // If either snapshot is unread the result is 0, instead of a delta against placeholder ticks.
  if (earlier.cpuTicks.unread || later.cpuTicks.unread) {
    return 0;
  }
  // Unsigned 32-bit differences: a counter that wrapped still gives its advance.
  const auto delta = [](uint32_t before, uint32_t after) { return static_cast<uint64_t>(uint32_t(after - before)); };
  const uint64_t busy = delta(earlier.cpuTicks.user, later.cpuTicks.user) +
                        delta(earlier.cpuTicks.system, later.cpuTicks.system) +
                        delta(earlier.cpuTicks.nice, later.cpuTicks.nice);
  const uint64_t total = busy + delta(earlier.cpuTicks.idle, later.cpuTicks.idle);
  if (total == 0) {
    return 0;
  }
  // Scaled by the later snapshot's cpuCount, so busy 300 of 400 ticks on 4 cores gives 300, and a
  // fully busy 8-core machine reads 800.
  return static_cast<double>(busy) / static_cast<double>(total) * static_cast<double>(later.cpuCount) * 100.0;
}

SystemUsage SystemMath::usage(const SystemSnapshot& earlier, const SystemSnapshot& later) {
  // Battery, memory and thermal state come from the later snapshot only; the earlier one feeds
  // just the CPU percent.
  return SystemUsage{SystemSampler::cpuPercent(earlier, later), later.battery, later.memory, later.thermalState};
}
