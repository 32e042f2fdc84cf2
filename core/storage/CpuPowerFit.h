#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class Connection;

// What one busy core adds to the battery's draw, fitted over the readings
// the collector recorded on battery: draw = base + slope × busy cores, by
// least squares with a slope of at least 0. Where the machine measures no
// CPU energy itself, an app's CPU energy is the slope times its CPU time.
//
// A fit needs enough readings, spread over load: the battery's draw moves
// with the display, radios and disks as much as with the CPU, in steps of
// a few tenths of a watt, so a slope read off a few readings, or readings
// that all sit at one load, is noise. With 60 readings (an hour on battery
// at the usual minute) whose busy cores spread by a quarter of a core or
// more (standard deviation), draw that scatters by a watt around the line
// leaves the slope within about half a watt per core; fewer, or less
// spread, and no fit is made.
namespace CpuPowerFit {

struct Reading {
  // Whole-system CPU over the reading, in busy cores (cpu_pct ÷ 100).
  double busyCores = 0;
  double watts = 0;

  friend bool operator==(const Reading&, const Reading&) = default;
};

inline constexpr size_t minimumReadings = 60;
inline constexpr double minimumLoadSpread = 0.25;
// The newest on-battery readings a fit uses (about a week of minutes), so
// that it follows the machine as it ages.
inline constexpr int64_t newestReadings = 10000;

// The slope in watts per busy core; none with too few readings, too little
// spread, or no rise of the draw with load (a slope of 0 would read as apps
// that draw nothing).
std::optional<double> wattsPerBusyCore(const std::vector<Reading>& readings);

// The store's newest on-battery readings with a draw (samples with
// on_battery = 1 and discharge_w above 0). Throws StoreError.
std::vector<Reading> storedReadings(Connection& connection, int64_t limit = newestReadings);

}  // namespace CpuPowerFit
