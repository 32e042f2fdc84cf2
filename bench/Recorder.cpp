/*
 * Builds two synthetic readings sixty seconds apart and times Recorder::record turning them into
 * one record. The sizes are 2000/400, 4000/800 and 8000/1600 processes and coalitions.
 * makeReadings runs once before the loop, so only record is timed. Items and the complexity size
 * are set from the process count for the O(n) fit.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/recording/Recorder.h"

namespace {

constexpr uint64_t secondNs = 1'000'000'000;

// Two readings a minute apart: 2,000 processes in 400 coalitions (one app
// each, every fifth owned by the system), a few other users' processes and
// power assertions, and a handful of reports.
struct Readings {
  // Passed to record as the earlier and later reading, in that order.
  Reading previous;
  Reading current;
};

// coalitionCount must be positive, since pids and other processes are mapped onto groups with %
// coalitionCount. Every fifth group is system-owned and only even ones get a bundle ID.
Readings makeReadings(int processCount, int coalitionCount) {
  std::vector<ProcessGroup> groups;
  groups.reserve(coalitionCount);
  for (int i = 0; i < coalitionCount; ++i) {
    const GroupOwner owner = i % 5 == 0 ? GroupOwner::system : GroupOwner::user;
    std::optional<std::string> bundleID;
    if (i % 2 == 0) {
      bundleID = "com.example.app" + std::to_string(i);
    }
    groups.emplace_back("App " + std::to_string(i), bundleID, owner, std::nullopt);
  }

  std::vector<ProcessSample> before;
  std::vector<ProcessSample> after;
  for (int pid = 1; pid <= processCount; ++pid) {
    // Spreads pids round-robin over apps, so 2000/400 gives five processes per app; pid 400 lands
    // in app 0, coalition 1000.
    const int app = pid % coalitionCount;
    const uint64_t coalitionID = 1000 + static_cast<uint64_t>(app);
    const uint64_t base = static_cast<uint64_t>(pid) * 1'000'000;
    before.emplace_back(pid, "proc" + std::to_string(pid), 17, base, base, 4 << 20, base, 1, groups[app], coalitionID);
    // Every tenth process is new in the interval; the rest did a little work.
    const uint64_t start = pid % 10 == 0 ? 18 : 17;
    // Counters grow from a base of pid × 1,000,000. For pid 7 the first goes from 7,000,000 to
    // 14,000,000, the second to 12,000,000, and the last stays 7,000,000 because 7 % 7 is 0.
    after.emplace_back(pid, "proc" + std::to_string(pid), start, base + static_cast<uint64_t>(pid % 97) * 1'000'000,
                       base + 5'000'000, static_cast<uint64_t>(pid % 300) << 22,
                       base + static_cast<uint64_t>(pid % 7) * 400'000, 1, groups[app], coalitionID);
  }

  std::vector<CoalitionSample> coalitionsBefore;
  std::vector<CoalitionSample> coalitionsAfter;
  for (int i = 0; i < coalitionCount; ++i) {
    CoalitionCounters counters;
    // Coalition i starts at i seconds of CPU, equal energy, and i MiB of footprint.
    counters.cpuTimeNs = static_cast<uint64_t>(i) * secondNs;
    counters.energyNj = counters.cpuTimeNs;
    counters.gpuTimeNs = 0;
    counters.gpuEnergyNj = 0;
    counters.nonemptyNs = 3600 * secondNs;
    counters.physFootprintBytes = static_cast<uint64_t>(i) << 20;
    const uint64_t id = 1000 + static_cast<uint64_t>(i);
    // Every twentieth coalition appears during the interval.
    if (i % 20 != 0) {
      coalitionsBefore.push_back(CoalitionSample{id, groups[i], counters});
    } else {
      // A new coalition appears only in the later list, with 30 s nonempty time; with 400
      // coalitions that is 20 of them.
      counters.nonemptyNs = 30 * secondNs;
    }
    // For i = 27 the CPU time grows by 10 ms (27 % 13 = 1) and disk writes by 5 << 18 = 1,310,720
    // bytes.
    counters.cpuTimeNs += static_cast<uint64_t>(i % 13) * 10'000'000;
    counters.gpuTimeNs = static_cast<uint64_t>(i % 3) * 1'000'000;
    counters.diskWrittenBytes += static_cast<uint64_t>(i % 11) << 18;
    counters.tasksStarted = static_cast<uint64_t>(i % 4);
    coalitionsAfter.push_back(CoalitionSample{id, groups[i], counters});
  }

  std::vector<OtherProcess> others;
  for (int i = 0; i < 200; ++i) {
    // Pids follow the sampled ones (2001..2200 at 2000). Group indexes are multiples of 5, because
    // every tested coalition count is, so all of these are system-owned.
    others.emplace_back(processCount + 1 + i, "daemon" + std::to_string(i), 0, 0, std::nullopt,
                        groups[(i * 5) % coalitionCount]);
  }

  Readings readings;
  // Timestamps of 10 s and 70 s make the sixty-second interval.
  readings.previous.processes = Snapshot(10 * secondNs, before, 3, coalitionsBefore, others);
  readings.current.processes = Snapshot(70 * secondNs, after, 4, coalitionsAfter, others);
  readings.previous.power = PowerSnapshot{10 * secondNs, 10 * secondNs, 1700000000.0, std::nullopt, std::nullopt,
                                          std::vector<PowerAssertion>{}};
  std::vector<PowerAssertion> assertions;
  // Twenty assertions with pids 7, 14 … 140, alternating by pid parity, each created 100 s × pid
  // before the base wall time.
  for (int pid = 1; pid <= 20; ++pid) {
    assertions.push_back(PowerAssertion{pid * 7, std::nullopt, pid % 2 ? "PreventUserIdleSystemSleep" : "NoDisplaySleepAssertion",
                                        std::nullopt, 1700000000.0 - 100.0 * pid, std::nullopt, 255});
  }
  readings.current.power = PowerSnapshot{70 * secondNs, 71 * secondNs, 1700000060.0, DisplayState{true, 0},
                                         5 * secondNs, assertions};
  readings.current.diagnosticReports = std::vector<DiagnosticReport>{
      DiagnosticReport{"proc5", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, 1}};
  readings.current.powerTelemetry = PowerTelemetry{7.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  readings.current.gpuUtilizationPercent = 12.0;
  return readings;
}

void BM_RecorderRecord(benchmark::State& state) {
  const Readings readings = makeReadings(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // The timestamp matches the current power reading's wall clock of 1700000060.0.
    auto record = Recorder::record(readings.previous, readings.current, 1700000060, RecordingPolicy::standard);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetComplexityN(state.range(0));
}

}  // namespace

// The required size, then larger ones to show the cost grows linearly.
BENCHMARK(BM_RecorderRecord)
    ->Args({2000, 400})
    ->Args({4000, 800})
    ->Args({8000, 1600})
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
