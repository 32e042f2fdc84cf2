// The memory and diagnostic-report rules over the data of a findings report:
// 16 days of minute samples (the period and its 8 days of lookback) with 40
// apps per sample, slowly growing footprints, waves of memory pressure and
// swap, and a crashing agent with resource reports.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/findings/MemoryRules.h"
#include "core/findings/ReportRules.h"

namespace {

// 16 * 24 * 60 = 23'040 minute samples.
constexpr int64_t sampleCount = 16 * 24 * 60;
constexpr int appCount = 40;

const FindingsData& sixteenDays() {
  static const FindingsData data = [] {
    FindingsData built;
    std::vector<ProcessGroup> groups;
    for (int a = 0; a < appCount; ++a) {
      groups.emplace_back("App " + std::to_string(a), "com.example.app" + std::to_string(a), GroupOwner::user,
                          std::nullopt);
    }
    for (int64_t k = 0; k < sampleCount; ++k) {
      const int64_t minuteOfDay = k % 1440;
      // The first sample is one minute past 1700000000, since k starts at 0.
      FindingsData::Sample sample{.timestamp = 1700000000 + 60 * (k + 1), .intervalSeconds = 60};
      // Pressure level 2 only for minutes 601 to 659 of each day, 59 minutes, and 1 otherwise.
      sample.memoryPressureLevel = minuteOfDay > 600 && minuteOfDay < 660 ? 2 : 1;
      // Swap grows 4 MiB per minute of the day and falls back to zero at each day's start: minute
      // 1439 holds 5756 MiB.
      sample.swapUsedBytes = static_cast<double>(minuteOfDay) * 4 * 1048576.0;
      // Only even samples carry app totals; odd ones build each usage without the value given in
      // the last argument of the even form.
      sample.hasAppTotals = k % 2 == 0;
      std::vector<std::pair<ProcessGroup, FindingsData::AppUsage>> usages;
      for (int a = 0; a < appCount; ++a) {
        // a % 4 sets the growth: apps with a % 4 == 0 stay at 256 MiB, while a % 4 == 3 reaches (1
        // + 12 * 3) * 256 MiB = 37 * 256 MiB at minute 720.
        const double footprint = (1 + static_cast<double>(minuteOfDay) / 60 * (a % 4)) * 268435456.0;
        if (sample.hasAppTotals) {
          usages.emplace_back(groups[a], FindingsData::AppUsage(1, 1, 0, 0, 1, footprint, {a, a + 1000}, footprint));
        } else {
          usages.emplace_back(groups[a], FindingsData::AppUsage(1, 1, 0, std::nullopt, 1, footprint, {a, a + 1000}));
        }
      }
      std::vector<DiagnosticReportCount> reports;
      // An agent crash every third minute of the first two hours, minutes 0 to 117, which gives 40
      // report rows of count 2 each day.
      if (minuteOfDay % 3 == 0 && minuteOfDay < 120) {
        const int64_t at = sample.timestamp - 30;
        reports.push_back(DiagnosticReportCount{"agent", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac,
                                                std::nullopt, "com.example.agent", 2, at, at});
      }
      // One cpuUsage report a day, stamped with the sample's own time.
      if (minuteOfDay == 700) {
        reports.push_back(DiagnosticReportCount{"indexer", DiagnosticReportKind::cpuUsage,
                                                DiagnosticReportOrigin::mac, std::nullopt, std::nullopt, 1,
                                                sample.timestamp, sample.timestamp});
      }
      built.append(sample, usages, {}, reports);
    }
    return built;
  }();
  return data;
}

void BM_MemoryRules(benchmark::State& state) {
  // The context is built outside the loop, so only the rules are timed.
  const RuleContext context(sixteenDays(), FindingsConfiguration{}, TimeZone::utc());
  for (auto _ : state) {
    auto growth = MemoryRules::growthFindings(context);
    auto pressure = MemoryRules::pressureFindings(context);
    benchmark::DoNotOptimize(growth);
    benchmark::DoNotOptimize(pressure);
  }
}
BENCHMARK(BM_MemoryRules)->Unit(benchmark::kMillisecond);

void BM_ReportRules(benchmark::State& state) {
  const RuleContext context(sixteenDays(), FindingsConfiguration{}, TimeZone::utc());
  for (auto _ : state) {
    // Both report rules run each iteration, over the same data the memory rules read.
    auto loops = ReportRules::crashLoopFindings(context);
    auto flagged = ReportRules::resourceFindings(context);
    benchmark::DoNotOptimize(loops);
    benchmark::DoNotOptimize(flagged);
  }
}
BENCHMARK(BM_ReportRules)->Unit(benchmark::kMillisecond);

}  // namespace
