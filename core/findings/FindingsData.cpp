#include "core/findings/FindingsData.h"

#include <stdexcept>

FindingsData::AppUsage::AppUsage(double cpuSeconds, double energyJoules, double diskWrittenBytes,
                                 std::optional<double> tasksStarted, std::optional<double> listedCpuSeconds,
                                 std::optional<double> footprintBytes, std::vector<int32_t> processIDs,
                                 std::optional<double> appFootprintBytes)
    : cpuSeconds(cpuSeconds),
      energyJoules(energyJoules),
      diskWrittenBytes(diskWrittenBytes),
      tasksStarted(tasksStarted),
      listedCpuSeconds(listedCpuSeconds.value_or(cpuSeconds)),
      footprintBytes(footprintBytes),
      processIDs(std::move(processIDs)),
      appFootprintBytes(appFootprintBytes) {}

size_t FindingsData::internApp(const ProcessGroup& group) {
  const auto [entry, inserted] = appIndex.try_emplace(group, apps.size());
  if (inserted) {
    apps.push_back(group);
  }
  return entry->second;
}

void FindingsData::append(const Sample& sample, const std::vector<std::pair<ProcessGroup, AppUsage>>& usages,
                          const std::vector<SleepBlocker>& sampleBlockers,
                          const std::vector<DiagnosticReportCount>& sampleReports) {
  if (!samples.empty() && sample.timestamp <= samples.back().timestamp) {
    throw std::invalid_argument("samples must be appended in ascending timestamp order");
  }
  samples.push_back(sample);
  for (const auto& [group, usage] : usages) {
    rows.push_back(Row{internApp(group), usage});
  }
  rowStart.push_back(rows.size());
  for (const SleepBlocker& blocker : sampleBlockers) {
    blockers.push_back(
        Blocker{internApp(blocker.group), blocker.kind, blocker.heldSeconds, blocker.assertionCount, blocker.oldestAgeSeconds});
  }
  blockerStart.push_back(blockers.size());
  reports.insert(reports.end(), sampleReports.begin(), sampleReports.end());
  reportStart.push_back(reports.size());
}
