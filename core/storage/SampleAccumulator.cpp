/*
 * Folds sample rows into one span's running totals: `add` takes one row at a time and `merge`
 * appends a later accumulator's totals. Most figures are sums weighted by each row's interval,
 * kept beside the seconds they cover, so an average is the weighted sum divided by its seconds.
 * Counts saturate instead of overflowing, and maxima and optional sums stay empty until some row
 * supplies a value. First and last timestamps and battery readings follow the order rows arrive,
 * so callers must pass them in time order.
 */
#include "core/storage/SampleAccumulator.h"

#include <algorithm>

#include "base/Numeric.h"

namespace {

// Seconds of the interval during which the user had been idle for more than
// five minutes, at most the whole interval.
constexpr double unattendedAfterSeconds = 300;

// Keeps the larger of the two; an empty maximum takes the value as it is.
template <typename T>
void raise(std::optional<T>& maximum, T value) {
  maximum = maximum ? std::max(*maximum, value) : value;
}

// Like `raise`, but an empty value leaves the maximum untouched, so it stays empty if neither side
// ever had one.
template <typename T>
void raiseWithPresent(std::optional<T>& maximum, const std::optional<T>& value) {
  if (value) {
    raise(maximum, *value);
  }
}

}  // namespace

std::optional<double> sumOfPresent(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a) {
    return b;
  }
  if (!b) {
    return a;
  }
  return *a + *b;
}

void SampleAccumulator::add(const SampleRow& row) {
  const double interval = row.intervalSeconds;
  const bool onBattery = row.onBattery.value_or(false);

  // A zero reading counts as no reading, so it adds no seconds to the memory average, though
  // `raise` below still sees it.
  if (row.memUsedBytes != 0) {
    memUsedByteSeconds += interval * static_cast<double>(row.memUsedBytes);
    memUsedSeconds += interval;
  }
  if (row.gpuUtilizationPercent) {
    gpuUtilizationPercentSeconds += *row.gpuUtilizationPercent * interval;
    gpuUtilizationSeconds += interval;
  }
  count = Numeric::saturatingAdd(count, int64_t{1});

  if (row.quietSystem) {
    samplesWithSystemGroups = Numeric::saturatingAdd(samplesWithSystemGroups, int64_t{1});
    quietSystemCpuSeconds += row.quietSystem->cpuSeconds;
    quietSystemEnergyJoules += row.quietSystem->energyJoules;
  }
  if (row.systemPowerWatts) {
    const double joules = *row.systemPowerWatts * interval;
    systemEnergyJoules += joules;
    systemPowerSeconds += interval;
    if (onBattery) {
      systemEnergyOnBatteryJoules += joules;
      systemPowerOnBatterySeconds += interval;
    }
  }

  // Power and display figures are only counted for rows that report sleep time, so
  // `samplesWithDisplay` never exceeds `samplesWithPower`.
  if (row.asleepSeconds) {
    asleepSeconds += *row.asleepSeconds;
    awakeSecondsWithPower += interval;
    samplesWithPower = Numeric::saturatingAdd(samplesWithPower, int64_t{1});
    if (row.displayOn) {
      samplesWithDisplay = Numeric::saturatingAdd(samplesWithDisplay, int64_t{1});
      if (!*row.displayOn) {
        awakeDisplayOffSeconds += interval;
      } else if (row.userIdleSeconds) {
        // Only idle time past the threshold counts, capped at the interval: interval 60 and idle
        // 330 gives 30, idle 400 gives 60, idle 200 gives 0.
        awakeDisplayOnUnattendedSeconds +=
            std::min(interval, std::max(0.0, *row.userIdleSeconds - unattendedAfterSeconds));
      }
    }
  }
  if (row.diagnosticReportsChecked) {
    samplesReportsChecked = Numeric::saturatingAdd(samplesReportsChecked, int64_t{1});
  }

  if (!firstTimestamp) {
    firstTimestamp = row.timestamp;
  }
  lastTimestamp = row.timestamp;
  recordedSeconds += interval;
  cpuPercentSeconds += interval * row.cpuPercent;

  // The drop must be taken before `lastBatteryPercent` is updated below. For example, 80 then 78
  // adds 2, while 78 then 79 adds nothing. It counts only when this row is on battery.
  if (onBattery) {
    onBatterySeconds += interval;
    dischargeWattSeconds += interval * row.dischargeWatts.value_or(0);
    // The drop since the previous reading (possibly the one from before the
    // span); a rise is never subtracted.
    if (lastBatteryPercent && row.batteryPercent) {
      const double drop = *lastBatteryPercent - *row.batteryPercent;
      if (drop >= 0) {
        batteryPercentDropped += drop;
      }
    }
  }
  if (row.batteryPercent) {
    if (!firstBatteryPercent) {
      firstBatteryPercent = row.batteryPercent;
    }
    lastBatteryPercent = row.batteryPercent;
  }

  raise(maxMemoryPressureLevel, row.memoryPressureLevel);
  raise(maxSwapUsedBytes, row.swapUsedBytes);
  raise(maxMemUsedBytes, row.memUsedBytes);
  if (row.memoryPressureLevel >= 2) {
    memoryPressureElevatedSeconds += interval;
  }
  raise(maxThermalState, row.thermalState);

  quietCpuSeconds += row.quietCpuSeconds;
  quietEnergyJoules += row.quietEnergyJoules;
  // Without per-group totals, the app totals take the row's whole quiet CPU and energy;
  // `samplesWithAppTotals` counts only rows that had groups.
  if (row.quietGroups) {
    quietAppsCpuSeconds += row.quietGroups->cpuSeconds;
    quietAppsEnergyJoules += row.quietGroups->energyJoules;
    if (row.quietGroups->gpuSeconds) {
      quietGroupsGpuSeconds = quietGroupsGpuSeconds.value_or(0) + *row.quietGroups->gpuSeconds;
    }
    if (row.quietGroups->gpuEnergyJoules) {
      quietGroupsGpuEnergyJoules = quietGroupsGpuEnergyJoules.value_or(0) + *row.quietGroups->gpuEnergyJoules;
    }
    samplesWithAppTotals = Numeric::saturatingAdd(samplesWithAppTotals, int64_t{1});
  } else {
    quietAppsCpuSeconds += row.quietCpuSeconds;
    quietAppsEnergyJoules += row.quietEnergyJoules;
  }
}

void SampleAccumulator::merge(const SampleAccumulator& other) {
  // An empty accumulator is skipped whole, so its empty timestamps and battery readings cannot
  // overwrite this one's.
  if (other.count < 1) {
    return;
  }
  count = Numeric::saturatingAdd(count, other.count);
  if (!firstTimestamp) {
    firstTimestamp = other.firstTimestamp;
  }
  if (other.lastTimestamp) {
    lastTimestamp = other.lastTimestamp;
  }
  recordedSeconds += other.recordedSeconds;
  onBatterySeconds += other.onBatterySeconds;
  cpuPercentSeconds += other.cpuPercentSeconds;
  dischargeWattSeconds += other.dischargeWattSeconds;
  // `other` is taken to come after this one. This side keeps its first values unless it has none,
  // and last values come from `other` only where `other` has a reading. The battery drop between
  // this side's last reading and `other`'s first is not added.
  if (!firstBatteryPercent) {
    firstBatteryPercent = other.firstBatteryPercent;
  }
  if (other.firstBatteryPercent) {
    lastBatteryPercent = other.lastBatteryPercent;
  }
  batteryPercentDropped += other.batteryPercentDropped;
  raiseWithPresent(maxMemoryPressureLevel, other.maxMemoryPressureLevel);
  raiseWithPresent(maxSwapUsedBytes, other.maxSwapUsedBytes);
  raiseWithPresent(maxMemUsedBytes, other.maxMemUsedBytes);
  memoryPressureElevatedSeconds += other.memoryPressureElevatedSeconds;
  raiseWithPresent(maxThermalState, other.maxThermalState);
  quietCpuSeconds += other.quietCpuSeconds;
  quietEnergyJoules += other.quietEnergyJoules;
  quietAppsCpuSeconds += other.quietAppsCpuSeconds;
  quietAppsEnergyJoules += other.quietAppsEnergyJoules;
  quietGroupsGpuSeconds = sumOfPresent(quietGroupsGpuSeconds, other.quietGroupsGpuSeconds);
  quietGroupsGpuEnergyJoules = sumOfPresent(quietGroupsGpuEnergyJoules, other.quietGroupsGpuEnergyJoules);
  samplesWithAppTotals = Numeric::saturatingAdd(samplesWithAppTotals, other.samplesWithAppTotals);
  samplesWithPower = Numeric::saturatingAdd(samplesWithPower, other.samplesWithPower);
  samplesWithDisplay = Numeric::saturatingAdd(samplesWithDisplay, other.samplesWithDisplay);
  samplesReportsChecked = Numeric::saturatingAdd(samplesReportsChecked, other.samplesReportsChecked);
  asleepSeconds += other.asleepSeconds;
  awakeSecondsWithPower += other.awakeSecondsWithPower;
  awakeDisplayOffSeconds += other.awakeDisplayOffSeconds;
  awakeDisplayOnUnattendedSeconds += other.awakeDisplayOnUnattendedSeconds;
  samplesWithSystemGroups = Numeric::saturatingAdd(samplesWithSystemGroups, other.samplesWithSystemGroups);
  quietSystemCpuSeconds += other.quietSystemCpuSeconds;
  quietSystemEnergyJoules += other.quietSystemEnergyJoules;
  systemEnergyJoules += other.systemEnergyJoules;
  systemPowerSeconds += other.systemPowerSeconds;
  systemEnergyOnBatteryJoules += other.systemEnergyOnBatteryJoules;
  systemPowerOnBatterySeconds += other.systemPowerOnBatterySeconds;
  gpuUtilizationPercentSeconds += other.gpuUtilizationPercentSeconds;
  gpuUtilizationSeconds += other.gpuUtilizationSeconds;
  memUsedByteSeconds += other.memUsedByteSeconds;
  memUsedSeconds += other.memUsedSeconds;
}
