#pragma once

#include <optional>
#include <string>

#include "platform/ProcessTable.h"

class Connection;

// Where the collector's process energy comes from, where the machine
// measures none per process: the rate fitted to the store's readings on
// battery (see CpuPowerFit), handed to the process table at start and
// about hourly.
namespace CollectorEnergy {

// Awake time between two fits.
inline constexpr uint64_t refitEveryNs = uint64_t{3600} * 1000000000;

// Fits the rate to the store's readings and hands it (or its absence) to
// `table`. A store that cannot be read leaves the rate as it was; the
// failure is in `error`.
std::optional<double> refit(Connection& connection, platform::ProcessTable& table, std::string* error = nullptr);

// The source the next reading will use, after the last reading's and with
// the rate `fit`: the kernel's or the counters where the last reading had
// them, else the rate where there is one, else none.
platform::ProcessEnergy nextSource(const platform::ProcessEnergy& last, const std::optional<double>& fit);

// The log line that names a source.
std::string sourceLine(const platform::ProcessEnergy& energy);

}  // namespace CollectorEnergy
