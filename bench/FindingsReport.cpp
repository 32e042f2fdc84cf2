/*
 * Times the whole findings report, and the data load beneath it, over one busy week written into a
 * scratch database. Every benchmark reads the same static database through busyWeek(), so the
 * week's rows are written only on the first call and reused by every later run in the process. The
 * report benchmark runs with 0, 1, 4 and 8 connections on the same rules, period and zone, so only
 * the connection count differs between the four captures.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BusyWeek.h"
#include "core/findings/StoreFindings.h"

namespace {

// A whole minute: 1'700'000'040 / 60 = 28'333'334, so every row the week writes lands on a minute
// boundary.
constexpr int64_t firstMinute = 1'700'000'040;

const BusyWeek::ScratchDatabase& busyWeek() {
  static const BusyWeek::ScratchDatabase week(firstMinute);
  return week;
}

// Connections 0 chooses by the machine's load, as the app's reports do.
void BM_FindingsReportOverABusyWeek(benchmark::State& state, int connections) {
  const BusyWeek::ScratchDatabase& week = busyWeek();
  const std::set<FindingRule> rules(FindingRules::all.begin(), FindingRules::all.end());
  // Falls back to UTC when the named zone cannot be loaded, so the benchmark still runs.
  const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  size_t findings = 0;
  for (auto _ : state) {
    const FindingsReport report = StoreFindings::findingsReport(week.path(), ReadOnlyOpen::Mode::shared, week.since(),
                                                                week.until(), FindingsConfiguration::standard, zone,
                                                                rules, FindingsEngine::RuleFamilies::standard(),
                                                                connections);
    // Only the last iteration's count survives the loop and becomes the counter.
    findings = report.findings.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["findings"] = benchmark::Counter(static_cast<double>(findings));
}
BENCHMARK_CAPTURE(BM_FindingsReportOverABusyWeek, byLoad, 0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_FindingsReportOverABusyWeek, oneConnection, 1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_FindingsReportOverABusyWeek, fourConnections, 4)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_FindingsReportOverABusyWeek, eightConnections, 8)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FindingsDataOfABusyWeek(benchmark::State& state) {
  const BusyWeek::ScratchDatabase& week = busyWeek();
  for (auto _ : state) {
    // The rows alone, without any rule run on them, so the difference to the report benchmark is
    // the rules' share.
    const FindingsData data =
        StoreFindings::findingsData(week.path(), ReadOnlyOpen::Mode::shared, week.since(), week.until());
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_FindingsDataOfABusyWeek)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
