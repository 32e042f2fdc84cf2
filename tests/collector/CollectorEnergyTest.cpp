/*
 * Tests how the collector refits the per-process energy model and reports which source the next
 * reading will use. The first test drives a harness through four ticks with a fake process table
 * that has no energy counters. It records the awake second of each refit and returns a source line
 * only from the first. The second test passes nextSource the last source and an optional fit, and
 * checks the line sourceLine makes from the result.
 */
#include "collector/CollectorEnergy.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/collector/CollectorHarness.h"
#include "tests/support/FakePlatform.h"

namespace collector_energy_test {

using collector_tests::Harness;
using collector_tests::second;
using platform::ProcessEnergy;
using platform::ProcessEnergySource;

// With readings at 60, 120, 3659 and 3660 seconds, refits happen at 60 and 3660, because 3659 is
// one second short of an hour after the first.
TEST(CollectorEnergy, FitsFromTheStoreAtTheFirstReadingAndThenHourly) {
  Harness h(1);
  testing_support::FakeProcessTable table;
  table.energy.source = ProcessEnergySource::none;  // no counters: the fit decides
  table.wattsPerBusyCore = 3.0;
  std::vector<uint64_t> fittedAt;
  h.refitEnergy = [&](StoreWriter& writer) -> std::optional<std::string> {
    fittedAt.push_back(h.uptime / second);
    std::string error;
    const auto fit = CollectorEnergy::refit(*writer.connection(), table, &error);
    EXPECT_EQ(error, "");
    // Only the first refit returns a line, so exactly one app energy line may reach the log.
    return fittedAt.size() == 1 ? std::optional(CollectorEnergy::sourceLine(
                                      CollectorEnergy::nextSource(table.processEnergy(), fit)))
                                : std::nullopt;
  };
  h.tickAt(60, 1060);
  h.tickAt(120, 1120);
  h.tickAt(3659, 4659);
  h.tickAt(3660, 4660);
  EXPECT_EQ(fittedAt, (std::vector<uint64_t>{60, 3660}));
  // A store without readings on battery withdraws the rate.
  EXPECT_FALSE(table.wattsPerBusyCore.has_value());
  EXPECT_EQ(h.linesStartingWith("app energy: ").size(), 1u);
  EXPECT_TRUE(h.logged(
      "app energy: not measured (no readable powercap energy counters, and not yet enough readings on battery "
      "spread over load to fit the CPU's draw)"));
}

TEST(CollectorEnergy, TheSourceLineNamesWhatTheNextReadingUses) {
  ProcessEnergy powercap{ProcessEnergySource::powercap, {"package-0", "package-1"}, std::nullopt};
  ProcessEnergy none{ProcessEnergySource::none, {}, std::nullopt};
  struct Case {
    ProcessEnergy last;
    std::optional<double> fit;
    std::string line;
  };
  // A powercap source is named whatever the fit. A fit of 4.126 is printed as 4.13 W. A last
  // batteryFit source at 5.0 with no new fit falls back to not measured. A default-constructed
  // ProcessEnergy names the kernel's counters.
  const std::vector<Case> cases{
      {powercap, 4.0,
       "app energy: the CPU's powercap energy counters (package-0, package-1), shared among processes by CPU time"},
      {none, 4.126, "app energy: estimated at 4.13 W per busy core, fitted to this computer's readings on battery"},
      {ProcessEnergy{ProcessEnergySource::batteryFit, {}, 5.0}, std::nullopt,
       "app energy: not measured (no readable powercap energy counters, and not yet enough readings on battery "
       "spread over load to fit the CPU's draw)"},
      {ProcessEnergy{}, std::nullopt, "app energy: the kernel's per-process counters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorEnergy::sourceLine(CollectorEnergy::nextSource(c.last, c.fit)), c.line);
  }
}

}  // namespace collector_energy_test
