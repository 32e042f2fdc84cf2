/*
 * Builds the interval records that storage tests write and read back. bareRecord fills the parts
 * every record carries, and fullRecord starts from it and fills every optional part with edge
 * values. The group builders return a new value on each call, and fullRecord reuses them across
 * processes, app totals and sleep blockers, so one group appears in several lists.
 */
#include "tests/core/storage/RecordFixtures.h"

#include <limits>

namespace record_fixtures {

ProcessGroup mailGroup() { return ProcessGroup("Mail", "com.apple.mail", GroupOwner::user, std::nullopt); }

ProcessGroup systemGroup() { return ProcessGroup("launchd", std::nullopt, GroupOwner::system, std::nullopt); }

ProcessGroup simulatorGroup() {
  // The device identifier is written here in lower case, while the simulator report count in
  // fullRecord uses upper case.
  return ProcessGroup::forDevice(
      SimulatorDevice("5a2c0f6e-0000-4000-8000-00000000abcd", "iPhone 15", "iPhone15,4", "iOS 17.2"));
}

IntervalRecord bareRecord(int64_t timestamp) {
  IntervalRecord record;
  record.timestamp = timestamp;
  record.intervalSeconds = 60.0;
  record.system.cpuPercent = 12.5;
  record.system.memory = MemoryState{8'000'000'000, 500'000'000, 0, 1};
  record.system.thermalState = 0;
  record.quiet = QuietProcesses{12, 0.75, 0.5};
  record.unreadableProcessCount = 2;
  return record;
}

IntervalRecord fullRecord(int64_t timestamp) {
  // The largest unsigned 64-bit value, and the one below it, both lie above the signed 64-bit
  // maximum.
  constexpr uint64_t huge = std::numeric_limits<uint64_t>::max();
  IntervalRecord record = bareRecord(timestamp);
  record.system.battery = BatteryState{81.5, true, false, 7.25};
  record.system.memory = MemoryState{huge, 1024, huge - 1, 2};
  record.system.thermalState = 1;

  ProcessRecord mail{501, "Mail", mailGroup(), 3.5, 2.25, huge, 4096};
  ProcessRecord launchd{1, "launchd", systemGroup(), 0.5, 0.125, 1 << 20, 0};
  ProcessRecord simulated{777, "SpringBoard", simulatorGroup(), 1.0, 0.0, 65536, 12};
  // The last process has no group, so a process without one is part of the record too.
  ProcessRecord loose{90, "helper", std::nullopt, 0.25, 0.0, 8192, 0};
  record.processes = {mail, launchd, simulated, loose};

  GroupTotals totals;
  // The groups come simulator, mail, system. The mail totals fill every optional field, and the
  // other two leave some empty.
  totals.groups = {
      GroupRecord{simulatorGroup(), 1.0, 0.5, std::nullopt, std::nullopt, 12, 3, std::nullopt},
      GroupRecord{mailGroup(), 4.0, 3.0, 0.5, 0.25, huge, huge, huge},
      GroupRecord{systemGroup(), 0.5, 0.125, std::nullopt, 0.0, 0, 0, 4096},
  };
  totals.quiet = QuietGroups{5, 0.5, 0.25, 0.125, std::nullopt};
  totals.quietSystem = QuietGroups{7, 1.5, 0.75, std::nullopt, std::nullopt};
  record.groupTotals = totals;

  PowerUsage power;
  power.asleepSeconds = 2.5;
  power.display = DisplayState{false, 2};
  power.userIdleSeconds = 30.0;
  power.sleepBlockers = {
      SleepBlocker{mailGroup(), SleepBlockerKind::system, 60.0, 2, 600.0},
      SleepBlocker{mailGroup(), SleepBlockerKind::display, 45.0, 1, 120.0},
      SleepBlocker{systemGroup(), SleepBlockerKind::system, 10.0, 1, 3600.0},
  };
  record.power = power;

  // Times are offsets from the record's timestamp. There is one hang 50 seconds before, with equal
  // first and last times, and two crashes spread from 40 to 10 seconds before.
  record.diagnosticReports = std::vector<DiagnosticReportCount>{
      DiagnosticReportCount{"Mail", DiagnosticReportKind::hang, DiagnosticReportOrigin::mac, std::nullopt,
                            std::nullopt, 1, timestamp - 50, timestamp - 50},
      DiagnosticReportCount{"Mail", DiagnosticReportKind::crash, DiagnosticReportOrigin::mac, std::nullopt,
                            "com.apple.mail", 2, timestamp - 40, timestamp - 10},
      DiagnosticReportCount{"SpringBoard", DiagnosticReportKind::crash, DiagnosticReportOrigin::simulator,
                            "5A2C0F6E-0000-4000-8000-00000000ABCD", std::nullopt, 1, timestamp - 5, timestamp - 5},
  };
  record.systemPowerWatts = 14.5;
  record.gpuUtilizationPercent = 37.5;
  return record;
}

}  // namespace record_fixtures
