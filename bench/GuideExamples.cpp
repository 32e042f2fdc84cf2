#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "bench/BusyWeek.h"
#include "core/reader/DatabaseGuide.h"
#include "core/reader/StoreReader.h"
#include "core/storage/StoreError.h"
#include "core/storage/WriterOpenCheck.h"
#include "tests/support/GuideText.h"

// The database guide's example queries on the busy week, run as
// `quillmere query` runs them: the reader the tool opens, the query guard
// with its time limit, at most 1000 rows. Each must answer well within the
// limit (under 1 s on a quiet machine).
namespace {

// The busy week ending at this minute, since the examples count back from
// unixepoch().
const BusyWeek::ScratchDatabase& busyWeek() {
  static const BusyWeek::ScratchDatabase week(static_cast<int64_t>(std::time(nullptr)) / 60 * 60 -
                                              (BusyWeek::minutes - 1) * 60);
  return week;
}

// The example by its place in the guide (0 to 3).
void BM_GuideExampleOnABusyWeek(benchmark::State& state) {
  const std::vector<std::string> examples = testing_support::guideExamples(DatabaseGuide::text());
  const std::string& sql = examples.at(static_cast<size_t>(state.range(0)));
  StoreReader reader(busyWeek().path(), WriterOpenCheck::intactCheckLimit);
  size_t rows = 0;
  for (auto _ : state) {
    try {
      const QueryResult result = reader.query(sql, 1000);
      rows = result.rows.size();
      benchmark::DoNotOptimize(result);
    } catch (const StoreError& error) {
      // What the tool would print instead of an answer ("query stopped after 3.0 s").
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows));
}
BENCHMARK(BM_GuideExampleOnABusyWeek)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The tool's whole answer: opening the reader, with its intact check, then
// the energy-by-day example.
void BM_OpenAndFirstGuideExample(benchmark::State& state) {
  const std::string sql = testing_support::guideExamples(DatabaseGuide::text()).at(0);
  for (auto _ : state) {
    try {
      StoreReader reader(busyWeek().path(), WriterOpenCheck::intactCheckLimit);
      benchmark::DoNotOptimize(reader.query(sql, 1000));
    } catch (const StoreError& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
}
BENCHMARK(BM_OpenAndFirstGuideExample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
