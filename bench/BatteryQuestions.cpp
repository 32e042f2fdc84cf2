/*
 * Times three battery queries of StoreReader over one stored day of synthetic minute samples. One
 * BatteryDay is built on first use: it writes the records in batches of 60 through a StoreWriter
 * into a scratch folder, lets the writer go out of scope, then opens a StoreReader on the same
 * file. Every benchmark reuses that reader, so only the query calls fall inside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "core/reader/StoreReader.h"
#include "core/storage/StoreWriter.h"

// The battery questions on a busy machine's day on battery: 1440 minute
// samples with 300 listed processes in 60 apps, app totals and a sleep every
// two hours. Status and draw history walk the samples; the usage walks the
// samples and every app and process row once.
namespace {

constexpr int64_t kProcesses = 300;
constexpr int64_t kApps = 60;
constexpr int64_t kMinutes = 1440;
constexpr int64_t kStart = 1'717'200'000;
// One day after kStart: 1440 × 60 = 86400 seconds.
constexpr int64_t kEnd = kStart + kMinutes * 60;

IntervalRecord minuteOnBattery(int64_t index, const std::vector<ProcessGroup>& apps) {
  IntervalRecord record;
  // Each record is stamped at the end of its minute: index 0 at kStart + 60, the last at kEnd.
  record.timestamp = kStart + (index + 1) * 60;
  // Every 120th minute (index 119, 239, …) has only 20 s of interval and 40 s asleep below, which
  // makes the sleep every two hours.
  record.intervalSeconds = index % 120 == 119 ? 20.0 : 60.0;
  record.system.cpuPercent = 40;
  // Charge falls by 1/16 percent a minute, from 100 at index 0 to 100 − 1439/16 = 10.0625 at the
  // last.
  record.system.battery = BatteryState{100.0 - static_cast<double>(index) / 16.0, true, false, 7.5};
  record.system.memory = MemoryState{12'000'000'000, 800'000'000, 0, 1};
  record.quiet = QuietProcesses{200, 1.0, 0.5};
  for (int64_t i = 0; i < kProcesses; ++i) {
    // (i * 7 + index) % 113 shifts each process's load every minute within 0..1.12; process i
    // belongs to app i % 60.
    const double work = static_cast<double>((i * 7 + index) % 113) / 100.0;
    record.processes.push_back(ProcessRecord{static_cast<int32_t>(1000 + i), "process-" + std::to_string(i),
                                             apps[static_cast<size_t>(i % kApps)], work, work * 2,
                                             static_cast<uint64_t>(i) << 20, 0});
  }
  GroupTotals totals;
  for (int64_t a = 0; a < kApps; ++a) {
    // App totals vary the same way, within 0..1.92.
    const double work = static_cast<double>((a * 13 + index) % 97) / 50.0;
    totals.groups.push_back(GroupRecord{apps[static_cast<size_t>(a)], work, work * 2, work / 10, work / 20, 0, 0,
                                        std::nullopt});
  }
  totals.quiet = QuietGroups{40, 2.0, 1.0, 0.1, 0.05};
  record.groupTotals = totals;
  PowerUsage power;
  power.asleepSeconds = index % 120 == 119 ? 40.0 : 0.0;
  record.power = power;
  record.systemPowerWatts = 11.0;
  return record;
}

class BatteryDay {
 public:
  BatteryDay() {
    const std::string path = (folder_.path() / "quillmere.sqlite").string();
    std::vector<ProcessGroup> apps;
    for (int64_t a = 0; a < kApps; ++a) {
      apps.emplace_back("App " + std::to_string(a), "com.example.app" + std::to_string(a), GroupOwner::user,
                        std::nullopt);
    }
    {
      StoreWriter writer(path);
      std::vector<IntervalRecord> batch;
      for (int64_t index = 0; index < kMinutes; ++index) {
        batch.push_back(minuteOnBattery(index, apps));
        // 1440 is a multiple of 60, so every batch is full and none is left after the loop.
        if (batch.size() == 60) {
          writer.append(batch);
          batch.clear();
        }
      }
    }
    reader_ = std::make_unique<StoreReader>(path);
  }

  StoreReader& reader() { return *reader_; }

 private:
  ScratchFolder folder_;
  std::unique_ptr<StoreReader> reader_;
};

BatteryDay& day() {
  // A function-local static builds the store once, for whichever benchmark runs first, and keeps
  // it for the others.
  static BatteryDay shared;
  return shared;
}

void BM_BatteryStatus(benchmark::State& state) {
  StoreReader& reader = day().reader();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.batteryStatus(kEnd));
  }
}
BENCHMARK(BM_BatteryStatus)->Unit(benchmark::kMillisecond);

void BM_BatteryDrawHistory(benchmark::State& state) {
  StoreReader& reader = day().reader();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.batteryDrawHistory(kEnd));
  }
}
BENCHMARK(BM_BatteryDrawHistory)->Unit(benchmark::kMillisecond);

void BM_BatteryUsageOfADay(benchmark::State& state) {
  StoreReader& reader = day().reader();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.batteryUsage(kStart, kEnd));
  }
  // Each iteration counts every sample and every app and process row once: 1440 × (1 + 60 + 300) =
  // 519840 items.
  state.SetItemsProcessed(state.iterations() * kMinutes * (1 + kApps + kProcesses));
}
BENCHMARK(BM_BatteryUsageOfADay)->Unit(benchmark::kMillisecond);

}  // namespace
