/*
 * Checks an interval record and returns the first problem found as a message, or none when every
 * check passes. validationProblem runs the checks in a fixed order: timestamp, top-level figures,
 * processes, then group totals, power usage and report counts where the record has them. Each
 * check rejects non-finite or out-of-range figures and duplicates, both by identity and by the key
 * a row is stored under, and stops at its first problem.
 */
#include "core/storage/IntervalRecordValidation.h"

#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/storage/StoreError.h"
#include "core/storage/StoredGroup.h"

namespace IntervalRecordValidation {

namespace {

bool isNonFinite(double value) { return !std::isfinite(value); }
// An absent optional value passes.
bool isNonFinite(const std::optional<double>& value) { return value && !std::isfinite(*value); }
// Negative zero passes: it is not below zero.
bool isNegativeOrNonFinite(double value) { return !std::isfinite(value) || value < 0; }

bool hasNonFiniteValue(const QuietGroups& quiet) {
  return isNonFinite(quiet.cpuSeconds) || isNonFinite(quiet.energyJoules) || isNonFinite(quiet.gpuSeconds) ||
         isNonFinite(quiet.gpuEnergyJoules);
}

std::optional<std::string> recordFigureProblem(const IntervalRecord& record) {
  const std::optional<BatteryState>& battery = record.system.battery;
  // Absent battery and optional figures are checked as 0.0, which always passes, so only present
  // values can fail.
  const std::pair<std::string_view, double> figures[] = {
      {"intervalSeconds", record.intervalSeconds},
      {"cpuPercent", record.system.cpuPercent},
      {"battery.percent", battery ? battery->percent : 0.0},
      {"battery.dischargeWatts", battery ? battery->dischargeWatts : 0.0},
      {"quiet.cpuSeconds", record.quiet.cpuSeconds},
      {"quiet.energyJoules", record.quiet.energyJoules},
      {"systemPowerWatts", record.systemPowerWatts.value_or(0.0)},
      {"gpuUtilizationPercent", record.gpuUtilizationPercent.value_or(0.0)},
  };
  for (const auto& [name, value] : figures) {
    if (isNonFinite(value)) {
      // The first non-finite figure in list order is reported, as its name, " is " and
      // shortestDecimal's text for the value.
      return std::string(name) + " is " + shortestDecimal(value);
    }
  }
  // The sample table holds the GPU busy percent only within 0...100.
  if (record.gpuUtilizationPercent && (*record.gpuUtilizationPercent < 0 || *record.gpuUtilizationPercent > 100)) {
    return "gpuUtilizationPercent is " + shortestDecimal(*record.gpuUtilizationPercent) + ", outside 0 to 100";
  }
  return std::nullopt;
}

std::optional<std::string> processProblem(const IntervalRecord& record) {
  // The pid set finds a second process with a pid already seen.
  std::unordered_set<int32_t> seen;
  for (const ProcessRecord& process : record.processes) {
    if (isNonFinite(process.cpuSeconds) || isNonFinite(process.energyJoules)) {
      return "process " + std::to_string(process.pid) + " has a non-finite value";
    }
    if (!seen.insert(process.pid).second) {
      return "pid " + std::to_string(process.pid) + " appears twice";
    }
  }
  return std::nullopt;
}

std::optional<std::string> groupTotalsProblem(const GroupTotals& totals) {
  // Quiet system groups are checked only when present.
  if (hasNonFiniteValue(totals.quiet) || (totals.quietSystem && hasNonFiniteValue(*totals.quietSystem))) {
    return "quiet groups have a non-finite value";
  }
  if (totals.quiet.count < 0) {
    return "quiet group count is negative";
  }
  // Two groups are the same app by their identity key; two that differ there
  // can still share one stored row (a device without a UDID is stored by its
  // name), which would write the row's minute twice.
  std::unordered_set<std::string> keys;
  std::unordered_set<std::string> storedKeys;
  for (const GroupRecord& group : totals.groups) {
    if (isNonFinite(group.cpuSeconds) || isNonFinite(group.energyJoules) || isNonFinite(group.gpuSeconds) ||
        isNonFinite(group.gpuEnergyJoules)) {
      return "group " + group.group.name + " has a non-finite value";
    }
    // Both inserts run before the test, so each group enters both sets, and a clash in either one
    // is reported as a duplicate.
    const bool newKey = keys.insert(group.group.key()).second;
    const bool newStoredKey = storedKeys.insert(StoredGroup::storedKey(group.group)).second;
    if (!newKey || !newStoredKey) {
      return "group " + group.group.name + " appears twice";
    }
  }
  return std::nullopt;
}

std::optional<std::string> powerProblem(const PowerUsage& power) {
  // Power durations must also be at least zero; an absent idle time passes.
  if (isNegativeOrNonFinite(power.asleepSeconds) ||
      (power.userIdleSeconds && isNegativeOrNonFinite(*power.userIdleSeconds))) {
    return "power has a negative or non-finite value";
  }
  // The display count is checked only when a display state was read.
  if (power.display && power.display->externalOnCount < 0) {
    return "external display count is negative";
  }
  // Blockers are made per app (identity key) and kind, so that is what makes
  // two of them the same; their stored rows are keyed by the stored group.
  std::unordered_set<std::string> keys;
  std::unordered_set<std::string> storedKeys;
  for (const SleepBlocker& blocker : power.sleepBlockers) {
    // A negative assertion count fails too.
    if (isNegativeOrNonFinite(blocker.heldSeconds) || isNegativeOrNonFinite(blocker.oldestAgeSeconds) ||
        blocker.assertionCount < 0) {
      return "sleep blocker " + blocker.group.name + " has a negative or non-finite value";
    }
    const std::string kind(toString(blocker.kind));
    // The kind and a separator are part of each key, so one group may hold two kinds but not the
    // same kind twice.
    const bool newKey = keys.insert(kind + "|" + blocker.group.key()).second;
    const bool newStoredKey = storedKeys.insert(kind + "|" + StoredGroup::storedKey(blocker.group)).second;
    if (!newKey || !newStoredKey) {
      return "sleep blocker " + blocker.group.name + " (" + kind + ") appears twice";
    }
  }
  return std::nullopt;
}

std::optional<std::string> reportProblem(const std::vector<DiagnosticReportCount>& counts) {
  std::unordered_set<DiagnosticReportCount::Key> seen;
  for (const DiagnosticReportCount& count : counts) {
    // Each count needs at least one report and a last time not before the first; equal times pass.
    if (count.reports < 1 || count.lastReportedAt < count.firstReportedAt) {
      return "diagnostic reports of " + count.processName + " have a bad count or times";
    }
    // This runs after the count check, so a count with both problems is reported by its count or
    // times.
    if (count.processName.empty()) {
      return "a diagnostic report has no process name";
    }
    // Duplicates are found by DiagnosticReportCount::key, the key the sort orders by first.
    if (!seen.insert(count.key()).second) {
      return "diagnostic reports of " + count.processName + " (" + std::string(toString(count.kind)) +
             ") appear twice";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> validationProblem(const IntervalRecord& record) {
  // Only a negative timestamp fails; zero passes.
  if (record.timestamp < 0) {
    return "timestamp is before 1970";
  }
  if (auto problem = recordFigureProblem(record)) {
    return problem;
  }
  if (auto problem = processProblem(record)) {
    return problem;
  }
  // Parts a record lacks are not checked.
  if (record.groupTotals) {
    if (auto problem = groupTotalsProblem(*record.groupTotals)) {
      return problem;
    }
  }
  if (record.power) {
    if (auto problem = powerProblem(*record.power)) {
      return problem;
    }
  }
  if (record.diagnosticReports) {
    if (auto problem = reportProblem(*record.diagnosticReports)) {
      return problem;
    }
  }
  return std::nullopt;
}

}  // namespace IntervalRecordValidation
