/*
 * Fits watts per busy core from on-battery readings: storedReadings loads the newest from the
 * sample table, and wattsPerBusyCore runs two passes over them, means first, then spread and
 * co-spread. Any failed check returns none.
 */
#include "core/storage/CpuPowerFit.h"

#include <cmath>

#include "core/storage/Connection.h"
#include "core/storage/Statement.h"

namespace CpuPowerFit {

std::optional<double> wattsPerBusyCore(const std::vector<Reading>& readings) {
  double count = 0;
  double meanX = 0;
  double meanY = 0;
  for (const Reading& reading : readings) {
    // Both passes skip the same readings (non-finite, or negative load), so count and the means
    // match the sums.
    if (!std::isfinite(reading.busyCores) || !std::isfinite(reading.watts) || reading.busyCores < 0) {
      continue;
    }
    count += 1;
    // Running mean: loads 1 then 3 give 1, then 1 + (3 - 1) / 2 = 2.
    meanX += (reading.busyCores - meanX) / count;
    meanY += (reading.watts - meanY) / count;
  }
  if (count < static_cast<double>(minimumReadings)) {
    return std::nullopt;
  }
  double spreadX = 0;
  double together = 0;
  for (const Reading& reading : readings) {
    if (!std::isfinite(reading.busyCores) || !std::isfinite(reading.watts) || reading.busyCores < 0) {
      continue;
    }
    const double dx = reading.busyCores - meanX;
    spreadX += dx * dx;
    together += dx * (reading.watts - meanY);
  }
  // Population standard deviation of load; readings all at 0.5 cores give 0, below 0.25, so no
  // fit, and spreadX is never 0 past here.
  if (std::sqrt(spreadX / count) < minimumLoadSpread) {
    return std::nullopt;
  }
  // With the slope held at 0 or above, a falling line's best fit is flat.
  const double slope = together / spreadX;
  if (!std::isfinite(slope) || slope <= 0) {
    return std::nullopt;
  }
  return slope;
}

std::vector<Reading> storedReadings(Connection& connection, int64_t limit) {
  Statement statement = connection.prepare(
      "SELECT cpu_pct, discharge_w FROM sample WHERE on_battery = 1 AND discharge_w > 0 ORDER BY ts DESC LIMIT ?1");
  statement.bindInt64(limit, 1);
  std::vector<Reading> readings;
  while (statement.step()) {
    // cpu_pct 250 becomes 2.5 busy cores; rows come newest first, which the fit ignores.
    readings.push_back(Reading{statement.real(0) / 100.0, statement.real(1)});
  }
  return readings;
}

}  // namespace CpuPowerFit
