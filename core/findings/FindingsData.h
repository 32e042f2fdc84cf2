#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/reader/MinuteStretch.h"
#include "core/findings/OptionalFigure.h"
#include "core/sampling/DiagnosticReportCount.h"
#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SimulatorDevice.h"
#include "core/sampling/SleepBlocker.h"
#include "core/storage/Connection.h"

// The findings engine's whole view of the recorded minute data of a period:
// flat lists of samples, apps, app rows, sleep blockers and diagnostic-report
// counts. Rows, blockers and reports hang off the samples through offset
// lists, so the rows of any sample are reached in constant time: the rows of
// sample k are rows[rowStart[k]] up to, not including, rows[rowStart[k + 1]];
// the same holds for blockers and reports.
//
// Invariants: every offset list has one entry more than `samples` (the
// pids' offsets one more than `rows`), starts with 0, never decreases and
// ends with the length of its list; within one sample each app has at most
// one row and rows ascend by app index; apps are distinct as ProcessGroup
// values (identity keys) and `appIndex` maps each to its position.
struct FindingsData {
  // One minute sample.
  struct Sample {
    // Unix seconds at the end of the interval.
    int64_t timestamp = 0;
    // Awake seconds of the interval.
    double intervalSeconds = 0;
    // Whole-system CPU; 100 is one core fully busy.
    double cpuPercent = 0;
    // Absent on a machine without a battery.
    std::optional<bool> onBattery{};
    std::optional<double> batteryPercent{};
    // Watts out of the battery, positive while draining.
    std::optional<double> dischargeWatts{};
    // 1 normal, 2 warning, 4 critical.
    int64_t memoryPressureLevel = 0;
    double swapUsedBytes = 0;
    // The kernel's per-app totals were read for this sample.
    bool hasAppTotals = false;
    // Seconds asleep between the previous sample and this one.
    std::optional<double> asleepSeconds{};
    std::optional<bool> displayOn{};
    std::optional<double> userIdleSeconds{};
    bool checkedDiagnosticReports = false;
    // System and other-user groups were recorded.
    bool hasSystemGroups = false;
    double quietSystemCpuSeconds = 0;

    friend bool operator==(const Sample&, const Sample&) = default;
  };

  // One app in one sample, as a row keeps it; its pids are kept apart. The
  // rows are most of the data: each figure takes the room of one double.
  struct AppFigures {
    double cpuSeconds = 0;
    double energyJoules = 0;
    double diskWrittenBytes = 0;
    // Forks and execs; absent for a sample without app totals.
    OptionalFigure tasksStarted{};
    // CPU seconds of the app's individually recorded processes.
    double listedCpuSeconds = 0;
    // Summed footprint of those processes; absent when none was recorded.
    OptionalFigure footprintBytes{};
    // The app's footprint as the kernel counts it.
    OptionalFigure appFootprintBytes{};

    friend bool operator==(const AppFigures&, const AppFigures&) = default;
  };

  // One app in one sample as append() takes it: its figures and the pids of
  // its recorded processes, ascending.
  struct AppUsage : AppFigures {
    std::vector<int32_t> processIDs;

    AppUsage() = default;
    // Without `listedCpuSeconds`, all of the CPU time counts as listed.
    AppUsage(double cpuSeconds, double energyJoules, double diskWrittenBytes, std::optional<double> tasksStarted,
             std::optional<double> listedCpuSeconds = std::nullopt, std::optional<double> footprintBytes = std::nullopt,
             std::vector<int32_t> processIDs = {}, std::optional<double> appFootprintBytes = std::nullopt);

    friend bool operator==(const AppUsage&, const AppUsage&) = default;
  };

  struct Row {
    // Index into `apps`.
    size_t app = 0;
    AppFigures usage;

    friend bool operator==(const Row&, const Row&) = default;
  };

  // One app holding power assertions of one kind at the end of a sample.
  struct Blocker {
    size_t app = 0;
    SleepBlockerKind kind = SleepBlockerKind::system;
    // Awake seconds of the interval that the assertion was held.
    double heldSeconds = 0;
    int64_t assertions = 0;
    // Wall-clock age of the oldest one.
    double oldestAgeSeconds = 0;

    friend bool operator==(const Blocker&, const Blocker&) = default;
  };

  // Upper-cased UDID to device.
  std::unordered_map<std::string, SimulatorDevice> simulatorDevices;
  // Ascending, strictly increasing timestamps.
  std::vector<Sample> samples;
  std::vector<ProcessGroup> apps;
  std::vector<Row> rows;
  std::vector<size_t> rowStart{0};
  // The pids of the rows, in one list: those of row r are
  // processIDs[processStart[r]] up to, not including,
  // processIDs[processStart[r + 1]], ascending.
  std::vector<int32_t> processIDs;
  std::vector<size_t> processStart{0};
  std::vector<Blocker> blockers;
  std::vector<size_t> blockerStart{0};
  std::vector<DiagnosticReportCount> reports;
  std::vector<size_t> reportStart{0};
  std::unordered_map<ProcessGroup, size_t> appIndex;

  // Loads the samples with from < ts <= until from a collector database of
  // any schema version from 1 to 9 (0 reads as a database without apps). A
  // feature the version lacks reads as absent or zero. Stored values the
  // loader does not understand are skipped. Throws StoreError; the caller
  // owns the transaction.
  static FindingsData load(Connection& connection, int64_t from, int64_t until);

  // The same in the reduced form that the rules need before a report's
  // period: the processes of a sample at or before `kernelFiguresThrough`
  // with app totals, each with its footprint, are not read. Its rows then
  // hold the kernel's figures, which are what the full form takes for an app
  // with app totals (an app with a recorded process gets them, as the
  // collector writes them), and differ only in what comes from processes
  // alone: no footprint of recorded processes, no pids, and all of the CPU
  // time counted as listed. The rules read those fields only where the
  // kernel's footprint is absent (app memory) and for the unlisted CPU of
  // a local day (process storms), so the findings that end after a time
  // are the full form's wherever `kernelFiguresThrough` is at or before the
  // start of the local day that holds that time.
  static FindingsData load(Connection& connection, int64_t from, int64_t until, int64_t kernelFiguresThrough);
  // The same, handing every process row it reads, in ts order, to `feed`
  // as well (none: to nothing), so that a caller who needs the rows' usage
  // totals too reads them once.
  static FindingsData load(Connection& connection, int64_t from, int64_t until, int64_t kernelFiguresThrough,
                           MinuteStretchScan::ProcessFeed* feed);

  // Appends the samples of a later period, loaded from the same database
  // (its apps list this one's as a prefix, as a load in a later snapshot
  // does): its rows, blockers and reports follow, and this one's apps and
  // devices stay. Throws std::invalid_argument when a timestamp is not after
  // the last sample's or a row names an app this one lacks.
  void appendLater(FindingsData&& later);

  // The samples with from < ts <= until, the rows, blockers and reports of
  // each and every app and device: what a load of that period gives in the
  // snapshot that these data were loaded in.
  FindingsData slice(int64_t from, int64_t until) const;

  // The number of samples with from < ts <= until.
  size_t sampleCount(int64_t from, int64_t until) const;

  // The samples that narrow() set aside, below.
  struct SetAside;

  // Makes these data in place what slice(from, until) gives, without copying
  // the samples kept, and hands over the others; widen() with them makes the
  // data again equal to what they were. In between the data serve as the
  // period's own.
  SetAside narrow(int64_t from, int64_t until);
  void widen(SetAside&& setAside);

  // The samples and offsets that keepOnly() set aside, below.
  struct OutOfReach;

  // Makes the samples those with from < ts <= until, as narrow() does, but
  // moves only the samples and their offsets: the rows, pids, blockers and
  // reports of the samples set aside stay in their lists, out of reach of the
  // offsets kept (which then need not start at 0 nor end at their lists'
  // lengths). The engine, which reaches items only through the offsets, then
  // sees the period's own data, without room for a copy of its items;
  // restore() with what this returns makes the data again equal to what they
  // were. In between the data must not be changed otherwise.
  OutOfReach keepOnly(int64_t from, int64_t until);
  void restore(OutOfReach&& outOfReach);

  // Gives the samples with after < ts <= through the rows, pids, blockers and
  // reports of `replacement`, which holds exactly those samples, loaded from
  // the same database with the same apps (a full load of the period where
  // these data hold its reduced form). In place: the lists grow only by what
  // they gain. Throws std::invalid_argument, changing nothing, when the
  // samples differ or a row names an app these data lack.
  void replaceSamples(int64_t after, int64_t through, FindingsData&& replacement);

  // Puts the samples of an earlier period before these, loaded from the same
  // database with these apps: what earlier.appendLater(these data) gives,
  // with these data's apps and devices, in place. Throws
  // std::invalid_argument as appendLater() does.
  void prependEarlier(FindingsData&& earlier);

  // Builds the data by hand, one sample at a time, in time order: the sample,
  // its app rows (the group's app is added when new), its blockers and its
  // report counts. Rows are not reordered: give them by ascending app index.
  // A timestamp not after the last sample's throws std::invalid_argument.
  void append(const Sample& sample, const std::vector<std::pair<ProcessGroup, AppUsage>>& usages,
              const std::vector<SleepBlocker>& blockers = {}, const std::vector<DiagnosticReportCount>& reports = {});

  // The index of the group's app, added to `apps` when new.
  size_t internApp(const ProcessGroup& group);

  // The pids of row `row`.
  std::span<const int32_t> processIDsOf(size_t row) const {
    return std::span<const int32_t>(processIDs).subspan(processStart[row], processStart[row + 1] - processStart[row]);
  }

  friend bool operator==(const FindingsData&, const FindingsData&) = default;
};

// The samples before a narrowed period and those after it, each with their
// rows, blockers and reports.
struct FindingsData::SetAside {
  FindingsData earlier;
  FindingsData later;
};

// The samples before and after a period kept by keepOnly(), with the offsets
// of their rows, blockers and reports.
struct FindingsData::OutOfReach {
  std::vector<Sample> earlier;
  std::vector<Sample> later;
  std::vector<size_t> earlierRowStart;
  std::vector<size_t> laterRowStart;
  std::vector<size_t> earlierBlockerStart;
  std::vector<size_t> laterBlockerStart;
  std::vector<size_t> earlierReportStart;
  std::vector<size_t> laterReportStart;
};
