// The whole-system and power readings taken every tick, and the sleep-blocker
// pass over a large assertion list.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/sampling/GPUUtilization.h"
#include "core/sampling/PowerSampler.h"
#include "core/sampling/PowerTelemetry.h"
#include "core/sampling/SleepBlocking.h"
#include "core/sampling/SystemSampler.h"

static void BM_SystemSamplerRead(benchmark::State& state) {
  // Built once outside the loop, so only repeated read() calls on one sampler are timed.
  SystemSampler sampler;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.read());
  }
}
BENCHMARK(BM_SystemSamplerRead);

static void BM_PowerSamplerRead(benchmark::State& state) {
  PowerSampler sampler;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.read());
  }
}
BENCHMARK(BM_PowerSamplerRead);

static void BM_TelemetryAndGPU(benchmark::State& state) {
  for (auto _ : state) {
    // Both static reads run in each iteration, so the time shown is their sum.
    benchmark::DoNotOptimize(PowerTelemetry::read());
    benchmark::DoNotOptimize(GPUUtilization::read());
  }
}
BENCHMARK(BM_TelemetryAndGPU);

static void BM_SleepBlockers(benchmark::State& state) {
  const double now = 1'700'000'000.0;
  std::vector<PowerAssertion> assertions;
  const auto count = static_cast<int32_t>(state.range(0));
  for (int32_t i = 0; i < count; ++i) {
    // Pids cycle through 0..49, every third is a display assertion, and each is one second older
    // than the last: i = 999 sits at now − 1029.
    assertions.push_back(PowerAssertion{i % 50, std::nullopt,
                                        i % 3 == 0 ? "PreventUserIdleDisplaySleep" : "PreventUserIdleSystemSleep",
                                        "process" + std::to_string(i % 50), now - 30 - i, std::nullopt, 255});
  }
  // Maps any pid to one of 20 user groups, built afresh on each call; pid 47 gives "app7".
  const SleepBlocking::GroupLookup lookup = [](int32_t pid) -> std::optional<ProcessGroup> {
    return ProcessGroup("app" + std::to_string(pid % 20), std::nullopt, GroupOwner::user, std::nullopt);
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(SleepBlocking::blockers(assertions, lookup, now, 60));
  }
  // Counts one item per assertion passed in each iteration.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SleepBlockers)->Arg(10)->Arg(1000);
