/*
 * Times the store's upkeep on busy data: one maintenance step that rolls six hours of minute rows
 * into hourly rows, the same step inside a full maintain run, and the span totals of one busy day
 * built in memory. The six hours are written once into a template database; each iteration copies
 * it afresh, so every timed step starts from the same unrolled rows. Copying, checking and the
 * maintain run are kept out of the timing by pausing it, so the reported time is the single step.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/StoreWriter.h"
#include "core/storage/StoredRowReaders.h"

namespace {

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;
// 2024-03-08 00:00 UTC.
constexpr int64_t start = 1709856000;
constexpr int processCount = 300;
constexpr int appCount = 60;

// A private folder removed with everything in it at exit.
class Scratch {
 public:
  // mkdtemp replaces the XXXXXX in place and creates the folder; if it fails, path_ stays empty
  // and file() yields bare names, relative to the working directory.
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One minute of a busy machine: 300 listed processes in 60 apps, coalition
// totals for every app, a battery running down, power and two blockers.
IntervalRecord busyMinute(int64_t ts, const std::vector<ProcessGroup>& groups) {
  IntervalRecord record;
  record.timestamp = ts;
  record.intervalSeconds = 60;
  record.system.cpuPercent = 35;
  record.system.memory = MemoryState{12'000'000'000, 1'000'000'000, 0, 1};
  // The first value falls 0.25 per minute over an 80-minute cycle: minute index 79 gives 90 - 79 *
  // 0.25 = 70.25, index 80 starts again at 90.
  record.system.battery = BatteryState{90.0 - static_cast<double>((ts / 60) % 80) * 0.25, true, false, 9.5};
  record.quiet = QuietProcesses{200, 1.5, 0.75};
  GroupTotals totals;
  for (int pid = 1; pid <= processCount; ++pid) {
    // pid % 60 picks the group, so pid 60 goes to groups[0] and each of the 60 groups gets 5 of
    // the 300 processes.
    const ProcessGroup& group = groups[static_cast<size_t>(pid % appCount)];
    record.processes.push_back(ProcessRecord{pid, "process " + std::to_string(pid), group, 0.05 * (pid % 7), 0.02,
                                             static_cast<uint64_t>(pid) << 20, 4096});
  }
  for (const ProcessGroup& group : groups) {
    totals.groups.push_back(GroupRecord{group, 0.5, 0.25, 0.01, std::nullopt, 8192, 1, 64ULL << 20});
  }
  totals.quiet = QuietGroups{40, 0.5, 0.25, std::nullopt, std::nullopt};
  totals.quietSystem = QuietGroups{80, 2, 1, std::nullopt, std::nullopt};
  record.groupTotals = totals;
  PowerUsage power;
  power.display = DisplayState{true, 1};
  power.userIdleSeconds = 20;
  power.sleepBlockers = {SleepBlocker{groups[1], SleepBlockerKind::system, 60, 1, 600},
                         SleepBlocker{groups[2], SleepBlockerKind::display, 60, 1, 60}};
  record.power = power;
  record.systemPowerWatts = 14;
  return record;
}

// Six hours of busy minutes, written once and copied for every run.
const std::string& sixHoursTemplate(const Scratch& scratch) {
  // The lambda runs once per process, on the first call, writing into the folder of the scratch
  // passed then; later calls return that same path.
  static const std::string path = [&] {
    const std::string file = scratch.file("template.sqlite");
    std::vector<ProcessGroup> groups;
    for (int app = 0; app < appCount; ++app) {
      groups.emplace_back("App " + std::to_string(app), "com.example.app" + std::to_string(app), GroupOwner::user,
                          std::nullopt);
    }
    StoreWriter writer(file);
    std::vector<IntervalRecord> batch;
    // Minutes start + 60 through start + 6 h: 360 of them, appended in six batches of 60, so the
    // batch is empty when the loop ends.
    for (int64_t ts = start + 60; ts <= start + 6 * hour; ts += 60) {
      batch.push_back(busyMinute(ts, groups));
      if (batch.size() == 60) {
        writer.append(batch);
        batch.clear();
      }
    }
    // One later minute, so that the six hours are older than the minute window.
    batch.push_back(busyMinute(start + 6 * hour + day, groups));
    writer.append(batch);
    // copyDatabase copies the main file only, so the template's rows are checkpointed into it
    // before it is copied.
    writer.checkpointTruncate(1000);
    return file;
  }();
  return path;
}

void copyDatabase(const std::string& from, const std::string& to) {
  // copy_file with default options throws if the target exists, so the previous copy and its -wal
  // and -shm files are removed first.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(to + suffix);
  }
  std::filesystem::copy_file(from, to);
}

// One maintenance step that rolls six hours of busy minutes into hourly rows.
void BM_MaintenanceStepSixBusyHours(benchmark::State& state) {
  Scratch scratch;
  const std::string& source = sixHoursTemplate(scratch);
  const std::string work = scratch.file("work.sqlite");
  // Now is start + 6 h + day, the later minute, so the six hours lie more than the first value,
  // one day, in the past.
  const RetentionPolicy retention{day, 90 * day};
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copyDatabase(source, work);
    {
      // The writer lives in this scope so it closes before the second copy and the maintain run
      // open their own files.
      StoreWriter writer(work);
      state.ResumeTiming();
      const MaintenanceStep step = writer.maintenanceStep(start + 6 * hour + day, retention, TimeZone::utc(),
                                                          StoreWriter::maintenanceHoursPerStep);
      state.PauseTiming();
      const auto* rolled = std::get_if<MaintenanceStep::RolledMinutes>(&step.value);
      // A step that rolled anything other than six hours would time different work, so the run is
      // marked as failed.
      if (rolled == nullptr || rolled->hours != 6) {
        state.SkipWithError("the step did not roll six hours");
      }
      // The same step inside a run of steps, as the collector times it.
      copyDatabase(source, work + ".run");
    }
    {
      StoreWriter writer(work + ".run");
      const MaintenanceSummary summary = writer.maintain(start + 6 * hour + day, retention, TimeZone::utc(),
                                                         StoreWriter::maintenanceHoursPerStep, UINT64_MAX, 0);
      // Keeps the longest step seen over all iterations, in seconds.
      longest = std::max(longest, summary.longestStepSeconds);
    }
    state.ResumeTiming();
  }
  state.counters["longest_step_ms"] = longest * 1000;
  // 360 minutes * 300 processes = 108'000 process rows rolled per step.
  state.counters["process_rows"] = 360.0 * processCount;
}
// Fixed at five iterations, since each one copies the database twice and runs a full maintain
// outside the timing.
BENCHMARK(BM_MaintenanceStepSixBusyHours)->Unit(benchmark::kMillisecond)->Iterations(5);

// Span totals of one day of busy minutes (1440 samples, 300 processes each),
// fed from memory as the row walkers hand them out.
void BM_SpanTotalsOfOneDay(benchmark::State& state) {
  std::vector<SampleRow> samples;
  std::vector<ProcessUsageRow> processes;
  std::vector<GroupUsageRow> groups;
  // Built once outside the loop: 1440 samples, 1440 * 300 = 432'000 process rows and 1440 * 60 =
  // 86'400 group rows, 519'840 in all.
  for (int64_t minute = 1; minute <= 1440; ++minute) {
    const int64_t ts = start + minute * 60;
    SampleRow sample;
    sample.timestamp = ts;
    sample.intervalSeconds = 60;
    sample.cpuPercent = 30;
    sample.onBattery = true;
    sample.batteryPercent = 90.0 - static_cast<double>(minute % 80) * 0.25;
    sample.memUsedBytes = 12'000'000'000;
    sample.quietGroups = QuietGroups{40, 0.5, 0.25, std::nullopt, std::nullopt};
    sample.asleepSeconds = 0;
    sample.displayOn = true;
    samples.push_back(sample);
    for (int pid = 1; pid <= processCount; ++pid) {
      processes.push_back(ProcessUsageRow{ts, pid, pid % appCount + 1, pid, 0.05, 0.02, 1 << 20, 4096});
    }
    for (int app = 1; app <= appCount; ++app) {
      groups.push_back(GroupUsageRow{ts, app, 0.5, 0.25, 0.01, std::nullopt, 8192, 1, 64 << 20});
    }
  }
  for (auto _ : state) {
    // A new MinuteTotals each iteration, so every pass adds all rows into empty totals: samples
    // first, then process rows, then group rows.
    MinuteTotals minutes(true, 91, {});
    for (const SampleRow& row : samples) {
      minutes.add(row);
    }
    for (const ProcessUsageRow& row : processes) {
      minutes.add(row);
    }
    for (const GroupUsageRow& row : groups) {
      minutes.add(row);
    }
    SpanTotals totals = minutes.spanTotals();
    benchmark::DoNotOptimize(totals);
  }
  state.counters["rows"] = static_cast<double>(samples.size() + processes.size() + groups.size());
}
BENCHMARK(BM_SpanTotalsOfOneDay)->Unit(benchmark::kMillisecond);

}  // namespace
