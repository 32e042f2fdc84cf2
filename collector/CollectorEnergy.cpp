/*
 * Works out where per-process energy figures come from and how to log that. refit fits a
 * watts-per-busy-core rate from the store's battery readings and hands it to the process table.
 * nextSource takes the last reading's source together with that rate and picks the next source.
 * sourceLine turns a source into a log line. The rate that refit returns is what nextSource
 * expects as `fit`.
 */
#include "collector/CollectorEnergy.h"

#include <cstdio>
#include <exception>

#include "core/storage/CpuPowerFit.h"

namespace CollectorEnergy {

// The result is nullopt both when the fit finds no rate and when reading fails. Only `error`, when
// given, tells the two apart.
std::optional<double> refit(Connection& connection, platform::ProcessTable& table, std::string* error) {
  std::optional<double> watts;
  try {
    watts = CpuPowerFit::wattsPerBusyCore(CpuPowerFit::storedReadings(connection));
  } catch (const std::exception& failure) {
    if (error != nullptr) {
      *error = failure.what();
    }
    // On failure the table is not touched, so whatever rate it held stays.
    return std::nullopt;
  }
  // A fit with no rate also reaches the table, as nullopt, and clears any rate set earlier.
  table.setWattsPerBusyCore(watts);
  return watts;
}

platform::ProcessEnergy nextSource(const platform::ProcessEnergy& last, const std::optional<double>& fit) {
  // A measured source is returned whole, domains included, so it is never replaced by the fitted
  // rate.
  if (last.source == platform::ProcessEnergySource::kernel || last.source == platform::ProcessEnergySource::powercap) {
    return last;
  }
  platform::ProcessEnergy next;
  // For example, a fit of 7.5 gives batteryFit carrying 7.5, while nullopt gives none with no rate
  // and no domains.
  next.source = fit ? platform::ProcessEnergySource::batteryFit : platform::ProcessEnergySource::none;
  next.wattsPerBusyCore = fit;
  return next;
}

std::string sourceLine(const platform::ProcessEnergy& energy) {
  switch (energy.source) {
    case platform::ProcessEnergySource::kernel:
      return "app energy: the kernel's per-process counters";
    case platform::ProcessEnergySource::powercap: {
      std::string names;
      for (const std::string& domain : energy.domains) {
        // The separator goes only between names, so {"a", "b"} becomes "a, b". An empty list
        // leaves "()".
        names += (names.empty() ? "" : ", ") + domain;
      }
      return "app energy: the CPU's powercap energy counters (" + names + "), shared among processes by CPU time";
    }
    case platform::ProcessEnergySource::batteryFit: {
      char watts[32];
      // Two decimals: 7.456 prints as "7.46", and a missing rate prints as "0.00".
      std::snprintf(watts, sizeof watts, "%.2f", energy.wattsPerBusyCore.value_or(0));
      return std::string("app energy: estimated at ") + watts +
             " W per busy core, fitted to this computer's readings on battery";
    }
    case platform::ProcessEnergySource::none:
      break;
  }
  // Reached for none and for any source value the switch does not list.
  return "app energy: not measured (no readable powercap energy counters, and not yet enough readings on battery "
         "spread over load to fit the CPU's draw)";
}

}  // namespace CollectorEnergy
