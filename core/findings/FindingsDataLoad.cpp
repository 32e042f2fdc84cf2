#include <algorithm>
#include <limits>
#include <map>

#include "base/MemoryAdvice.h"
#include "core/findings/FindingsData.h"
#include "core/findings/IdPositions.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

// Loading the minute data of a period. Four statements, each scanned in
// ascending ts, are merged in one pass by sample; a table or column that the
// database's schema version lacks is replaced by a constant in the SQL. The
// processes, most of the rows, are read by a fifth statement sample by
// sample, for the samples whose processes are read only: their rows then
// carry no ts to read and compare.

namespace {

// One app's running totals while one sample is read.
struct Partial {
  // Sums over the app's process rows of the sample.
  double listedCpu = 0;
  double energy = 0;
  double disk = 0;
  double footprint = 0;
  bool hasProcesses = false;
  std::vector<int32_t> pids;
  // Sums over the app's app-totals rows of the sample.
  struct Kernel {
    double cpu = 0;
    double energy = 0;
    double disk = 0;
    double tasks = 0;
  };
  std::optional<Kernel> kernel;
  std::optional<double> kernelFootprint;
  bool kernelFootprintMissing = false;

  // Back to zero, keeping the capacity of the pid list.
  void clear() {
    std::vector<int32_t> buffer = std::move(pids);
    buffer.clear();
    *this = Partial{};
    pids = std::move(buffer);
  }
};

std::string sampleQuery(int64_t version) {
  std::string sql =
      "SELECT ts, interval_s, cpu_pct, on_battery, battery_pct, discharge_w, mem_pressure_level, swap_used_bytes, ";
  sql += StoredRowReaders::columnsFrom(version, 3, "quiet_groups IS NOT NULL", "0");
  sql += ", ";
  sql += StoredRowReaders::columnsFrom(version, 4, "asleep_s, display_on, user_idle_s", "NULL, NULL, NULL");
  sql += ", ";
  sql += StoredRowReaders::columnsFrom(version, 5, "diagnostic_reports_checked");
  sql += ", ";
  sql += StoredRowReaders::columnsFrom(version, 8, "quiet_system_groups IS NOT NULL, ifnull(quiet_system_cpu_s, 0.0)",
                                       "0, 0.0");
  sql += " FROM sample WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
  return sql;
}

// Where a process row's figures are in processQuery.
constexpr MinuteStretchScan::ProcessFeed::Columns processColumns{6, 1, 2, 3, 4, 5, 0};

std::string processQuery(int64_t version) {
  return "SELECT " + StoredRowReaders::columnsFrom(version, 2, "group_id") +
         ", cpu_s, energy_j, footprint_bytes, disk_written_bytes, pid, name_id FROM process_usage WHERE ts = ?1";
}

std::string appTotalsQuery(int64_t version) {
  if (version < 3) {
    return "SELECT 0, 0, 0.0, 0.0, 0, 0, NULL WHERE 0";
  }
  return std::string("SELECT ts, group_id, cpu_s, energy_j, disk_written_bytes, tasks_started, ") +
         StoredRowReaders::columnsFrom(version, 7, "footprint_bytes") +
         " FROM group_usage WHERE ts > ?1 AND ts <= ?2 ORDER BY ts";
}

std::string blockerQuery(int64_t version) {
  if (version > 3) {
    return "SELECT ts, group_id, kind, held_s, assertions, oldest_age_s FROM sleep_blocker WHERE ts > ?1 AND ts <= ?2 "
           "ORDER BY ts";
  }
  return "SELECT 0, 0, '', 0.0, 0, 0.0 WHERE 0";
}

std::string reportQuery(int64_t version) {
  if (version > 4) {
    return "SELECT r.ts, n.name, r.kind, r.origin, r.simulator_device, r.coalition, r.reports, r.first_report_at, "
           "r.last_report_at FROM diagnostic_report AS r JOIN process_name AS n ON n.id = r.name_id "
           "WHERE r.ts > ?1 AND r.ts <= ?2 ORDER BY r.ts";
  }
  return "SELECT 0, '', '', '', NULL, NULL, 0, 0, 0 WHERE 0";
}

// A statement scanned once, holding its current row while one is pending.
class RowStream {
 public:
  RowStream(Statement statement, int64_t from, int64_t until, bool bind) : statement_(std::move(statement)) {
    if (bind) {
      statement_.bindInt64(from, 1);
      statement_.bindInt64(until, 2);
    }
  }

  // Steps once to hold the first row.
  void start() { next(); }
  // A row is pending and its ts is at or before `timestamp`.
  bool pendingAtOrBefore(int64_t timestamp) const { return pending_ && timestamp_ <= timestamp; }
  bool pendingAt(int64_t timestamp) const { return timestamp_ == timestamp; }
  void next() {
    pending_ = statement_.step();
    timestamp_ = pending_ ? statement_.int64(0) : 0;
  }
  const Statement& row() const { return statement_; }

 private:
  Statement statement_;
  bool pending_ = false;
  int64_t timestamp_ = 0;
};

// The row's figures; its pids go to `processIDs`. In a sample whose
// processes were not read, all of the app's CPU time counts as listed.
FindingsData::AppFigures usageFrom(Partial& partial, bool sampleHasAppTotals, bool processesRead,
                                   std::vector<int32_t>& processIDs) {
  FindingsData::AppFigures usage;
  const bool kernel = sampleHasAppTotals && partial.kernel.has_value();
  if (kernel) {
    usage.cpuSeconds = partial.kernel->cpu;
    usage.energyJoules = partial.kernel->energy;
    usage.diskWrittenBytes = partial.kernel->disk;
    usage.tasksStarted = partial.kernel->tasks;
    if (!partial.kernelFootprintMissing) {
      usage.appFootprintBytes = partial.kernelFootprint;
    }
  } else {
    usage.cpuSeconds = partial.listedCpu;
    usage.energyJoules = partial.energy;
    usage.diskWrittenBytes = partial.disk;
    if (sampleHasAppTotals) {
      usage.tasksStarted = 0.0;
    }
  }
  usage.listedCpuSeconds = processesRead ? partial.listedCpu : usage.cpuSeconds;
  if (partial.hasProcesses) {
    usage.footprintBytes = partial.footprint;
  }
  // The rows come by (ts, pid), their primary key, so normally in order.
  if (!std::is_sorted(partial.pids.begin(), partial.pids.end())) {
    std::sort(partial.pids.begin(), partial.pids.end());
  }
  processIDs.insert(processIDs.end(), partial.pids.begin(), partial.pids.end());
  return usage;
}

FindingsData::Sample sampleFrom(const Statement& row) {
  FindingsData::Sample sample;
  sample.timestamp = row.int64(0);
  sample.intervalSeconds = row.real(1);
  sample.cpuPercent = row.real(2);
  if (!row.isNull(3)) {
    sample.onBattery = row.int64(3) != 0;
  }
  sample.batteryPercent = row.optionalReal(4);
  sample.dischargeWatts = row.optionalReal(5);
  sample.memoryPressureLevel = row.int64(6);
  sample.swapUsedBytes = static_cast<double>(row.int64(7));
  sample.hasAppTotals = row.int64(8) != 0;
  sample.asleepSeconds = row.optionalReal(9);
  if (!row.isNull(10)) {
    sample.displayOn = row.int64(10) != 0;
  }
  sample.userIdleSeconds = row.optionalReal(11);
  sample.checkedDiagnosticReports = !row.isNull(12) && row.int64(12) == 1;
  sample.hasSystemGroups = row.int64(13) != 0;
  sample.quietSystemCpuSeconds = row.real(14);
  return sample;
}

// The number of samples in the period, for reserving room.
size_t countSamples(Connection& connection, int64_t from, int64_t until) {
  Statement statement = connection.prepare("SELECT count(*) FROM sample WHERE ts > ?1 AND ts <= ?2");
  statement.bindInt64(from, 1);
  statement.bindInt64(until, 2);
  statement.step();
  return static_cast<size_t>(std::max<int64_t>(statement.int64(0), 0));
}

}  // namespace

FindingsData FindingsData::load(Connection& connection, int64_t from, int64_t until) {
  return load(connection, from, until, std::numeric_limits<int64_t>::min());
}

FindingsData FindingsData::load(Connection& connection, int64_t from, int64_t until, int64_t kernelFiguresThrough) {
  return load(connection, from, until, kernelFiguresThrough, nullptr);
}

FindingsData FindingsData::load(Connection& connection, int64_t from, int64_t until, int64_t kernelFiguresThrough,
                                MinuteStretchScan::ProcessFeed* feed) {
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);

  FindingsData data;
  std::vector<std::pair<int64_t, size_t>> appOfGroup;
  if (version >= 2) {
    const auto groups = StoredRowReaders::loadProcessGroups(connection);
    // Equal groups share the app of their smallest id.
    std::map<int64_t, const ProcessGroup*> byID;
    for (const auto& [id, group] : groups) {
      byID.emplace(id, &group);
    }
    for (const auto& [id, group] : byID) {
      appOfGroup.emplace_back(id, data.internApp(*group));
    }
    data.simulatorDevices = StoredRowReaders::loadSimulatorDevices(connection);
  }
  // Group id to app index, for every row read.
  const IdPositions groupApps(appOfGroup);
  const auto appOf = [&groupApps](const Statement& row, int column) -> std::optional<size_t> {
    const std::optional<int64_t> groupID = row.optionalInt64(column);
    if (!groupID) {
      return std::nullopt;
    }
    return groupApps.find(*groupID);
  };

  Statement sampleStatement = connection.prepare(sampleQuery(version));
  // Bound to each sample whose processes are read.
  Statement processes = connection.prepare(processQuery(version));
  RowStream appTotals(connection.prepare(appTotalsQuery(version)), from, until, version >= 3);
  RowStream blockerRows(connection.prepare(blockerQuery(version)), from, until, version > 3);
  RowStream reportRows(connection.prepare(reportQuery(version)), from, until, version > 4);
  sampleStatement.bindInt64(from, 1);
  sampleStatement.bindInt64(until, 2);

  // Room for the samples and offsets at once, and for the rows once the
  // first samples show how many a sample has: the lists are large, and
  // growing them step by step would copy every row several times.
  const size_t sampleCount = countSamples(connection, from, until);
  data.samples.reserve(sampleCount);
  data.rowStart.reserve(sampleCount + 1);
  data.blockerStart.reserve(sampleCount + 1);
  data.reportStart.reserve(sampleCount + 1);
  constexpr size_t rowEstimateSamples = 32;

  appTotals.start();
  blockerRows.start();
  reportRows.start();

  // The partial totals of the current sample, by app index, and the apps
  // touched in it.
  std::vector<Partial> partials(data.apps.size());
  std::vector<uint8_t> isTouched(data.apps.size(), 0);
  std::vector<size_t> touched;
  const auto partialOf = [&partials, &isTouched, &touched](size_t app) -> Partial& {
    if (isTouched[app] == 0) {
      isTouched[app] = 1;
      touched.push_back(app);
    }
    return partials[app];
  };

  while (sampleStatement.step()) {
    const int64_t timestamp = sampleStatement.int64(0);
    const bool hasAppTotals = sampleStatement.int64(8) != 0;
    for (size_t app : touched) {
      partials[app].clear();
      isTouched[app] = 0;
    }
    touched.clear();

    // A kernel row without a footprint leaves the app's memory to its processes.
    bool footprintsFromKernel = true;
    for (; appTotals.pendingAtOrBefore(timestamp); appTotals.next()) {
      const Statement& row = appTotals.row();
      if (!appTotals.pendingAt(timestamp)) {
        continue;
      }
      if (const auto app = appOf(row, 1)) {
        Partial& partial = partialOf(*app);
        Partial::Kernel kernel = partial.kernel.value_or(Partial::Kernel{});
        kernel.cpu += row.real(2);
        kernel.energy += row.real(3);
        kernel.disk += row.real(4);
        kernel.tasks += row.real(5);
        partial.kernel = kernel;
        // One call for a footprint present, as most are.
        if (const std::optional<double> footprint = row.optionalReal(6)) {
          partial.kernelFootprint = partial.kernelFootprint.value_or(0.0) + *footprint;
        } else {
          partial.kernelFootprintMissing = true;
          footprintsFromKernel = false;
        }
      }
    }

    const bool readProcesses = timestamp > kernelFiguresThrough || !hasAppTotals || !footprintsFromKernel;
    if (readProcesses) {
      processes.reset();
      processes.bindInt64(timestamp, 1);
      while (processes.step()) {
        // Each column read once: the integer figures made doubles are what
        // reading them as reals gives, the pid's low 32 bits its int32 value.
        const ProcessUsageRow row = MinuteStretchScan::ProcessFeed::rowOf(processes, timestamp, processColumns);
        if (feed != nullptr) {
          feed->add(row);
        }
        if (const std::optional<size_t> app = row.groupID ? groupApps.find(*row.groupID) : std::nullopt) {
          Partial& partial = partialOf(*app);
          partial.listedCpu += row.cpuSeconds;
          partial.energy += row.energyJoules;
          partial.footprint += row.footprintBytes;
          partial.disk += row.diskWrittenBytes;
          partial.hasProcesses = true;
          partial.pids.push_back(row.pid);
        }
      }
    }

    for (; blockerRows.pendingAtOrBefore(timestamp); blockerRows.next()) {
      const Statement& row = blockerRows.row();
      if (!blockerRows.pendingAt(timestamp)) {
        continue;
      }
      const auto app = appOf(row, 1);
      // Kinds and origins are ASCII words: their raw text parses as the
      // checked one does, without a copy.
      const auto kind = parseSleepBlockerKind(row.rawText(2));
      if (app && kind) {
        data.blockers.push_back(Blocker{*app, *kind, row.real(3), row.int64(4), row.real(5)});
      }
    }

    for (; reportRows.pendingAtOrBefore(timestamp); reportRows.next()) {
      const Statement& row = reportRows.row();
      if (!reportRows.pendingAt(timestamp)) {
        continue;
      }
      const auto kind = parseDiagnosticReportKind(row.rawText(2));
      const auto origin = parseDiagnosticReportOrigin(row.rawText(3));
      if (kind && origin) {
        DiagnosticReportCount count;
        count.processName = row.text(1);
        count.kind = *kind;
        count.origin = *origin;
        count.simulatorDevice = row.optionalText(4);
        count.coalition = row.optionalText(5);
        count.reports = row.int64(6);
        count.firstReportedAt = row.int64(7);
        count.lastReportedAt = row.int64(8);
        data.reports.push_back(std::move(count));
      }
    }

    std::sort(touched.begin(), touched.end());
    for (size_t app : touched) {
      data.rows.push_back(Row{app, usageFrom(partials[app], hasAppTotals, readProcesses, data.processIDs)});
      data.processStart.push_back(data.processIDs.size());
    }
    data.samples.push_back(sampleFrom(sampleStatement));
    data.rowStart.push_back(data.rows.size());
    if (data.samples.size() == rowEstimateSamples && sampleCount > rowEstimateSamples) {
      data.rows.reserve(data.rows.size() / rowEstimateSamples * sampleCount * 9 / 8);
      MemoryAdvice::preferLargePagesForReserved(data.rows);
      data.processStart.reserve(data.rows.capacity() + 1);
      MemoryAdvice::preferLargePagesForReserved(data.processStart);
      data.processIDs.reserve(data.processIDs.size() / rowEstimateSamples * sampleCount * 9 / 8);
      MemoryAdvice::preferLargePagesForReserved(data.processIDs);
    }
    data.blockerStart.push_back(data.blockers.size());
    data.reportStart.push_back(data.reports.size());
  }
  if (feed != nullptr) {
    feed->finish();
  }
  return data;
}
