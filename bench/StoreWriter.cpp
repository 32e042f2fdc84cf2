/*
 * Times StoreWriter::append on batches of five synthetic minute records written to a SQLite file
 * in a scratch folder, then reports stored bytes per record. minute derives values from the
 * timestamp, so consecutive records differ. The batch is built with the timer paused. One writer
 * stays open throughout, so the database grows across iterations.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreWriter.h"

namespace {

// A minute as the collector records it on a busy machine: 300 listed
// processes in 60 apps (every tenth a system one), app totals, power with a
// few blockers, an empty report list.
IntervalRecord minute(int64_t timestamp, const std::vector<ProcessGroup>& apps) {
  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = 60.0;
  // The first record's timestamp, 1,700,000,060, leaves 9 mod 17, giving 44.0.
  record.system.cpuPercent = 35.0 + static_cast<double>(timestamp % 17);
  record.system.battery = BatteryState{80.0, true, false, 6.5};
  record.system.memory = MemoryState{12'000'000'000, 800'000'000, 1'000'000'000, 1};
  record.quiet = QuietProcesses{250, 1.5, 0.75};
  for (int pid = 1; pid <= 300; ++pid) {
    // Work is in tenths from 0.0 to 11.2, varying by pid and minute; pid 300 falls to app 0.
    const double work = static_cast<double>((pid * 7 + timestamp) % 113) / 10.0;
    record.processes.push_back(ProcessRecord{pid * 3, "process-" + std::to_string(pid), apps[pid % apps.size()], work,
                                             work / 2, static_cast<uint64_t>(pid) << 20,
                                             static_cast<uint64_t>(pid * 4096)});
  }
  GroupTotals totals;
  for (size_t app = 0; app < apps.size(); ++app) {
    // App work ranges from 0.0 to 9.6 in tenths.
    const double work = static_cast<double>((app * 13 + static_cast<size_t>(timestamp)) % 97) / 10.0;
    totals.groups.push_back(
        GroupRecord{apps[app], work, work / 2, work / 10, work / 20, app * 8192, app % 3, (app + 1) << 24});
  }
  totals.quiet = QuietGroups{40, 2.0, 1.0, 0.1, 0.05};
  totals.quietSystem = QuietGroups{20, 3.0, 1.5, std::nullopt, std::nullopt};
  record.groupTotals = totals;
  PowerUsage power;
  power.asleepSeconds = 0;
  power.display = DisplayState{true, 1};
  power.userIdleSeconds = 12.0;
  power.sleepBlockers = {SleepBlocker{apps[1], SleepBlockerKind::system, 60.0, 1, 900.0},
                         SleepBlocker{apps[2], SleepBlockerKind::display, 30.0, 2, 120.0}};
  record.power = power;
  record.diagnosticReports = std::vector<DiagnosticReportCount>{};
  record.systemPowerWatts = 18.0;
  record.gpuUtilizationPercent = 12.0;
  return record;
}

void BM_AppendBatchesOfFiveRecords(benchmark::State& state) {
  ScratchFolder folder;
  // The file lives in the scratch folder and is removed with it when the function returns.
  const std::string path = (folder.path() / "quillmere.sqlite").string();
  std::vector<ProcessGroup> apps;
  for (int app = 0; app < 60; ++app) {
    const GroupOwner owner = app % 10 == 0 ? GroupOwner::system : GroupOwner::user;
    apps.emplace_back("App " + std::to_string(app), "com.example.app" + std::to_string(app), owner, std::nullopt);
  }

  StoreWriter writer(path);
  int64_t timestamp = 1'700'000'000;
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<IntervalRecord> batch;
    for (int i = 0; i < 5; ++i) {
      // Timestamps advance 60 s per record and carry across iterations, so every record is a new
      // minute.
      timestamp += 60;
      batch.push_back(minute(timestamp, apps));
    }
    state.ResumeTiming();
    writer.append(batch);
    records += 5;
  }
  state.SetItemsProcessed(records);

  // The database's own size once the WAL is folded in, per stored record.
  writer.connection()->execute("PRAGMA wal_checkpoint(TRUNCATE)");
  // file_size reads only the main database file, which is why the checkpoint must run first.
  const auto bytes = std::filesystem::file_size(path);
  state.counters["db_bytes_per_record"] =
      benchmark::Counter(records > 0 ? static_cast<double>(bytes) / static_cast<double>(records) : 0.0);
  state.counters["records"] = benchmark::Counter(static_cast<double>(records));
}
// At least two seconds of running, so the size per record comes from many batches.
BENCHMARK(BM_AppendBatchesOfFiveRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
