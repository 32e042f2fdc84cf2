/*
 * Produces the form a record takes after a store and reload, and the sort orders the loader shares
 * with it. storedForm copies the record and clamps its unsigned counts through
 * Numeric::storedCount. It drops devices without a UDID from every group, then sorts processes,
 * groups, sleep blockers and report counts with the same functions IntervalRecordLoader calls
 * after loading. A record can so be compared field by field with its loaded copy.
 */
#include "core/storage/IntervalRecordStoredForm.h"

#include <algorithm>
#include <tuple>

#include "base/Numeric.h"
#include "core/sampling/SleepBlocking.h"

namespace IntervalRecordStoredForm {

namespace {

// Maps a count to the value a store and reload give back, through Numeric::storedCount.
uint64_t clamped(uint64_t value) { return static_cast<uint64_t>(Numeric::storedCount(value)); }

void dropUnidentifiedDevice(ProcessGroup& group) {
  // Only a device that is present with an empty udid is removed; a group without a device is left
  // as is.
  if (group.device && group.device->udid.empty()) {
    group.device.reset();
  }
}

void dropUnidentifiedDevice(std::optional<ProcessGroup>& group) {
  if (group) {
    dropUnidentifiedDevice(*group);
  }
}

}  // namespace

void sortProcesses(std::vector<ProcessRecord>& processes) {
  std::sort(processes.begin(), processes.end(),
            [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; });
}

void sortGroups(std::vector<GroupRecord>& groups) {
  // The identity key decides only when neither group orders before the other, so ties in the app
  // order still sort the same way every time.
  std::sort(groups.begin(), groups.end(), [](const GroupRecord& a, const GroupRecord& b) {
    if (ProcessGroup::isOrderedBefore(a.group, b.group)) {
      return true;
    }
    if (ProcessGroup::isOrderedBefore(b.group, a.group)) {
      return false;
    }
    return a.group.key() < b.group.key();
  });
}

void sortSleepBlockers(std::vector<SleepBlocker>& blockers) {
  std::sort(blockers.begin(), blockers.end(), [](const SleepBlocker& a, const SleepBlocker& b) {
    const SleepBlocking::Key keyA{a.group, a.kind};
    const SleepBlocking::Key keyB{b.group, b.kind};
    if (SleepBlocking::Key::isOrderedBefore(keyA, keyB)) {
      return true;
    }
    if (SleepBlocking::Key::isOrderedBefore(keyB, keyA)) {
      return false;
    }
    // The kind's text breaks ties between blockers whose groups share a key.
    return std::make_tuple(a.group.key(), toString(a.kind)) < std::make_tuple(b.group.key(), toString(b.kind));
  });
}

void sortDiagnosticReports(std::vector<DiagnosticReportCount>& counts) {
  std::sort(counts.begin(), counts.end(), [](const DiagnosticReportCount& a, const DiagnosticReportCount& b) {
    const DiagnosticReportCount::Key keyA = a.key();
    const DiagnosticReportCount::Key keyB = b.key();
    if (DiagnosticReportCount::Key::isOrderedBefore(keyA, keyB)) {
      return true;
    }
    if (DiagnosticReportCount::Key::isOrderedBefore(keyB, keyA)) {
      return false;
    }
    // Texts that are canonically equal but differ in their bytes.
    return std::tie(a.processName, a.simulatorDevice, a.coalition) <
           std::tie(b.processName, b.simulatorDevice, b.coalition);
  });
}

IntervalRecord storedForm(const IntervalRecord& record) {
  // Changes go to the copy; the caller's record is untouched.
  IntervalRecord form = record;
  MemoryState& memory = form.system.memory;
  memory.usedBytes = clamped(memory.usedBytes);
  memory.compressedBytes = clamped(memory.compressedBytes);
  memory.swapUsedBytes = clamped(memory.swapUsedBytes);

  for (ProcessRecord& process : form.processes) {
    process.footprintBytes = clamped(process.footprintBytes);
    process.diskWrittenBytes = clamped(process.diskWrittenBytes);
    dropUnidentifiedDevice(process.group);
  }
  sortProcesses(form.processes);

  if (form.groupTotals) {
    for (GroupRecord& group : form.groupTotals->groups) {
      group.diskWrittenBytes = clamped(group.diskWrittenBytes);
      group.tasksStarted = clamped(group.tasksStarted);
      // An unset footprint stays unset.
      if (group.footprintBytes) {
        group.footprintBytes = clamped(*group.footprintBytes);
      }
      dropUnidentifiedDevice(group.group);
    }
    // Sorting follows the device drop, so the order is that of the groups as they will be stored.
    sortGroups(form.groupTotals->groups);
  }

  if (form.power) {
    for (SleepBlocker& blocker : form.power->sleepBlockers) {
      dropUnidentifiedDevice(blocker.group);
    }
    sortSleepBlockers(form.power->sleepBlockers);
  }

  // Report counts have nothing clamped or dropped; they are only sorted.
  if (form.diagnosticReports) {
    sortDiagnosticReports(*form.diagnosticReports);
  }
  return form;
}

}  // namespace IntervalRecordStoredForm
