#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/reader/UsageTotalsCache.h"
#include "core/storage/Connection.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreWriter.h"

// The usage report of a week and the timeline of a day (60-second buckets)
// on the database of a busy machine. Readers choose their number of
// connections by the machine's load unless a benchmark fixes it. The database: 16 days of minute rows with 300 listed
// processes in 60 apps every minute, and 90 days of hourly rows before them.
namespace {

constexpr int64_t kProcesses = 300;
constexpr int64_t kApps = 60;
constexpr int64_t kMinuteDays = 16;
constexpr int64_t kHourlyDays = 90;
// 2024-06-01 00:00 UTC: the newest sample.
constexpr int64_t kNow = 1717200000;
constexpr int64_t kMinutesFrom = kNow - kMinuteDays * 86400;

ProcessGroup appNumber(int64_t index) {
  return ProcessGroup("App " + std::to_string(index), "com.example.app" + std::to_string(index), GroupOwner::user,
                      std::nullopt);
}

IntervalRecord busyMinute(int64_t ts, const std::vector<ProcessGroup>& apps) {
  IntervalRecord record;
  record.timestamp = ts;
  record.intervalSeconds = 60;
  record.system.cpuPercent = 180;
  record.system.battery = BatteryState{50 + static_cast<double>(ts % 3000) / 100, true, false, 12};
  record.system.memory = MemoryState{12000000000, 1000000000, 500000000, 1};
  const double wave = static_cast<double>(ts % 600) / 600;
  for (int64_t i = 0; i < kProcesses; ++i) {
    ProcessRecord process;
    process.pid = static_cast<int32_t>(1000 + i);
    process.name = "process-" + std::to_string(i);
    process.group = apps[static_cast<size_t>(i % kApps)];
    process.cpuSeconds = 0.05 + wave * static_cast<double>(i % 7);
    process.energyJoules = process.cpuSeconds * 2;
    process.footprintBytes = static_cast<uint64_t>(50000000 + i * 100000);
    process.diskWrittenBytes = static_cast<uint64_t>(i * 1000);
    record.processes.push_back(std::move(process));
  }
  GroupTotals totals;
  for (int64_t a = 0; a < kApps; ++a) {
    GroupRecord group;
    group.group = apps[static_cast<size_t>(a)];
    group.cpuSeconds = 1 + wave * static_cast<double>(a % 5);
    group.energyJoules = group.cpuSeconds * 2;
    group.footprintBytes = static_cast<uint64_t>(300000000 + a * 1000000);
    group.tasksStarted = 1;
    totals.groups.push_back(std::move(group));
  }
  totals.quiet = QuietGroups{20, 0.5, 1, std::nullopt, std::nullopt};
  record.groupTotals = std::move(totals);
  return record;
}

// The hourly rows of the 90 days before the minute rows, with the ids the
// writer gave the names and apps.
void writeHourlyRows(Connection& connection) {
  std::unordered_map<std::string, int64_t> nameIDs;
  {
    Statement names = connection.prepare("SELECT id, name FROM process_name");
    while (names.step()) nameIDs[names.text(1)] = names.int64(0);
  }
  std::unordered_map<std::string, int64_t> groupIDs;
  {
    Statement groups = connection.prepare("SELECT id, name FROM process_group");
    while (groups.step()) groupIDs[groups.text(1)] = groups.int64(0);
  }
  connection.execute("BEGIN");
  for (int64_t start = kMinutesFrom - kHourlyDays * 86400; start < kMinutesFrom; start += 3600) {
    RollupSpan span{start, start + 3600, {}};
    SampleAccumulator& system = span.totals.system;
    system.count = 60;
    system.firstTimestamp = start + 60;
    system.lastTimestamp = start + 3600;
    system.recordedSeconds = 3600;
    system.cpuPercentSeconds = 3600 * 150;
    system.maxMemoryPressureLevel = 1;
    system.samplesWithAppTotals = 60;
    span.totals.cpuSeconds = 5000;
    span.totals.energyJoules = 10000;
    for (int64_t a = 0; a < kApps; ++a) {
      AppTotal app;
      app.cpuSeconds = 60;
      app.energyJoules = 120;
      app.sampleCount = 60;
      app.samplesWithTotals = 60;
      app.maxFootprintBytes = 300000000;
      span.totals.apps[groupIDs.at("App " + std::to_string(a))] = app;
    }
    for (int64_t i = 0; i < kProcesses; ++i) {
      UsageTotal usage;
      usage.cpuSeconds = 10;
      usage.energyJoules = 20;
      usage.sampleCount = 60;
      usage.maxFootprintBytes = 50000000;
      span.totals.names[NameKey{nameIDs.at("process-" + std::to_string(i)),
                                groupIDs.at("App " + std::to_string(i % kApps))}] = usage;
    }
    writeRollupRows(connection, RollupTier::hourly, span, std::nullopt);
  }
  connection.execute("COMMIT");
}

// Built once per run in a temporary folder, removed at exit.
class BusyDatabase {
 public:
  BusyDatabase() {
    folder_ = std::filesystem::temp_directory_path() / ("quillmere-bench-usage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "quillmere.sqlite").string();
    std::vector<ProcessGroup> apps;
    for (int64_t a = 0; a < kApps; ++a) apps.push_back(appNumber(a));
    {
      StoreWriter writer(path_);
      std::vector<IntervalRecord> batch;
      for (int64_t ts = kMinutesFrom + 60; ts <= kNow; ts += 60) {
        batch.push_back(busyMinute(ts, apps));
        if (batch.size() == 240) {
          writer.append(batch);
          batch.clear();
        }
      }
      writer.append(batch);
      writeHourlyRows(*writer.connection());
    }
  }
  ~BusyDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

const BusyDatabase& busyDatabase() {
  static const BusyDatabase database;
  return database;
}

// The app's week: up to the half hour before the newest sample, so both ends
// cut an hour.
constexpr int64_t kWeekUntil = kNow - 1830;
constexpr int64_t kWeekSince = kWeekUntil - 7 * 86400;

// The first answer: nothing kept from an earlier report. Connections 0
// chooses by the machine's load, as the app's reports do.
void BM_UsageReportOfAWeek(benchmark::State& state, int connections) {
  StoreReader reader(busyDatabase().path());
  reader.setScanConnections(connections);
  for (auto _ : state) {
    reader.setUsageTotalsCache(std::make_shared<UsageTotalsCache>());
    benchmark::DoNotOptimize(reader.usageReport(kWeekSince, kWeekUntil, 25));
  }
}
BENCHMARK_CAPTURE(BM_UsageReportOfAWeek, byLoad, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UsageReportOfAWeek, oneConnection, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UsageReportOfAWeek, fourConnections, 4)->Unit(benchmark::kMillisecond);
// How the first answer scales with the connections an idle machine of six
// or eight cores gives it.
BENCHMARK_CAPTURE(BM_UsageReportOfAWeek, sixConnections, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UsageReportOfAWeek, eightConnections, 8)->Unit(benchmark::kMillisecond);

// The same question again, as the app's refresh asks it every minute.
void BM_UsageReportOfAWeekRepeated(benchmark::State& state) {
  StoreReader reader(busyDatabase().path());
  reader.usageReport(kWeekSince, kWeekUntil, 25);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.usageReport(kWeekSince, kWeekUntil, 25));
  }
}
BENCHMARK(BM_UsageReportOfAWeekRepeated)->Unit(benchmark::kMillisecond);

// One pass on one connection with nothing kept: how every report was read before.
void BM_UsageReportOfAWeekInOnePass(benchmark::State& state) {
  StoreReader reader(busyDatabase().path());
  reader.setUsageTotalsCache(nullptr);
  reader.setScanConnections(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.usageReport(kWeekSince, kWeekUntil, 25));
  }
}
BENCHMARK(BM_UsageReportOfAWeekInOnePass)->Unit(benchmark::kMillisecond);

// Connections 0 chooses by the machine's load, as the app's timelines do.
void BM_TimelineOfADayInMinutes(benchmark::State& state, int connections) {
  StoreReader reader(busyDatabase().path());
  reader.setScanConnections(connections);
  const TimeZone zone = TimeZone::named("Europe/Berlin").value_or(TimeZone::utc());
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.timeline(kNow - 86400, kNow, 60, zone));
  }
}
BENCHMARK_CAPTURE(BM_TimelineOfADayInMinutes, byLoad, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TimelineOfADayInMinutes, oneConnection, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TimelineOfADayInMinutes, fourConnections, 4)->Unit(benchmark::kMillisecond);

// A week that only hourly rows cover, a month before the minute rows.
void BM_UsageReportOfAWeekOfHours(benchmark::State& state) {
  StoreReader reader(busyDatabase().path());
  const int64_t until = kMinutesFrom - 30 * 86400;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.usageReport(until - 7 * 86400, until, 25));
  }
}
BENCHMARK(BM_UsageReportOfAWeekOfHours)->Unit(benchmark::kMillisecond);

// The whole stored history: 90 days of hourly rows and 16 days of minutes.
void BM_UsageReportOfAllTiers(benchmark::State& state) {
  StoreReader reader(busyDatabase().path());
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.usageReport(kMinutesFrom - kHourlyDays * 86400, kNow, 25));
  }
}
BENCHMARK(BM_UsageReportOfAllTiers)->Unit(benchmark::kMillisecond);

}  // namespace
