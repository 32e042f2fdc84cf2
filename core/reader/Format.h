#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"

// The short English texts in which findings, notes and screens show the
// system's figures: watts, energy, durations, times, counts, byte counts,
// shares and plain numbers. Every function is deterministic (printf
// formatting in the "C" locale: "." as the decimal point whatever the
// process's locale) and may be called from any thread.
// Figures from outside never lead to undefined behaviour: infinities, NaN
// and integers at the ends of their range are handled before any conversion.
namespace Format {

enum class EnergyUnit { joules, wattHours };

// "12 W", "3.2 W", "0.46 W", "0.0 W".
std::string watts(double watts);
// The watts of a column, all with the decimals of the one that needs most.
std::vector<std::string> alignedWatts(const std::vector<double>& watts);

// Whether an energy shown without a unit switches to watt-hours (|joules| ≥ 360).
bool prefersWattHours(double joules);
// Joules below 360 J and watt-hours from there on, unless a unit is given.
std::string energy(double joules, std::optional<EnergyUnit> unit = std::nullopt);

// "9.9s", "59s", "1m 15s", "23h 59m", "1d 0h"; "?" for a figure that is not finite.
std::string duration(double seconds);
// "4m 10s", "1h", "1h 2m", "1d 1h": in the largest unit and the next one.
std::string roundedDuration(int64_t seconds);
// "5s ago", "3m 20s ago", "in 5.0s".
std::string ago(int64_t moment, int64_t now);

// "2024-03-05 14:07" (and ":09" with seconds) on the zone's local clock.
std::string localTime(int64_t unixSeconds, const TimeZone& zone, bool withSeconds);
// "2024-03-05 14:07 – 15:30" within one local date, else both ends in full.
std::string timeRange(int64_t from, int64_t to, const TimeZone& zone);
// The zone's abbreviation at that moment, or its identifier when it has none.
std::string timeZoneAbbreviation(const TimeZone& zone, int64_t unixSeconds);

// "1,234,567", "-1,000".
std::string count(int64_t value);
// The count and a noun: "1 pid", "0 pids", "1,024 pids".
std::string counted(int64_t value, std::string_view one, std::string_view many);
// Up to four decimals without trailing zeros; very large or small figures as "%.6g".
std::string number(double value);
// A percentage (100 = all) as "42%".
std::string percent(double percentage);
// A fraction (1 = all) as "12.5%", "<0.1%" or "0%".
std::string share(double fraction);

// Byte counts: file style in decimal units (1 KB = 1000 bytes), memory style
// in binary units (1 KB = 1024 bytes). "0 bytes", "1 byte", "512 bytes",
// "12 KB", "3.4 MB", "1.25 GB"; figures above the largest signed 64-bit
// number count as that number.
std::string fileBytes(uint64_t bytes);
std::string memoryBytes(uint64_t bytes);

// An evidence figure by its unit name ("W", "Wh", "J", "percent", "cores",
// "cpu_s", "s", "unix_s", "bytes", "count", "ratio") and column name; any
// other unit is written after a plain number. "unix_s" uses the current zone.
std::string value(double value, std::string_view unit, std::string_view column);

// 1 "normal", 2 "warning", 4 "critical", else "level N".
std::string pressureLevel(int64_t level);

}  // namespace Format
