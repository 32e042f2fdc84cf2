/*
 * Accumulates a span's minute rows into running totals and turns them into a SpanTotals. Sample
 * rows fill the sets of timestamps with app totals and with the display off, which process, group
 * and blocker rows then consult. spanTotals combines these pieces into system, per-app, per-name
 * and blocker figures, and merge joins two stretches accumulated on their own.
 */
#include "core/storage/MinuteTotals.h"

#include <algorithm>
#include <utility>

#include "base/Numeric.h"

MinuteTotals::MinuteTotals(bool tracksReportDetail, std::optional<double> lastBatteryPercent,
                           std::unordered_set<int64_t> nonUserGroupIDs)
    : tracksReportDetail(tracksReportDetail), nonUserGroupIDs(std::move(nonUserGroupIDs)) {
  system.lastBatteryPercent = lastBatteryPercent;
}

void MinuteTotals::add(const SampleRow& sample) {
  system.add(sample);
  if (sample.quietGroups) {
    // Samples whose quietGroups is set count as having app totals; the process and group rows of
    // that timestamp are then routed accordingly.
    withTotals.insert(sample.timestamp);
  }
  if (sample.displayOn == false) {
    displayOff.insert(sample.timestamp);
  }
}

void MinuteTotals::add(const ProcessUsageRow& process) {
  const std::optional<int64_t>& group = process.groupID;
  listedCpu += process.cpuSeconds;
  listedEnergy += process.energyJoules;
  // Rows of samples with app totals only add to listedWithTotals, which is later subtracted from
  // the group's coalition CPU; rows of other samples are themselves the app's usage.
  if (withTotals.contains(process.timestamp)) {
    listedWithTotals[group] += process.cpuSeconds;
  } else {
    withoutTotalsCpu += process.cpuSeconds;
    withoutTotalsEnergy += process.energyJoules;
    withoutTotalsByGroup[group].add(process);
  }
  // byGroup and byNameAndGroup take every row of either sample kind; they feed footprint maxima
  // and per-name totals.
  byGroup[group].add(process);
  byNameAndGroup[NameKey{process.nameID, group}].add(process);
  if (tracksReportDetail) {
    byName[process.nameID].add(process);
    processesByGroup[group].insert(ProcessKey{process.pid, process.nameID});
  }
}

void MinuteTotals::add(const GroupUsageRow& group) {
  if (withTotals.contains(group.timestamp)) {
    kernelByGroup[group.groupID].add(group);
  }
}

void MinuteTotals::add(const BlockerRow& blocker) {
  // Each blocker is counted as display-off or not by a lookup of its own sample's timestamp.
  blockers[BlockerKey{blocker.groupID, blocker.kind}].add(blocker, displayOff.contains(blocker.timestamp));
}

SpanTotals MinuteTotals::spanTotals() const {
  SpanTotals totals;
  totals.system = system;
  totals.listedCpuSeconds = listedCpu;
  totals.listedEnergyJoules = listedEnergy;

  double kernelCpu = 0;
  double kernelEnergy = 0;
  // GPU figures start from the system's quiet-group sums and absorb each group's kernel GPU
  // through sumOfPresent.
  std::optional<double> gpuSeconds = system.quietGroupsGpuSeconds;
  std::optional<double> gpuEnergyJoules = system.quietGroupsGpuEnergyJoules;
  for (const auto& [group, kernel] : kernelByGroup) {
    kernelCpu += kernel.cpuSeconds;
    kernelEnergy += kernel.energyJoules;
    gpuSeconds = sumOfPresent(gpuSeconds, kernel.gpuSeconds);
    gpuEnergyJoules = sumOfPresent(gpuEnergyJoules, kernel.gpuEnergyJoules);
  }
  // Total CPU counts each sample once: samples with app totals contribute their quiet figures plus
  // kernel group rows, and others their process rows. For example, 2 s quiet apps, 1 s quiet
  // system, 3 s without totals and 4 s kernel give 10 s.
  totals.cpuSeconds = system.quietAppsCpuSeconds + system.quietSystemCpuSeconds + withoutTotalsCpu + kernelCpu;
  totals.energyJoules =
      withoutTotalsEnergy + (system.quietAppsEnergyJoules + system.quietSystemEnergyJoules) + kernelEnergy;
  totals.gpuSeconds = gpuSeconds;
  totals.gpuEnergyJoules = gpuEnergyJoules;

  // An app's figures are its process rows from samples without app totals plus its kernel group
  // row; a null group key never has a kernel row.
  const auto appOf = [&](const std::optional<int64_t>& key) {
    AppTotal app;
    const UsageTotal* without = nullptr;
    if (const auto found = withoutTotalsByGroup.find(key); found != withoutTotalsByGroup.end()) {
      without = &found->second;
    }
    const KernelTotal* kernel = nullptr;
    if (key) {
      if (const auto found = kernelByGroup.find(*key); found != kernelByGroup.end()) {
        kernel = &found->second;
      }
    }
    const UsageTotal none;
    const UsageTotal& w = without ? *without : none;
    app.cpuSeconds = w.cpuSeconds + (kernel ? kernel->cpuSeconds : 0);
    app.energyJoules = w.energyJoules + (kernel ? kernel->energyJoules : 0);
    app.diskWrittenBytes = w.diskWrittenBytes + (kernel ? kernel->diskWrittenBytes : 0);
    app.sampleCount = Numeric::saturatingAdd(w.sampleCount, kernel ? kernel->sampleCount : int64_t{0});
    if (kernel) {
      app.samplesWithTotals = kernel->sampleCount;
      app.gpuSeconds = kernel->gpuSeconds;
      app.gpuEnergyJoules = kernel->gpuEnergyJoules;
      app.tasksStarted = kernel->tasksStarted;
      // Unlisted CPU is coalition CPU that no listed process accounts for, floored at 0: kernel 5
      // s with 3.5 s listed gives 1.5 s, and with 6 s listed gives 0.
      if (!nonUserGroupIDs.contains(*key)) {
        const auto listed = listedWithTotals.find(key);
        app.unlistedCpuSeconds =
            std::max(0.0, kernel->cpuSeconds - (listed == listedWithTotals.end() ? 0.0 : listed->second));
      }
      app.samplesWithAppFootprint = kernel->samplesWithFootprint;
      app.footprintSamples = kernel->samplesWithFootprint;
      app.footprintByteSum = kernel->footprintByteSum;
    }
    // Peak footprint is the larger of the coalition's reported maximum and the maximum derived
    // from process rows.
    const double coalitionFootprint = kernel && kernel->maxFootprintBytes ? *kernel->maxFootprintBytes : 0.0;
    double processFootprint = 0;
    if (const auto found = byGroup.find(key); found != byGroup.end()) {
      processFootprint = found->second.footprintMaximum();
    }
    app.maxFootprintBytes = std::max(coalitionFootprint, processFootprint);
    return app;
  };
  for (const auto& [group, usage] : byGroup) {
    totals.apps.emplace(group, appOf(group));
  }
  // Groups seen only in kernel rows, with no process rows, still get an app entry.
  for (const auto& [group, kernel] : kernelByGroup) {
    if (!totals.apps.contains(group)) {
      totals.apps.emplace(group, appOf(group));
    }
  }

  for (const auto& [key, usage] : byNameAndGroup) {
    // Per-name totals are finalized: the peak is taken, then the running footprint state of
    // current timestamp and bytes is cleared.
    UsageTotal finished = usage;
    finished.maxFootprintBytes = usage.footprintMaximum();
    finished.currentTimestamp.reset();
    finished.currentFootprintBytes = 0;
    totals.names.emplace(key, finished);
  }
  totals.blockers = blockers;
  return totals;
}

namespace {

template <typename Map>
void mergeUsage(Map& into, const Map& from) {
  for (const auto& [key, usage] : from) {
    into[key].merge(usage);
  }
}

}  // namespace

// Maps merge key by key through their values' own merge, sets are unioned, and scalar sums simply
// add.
void MinuteTotals::merge(const MinuteTotals& later) {
  system.merge(later.system);
  withTotals.insert(later.withTotals.begin(), later.withTotals.end());
  displayOff.insert(later.displayOff.begin(), later.displayOff.end());
  mergeUsage(byGroup, later.byGroup);
  mergeUsage(withoutTotalsByGroup, later.withoutTotalsByGroup);
  for (const auto& [group, cpu] : later.listedWithTotals) {
    listedWithTotals[group] += cpu;
  }
  mergeUsage(kernelByGroup, later.kernelByGroup);
  mergeUsage(byNameAndGroup, later.byNameAndGroup);
  mergeUsage(blockers, later.blockers);
  listedCpu += later.listedCpu;
  listedEnergy += later.listedEnergy;
  withoutTotalsCpu += later.withoutTotalsCpu;
  withoutTotalsEnergy += later.withoutTotalsEnergy;
  mergeUsage(byName, later.byName);
  for (const auto& [group, keys] : later.processesByGroup) {
    processesByGroup[group].insert(keys);
  }
}
