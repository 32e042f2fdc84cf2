// The drain, busy-service and sleep rules over the minute window the engine
// reads at most: 16 days of minutes with 20 apps in every minute, stretches
// on battery that drain fast or with no busy app, busy services and apps
// holding sleep assertions while the display is off.
#include <benchmark/benchmark.h>

#include "core/findings/BusyServiceRules.h"
#include "core/findings/DrainRules.h"
#include "core/findings/SleepRules.h"

namespace {

const FindingsData& sixteenDays() {
  static const FindingsData data = [] {
    FindingsData data;
    std::vector<ProcessGroup> groups;
    for (int i = 0; i < 16; ++i) {
      groups.emplace_back("App " + std::to_string(i), "com.example.app" + std::to_string(i), GroupOwner::user,
                          std::nullopt);
    }
    for (const char* name : {"mds", "backupd", "cloudd", "softwareupdated"}) {
      groups.emplace_back(name, std::nullopt, GroupOwner::system, std::nullopt);
    }
    const int64_t minutes = 16 * 1440;
    for (int64_t n = 1; n <= minutes; ++n) {
      // Each hour: 40 minutes on battery, the first 20 of them draining fast.
      const int64_t inHour = n % 60;
      FindingsData::Sample sample;
      sample.timestamp = 1700000000 + 60 * n;
      sample.intervalSeconds = 60;
      sample.cpuPercent = 80;
      sample.onBattery = inHour < 40;
      sample.batteryPercent = 50;
      sample.dischargeWatts = inHour < 20 ? 22.0 : 8.0;
      sample.hasAppTotals = true;
      sample.asleepSeconds = 0;
      sample.displayOn = n % 240 < 120;
      sample.userIdleSeconds = 10;
      sample.hasSystemGroups = true;
      std::vector<std::pair<ProcessGroup, FindingsData::AppUsage>> usages;
      for (size_t g = 0; g < groups.size(); ++g) {
        const bool service = g >= 16;
        const double cpu = service && inHour >= 20 ? 55 : 1;
        usages.emplace_back(groups[g], FindingsData::AppUsage(cpu, cpu * 2, 1000, 1.0));
      }
      std::vector<SleepBlocker> blockers{SleepBlocker{groups[n / 1440 % 16], SleepBlockerKind::system, 60, 1, 600},
                                         SleepBlocker{groups[3], SleepBlockerKind::display, 60, 1, 600}};
      data.append(sample, usages, blockers);
    }
    return data;
  }();
  return data;
}

template <typename Rule>
void run(benchmark::State& state, Rule rule) {
  const RuleContext context(sixteenDays(), FindingsConfiguration::standard, TimeZone::utc());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rule(context));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sixteenDays().samples.size()));
}

void BM_FastDrain(benchmark::State& state) { run(state, DrainRules::fastDrain); }
void BM_HighBackground(benchmark::State& state) { run(state, DrainRules::highBackground); }
void BM_BusyServiceOnBattery(benchmark::State& state) { run(state, BusyServiceRules::busyServiceOnBattery); }
void BM_SleepRules(benchmark::State& state) { run(state, SleepRules::findings); }

BENCHMARK(BM_FastDrain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyServiceOnBattery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepRules)->Unit(benchmark::kMillisecond);

}  // namespace
