#include <benchmark/benchmark.h>

#include "core/recording/TimelineBuckets.h"

// A timeline query puts every stored minute sample into its bucket: a month of
// minute samples in a zone with clock changes (March 2024 in Berlin).
static void BM_BucketsForAMonthOfMinuteSamples(benchmark::State& state) {
  const TimeZone berlin = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  const int64_t since = 1709247600;  // 2024-03-01 00:00 CET
  for (auto _ : state) {
    TimelineBuckets buckets(state.range(0), berlin, since);
    int64_t sum = 0;
    for (int64_t t = since + 60; t <= since + 31 * 86400; t += 60) {
      sum += buckets.bucketForSampleAt(t).start;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 31 * 1440);
}
BENCHMARK(BM_BucketsForAMonthOfMinuteSamples)->Arg(900)->Arg(3600)->Arg(86400)->Arg(7000);

// The app's question for one moment, a fresh value each time.
static void BM_BucketStart(benchmark::State& state) {
  const TimeZone berlin = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  int64_t t = 1711846800 - 86400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimelineBuckets::bucketStart(t, state.range(0), berlin));
    t += 61;
  }
}
BENCHMARK(BM_BucketStart)->Arg(900)->Arg(7200);
