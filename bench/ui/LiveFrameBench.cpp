// LiveFrame::make over the readings of a busy machine: 2,000 processes in 400
// apps, with power assertions, with and without per-app kernel counters. The
// live view builds one frame every 2 s off the main thread; the goal is at
// most 5 ms per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/recording/Recorder.h"
#include "ui/foundations/live/LiveFrame.h"

namespace {

// Processes are spread over the groups by index % groupCount, so each of the 400 groups gets
// exactly five processes; makeFrame requires exactly groupCount apps in the frame.
constexpr int processCount = 2000;
constexpr int groupCount = 400;
// The two readings sit at 100 s and 102 s of uptime, 2 s apart, the interval of the live view.
constexpr uint64_t secondNs = 1'000'000'000;
// The power snapshot's wall-clock time is this base plus uptime, so the frame date wallClock + 102
// matches the current reading.
constexpr double wallClock = 1'700'000'000.0;

// The group is a pure function of its index, so a process sample and its coalition sample carry
// the same name, bundle id and owner.
ProcessGroup groupNumber(int index) {
  // Every fourth app has a bundle id, like the apps of a desktop among
  // helper processes and services.
  std::optional<std::string> bundleID;
  if (index % 4 == 0) {
    bundleID = "org.example.app" + std::to_string(index);
  }
  // Indices 9, 19, 29 and so on are owned by the system: 40 of the 400 groups.
  const GroupOwner owner = index % 10 == 9 ? GroupOwner::system : GroupOwner::user;
  return ProcessGroup("App " + std::to_string(index), bundleID, owner, std::nullopt);
}

// Every counter scales linearly with step, so the step-2 reading minus the step-1 reading equals
// the step-1 values. For example, group 0's CPU time goes from 3,000,000 ns to 6,000,000 ns, a 3
// ms delta.
Reading makeReading(uint64_t uptimeNs, uint64_t step, bool withCoalitions) {
  std::vector<ProcessSample> processes;
  processes.reserve(processCount);
  std::vector<CoalitionSample> coalitions;
  for (int group = 0; group < groupCount; ++group) {
    CoalitionCounters counters;
    // Using group + 1 gives every group a nonzero CPU time. Energy uses group % 7, so groups 0, 7,
    // 14 and so on show zero energy in both readings.
    counters.cpuTimeNs = step * static_cast<uint64_t>(group + 1) * 3'000'000;
    counters.energyNj = step * static_cast<uint64_t>(group % 7) * 50'000'000;
    counters.diskWrittenBytes = step * static_cast<uint64_t>(group % 5) * 4096;
    counters.physFootprintBytes = 64ull << 20;
    // The coalition id group + 1 is the same id the process samples point to when coalitions are
    // on.
    coalitions.push_back(CoalitionSample{static_cast<uint64_t>(group + 1), groupNumber(group), counters});
  }
  for (int index = 0; index < processCount; ++index) {
    const int group = index % groupCount;
    const int32_t pid = 1000 + index;
    // The per-process values are also multiples of step, so the two readings differ by one step's
    // worth. The coalition id is attached only when coalitions are wanted.
    processes.emplace_back(pid, "process" + std::to_string(index), 500 + static_cast<uint64_t>(index),
                           step * static_cast<uint64_t>(index % 13) * 1'000'000,
                           step * static_cast<uint64_t>(index % 3) * 10'000'000, (20ull + index % 50) << 20,
                           step * static_cast<uint64_t>(index % 9) * 512, 1, groupNumber(group),
                           withCoalitions ? std::optional<uint64_t>(group + 1) : std::nullopt);
  }
  Reading reading;
  reading.processes = Snapshot(uptimeNs, processes, 12,
                               withCoalitions ? std::optional(coalitions) : std::nullopt);
  reading.system.cpuCount = 8;
  reading.system.cpuTicks = CPUTicks{static_cast<uint32_t>(step * 1000), static_cast<uint32_t>(step * 500),
                                     static_cast<uint32_t>(step * 6000), 0, false};
  PowerSnapshot power;
  power.uptimeNs = uptimeNs;
  power.continuousNs = uptimeNs;
  power.wallClockSeconds = wallClock + static_cast<double>(uptimeNs) / 1e9;
  power.display = DisplayState{true, 1};
  std::vector<PowerAssertion> assertions;
  // Even indices use pid 1000 + 37·index, at most 2406, which lies among the recorded pids
  // 1000–2999. Odd indices use 90000 + index, which names no recorded process.
  for (int index = 0; index < 40; ++index) {
    PowerAssertion assertion;
    assertion.pid = index % 2 == 0 ? 1000 + index * 37 : 90000 + index;
    assertion.type = index % 3 == 0 ? "PreventUserIdleDisplaySleep" : "PreventUserIdleSystemSleep";
    assertion.processName = "holder" + std::to_string(index);
    // Created 1 to 40 minutes before the base wall-clock time, one minute apart.
    assertion.createdAt = wallClock - 60.0 * (index + 1);
    assertions.push_back(assertion);
  }
  power.assertions = assertions;
  reading.power = power;
  return reading;
}

void makeFrame(benchmark::State& state) {
  const bool withCoalitions = state.range(0) != 0;
  const Reading previous = makeReading(100 * secondNs, 1, withCoalitions);
  const Reading current = makeReading(102 * secondNs, 2, withCoalitions);
  const Date date = dateFromUnixSeconds(wallClock + 102);
  // Any missing or partial frame stops the run with an error, so a build that gives up early is
  // never reported as a fast time.
  for (auto _ : state) {
    auto frame = LiveFrame::make(previous, current, date);
    benchmark::DoNotOptimize(frame);
    if (!frame || frame->apps.size() != groupCount || !frame->sleepBlockers || frame->sleepBlockers->empty()) {
      state.SkipWithError("the readings gave no full frame");
      break;
    }
  }
  state.counters["processes"] = processCount;
  state.counters["apps"] = groupCount;
}

// The core recorder alone, which the builder runs first.
void recordOnly(benchmark::State& state) {
  const bool withCoalitions = state.range(0) != 0;
  const Reading previous = makeReading(100 * secondNs, 1, withCoalitions);
  const Reading current = makeReading(102 * secondNs, 2, withCoalitions);
  for (auto _ : state) {
    // Times the recorder step alone with the live policy, for comparison with the full frame
    // build.
    auto record = Recorder::record(previous, current, 0, LiveFrame::livePolicy);
    benchmark::DoNotOptimize(record);
  }
}

}  // namespace

// Runs once without and once with coalition counters; milliseconds suit the 5 ms goal.
BENCHMARK(makeFrame)->ArgName("coalitions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(recordOnly)->ArgName("coalitions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
