#include "core/reader/GroupTotal.h"

#include <utility>

#include "core/reader/ResultEquality.h"

GroupTotal GroupTotal::derived(std::string name, GroupOwner owner, std::optional<std::string> bundleID,
                               double cpuSeconds, double energyJoules, double energyShare, uint64_t maxFootprintBytes,
                               int64_t samplesWithAppFootprint, uint64_t diskWrittenBytes, int64_t processCount,
                               int64_t sampleCount, bool ungrouped, double unlistedCpuSeconds,
                               std::optional<double> gpuSeconds, std::optional<double> gpuEnergyJoules,
                               std::optional<int64_t> tasksStarted, int64_t samplesWithTotals) {
  GroupTotal total;
  total.name = std::move(name);
  total.owner = owner;
  total.bundleID = std::move(bundleID);
  total.cpuSeconds = cpuSeconds;
  total.energyJoules = energyJoules;
  total.energyShare = energyShare;
  total.maxFootprintBytes = maxFootprintBytes;
  total.maxFootprintSource = footprintSource(samplesWithAppFootprint, sampleCount);
  total.samplesWithAppFootprint = samplesWithAppFootprint;
  total.diskWrittenBytes = diskWrittenBytes;
  total.processCount = processCount;
  total.sampleCount = sampleCount;
  total.ungrouped = ungrouped;
  total.unlistedCpuSeconds = unlistedCpuSeconds;
  total.gpuSeconds = gpuSeconds;
  total.gpuEnergyJoules = gpuEnergyJoules;
  total.tasksStarted = tasksStarted;
  total.samplesWithTotals = samplesWithTotals;
  return total;
}

bool operator==(const GroupTotal& a, const GroupTotal& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  return sameText(a.name, b.name) && a.owner == b.owner && sameOptionalText(a.bundleID, b.bundleID) &&
         a.cpuSeconds == b.cpuSeconds && a.energyJoules == b.energyJoules && a.energyShare == b.energyShare &&
         a.maxFootprintBytes == b.maxFootprintBytes && a.maxFootprintSource == b.maxFootprintSource &&
         a.samplesWithAppFootprint == b.samplesWithAppFootprint && a.diskWrittenBytes == b.diskWrittenBytes &&
         a.processCount == b.processCount && a.sampleCount == b.sampleCount && a.ungrouped == b.ungrouped &&
         a.unlistedCpuSeconds == b.unlistedCpuSeconds && a.gpuSeconds == b.gpuSeconds &&
         a.gpuEnergyJoules == b.gpuEnergyJoules && a.tasksStarted == b.tasksStarted &&
         a.samplesWithTotals == b.samplesWithTotals && a.averageFootprintBytes == b.averageFootprintBytes;
}

void to_json(JsonForm::Json& json, const GroupTotal& total) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", total.name);
  JsonForm::put(object, "owner", total.owner);
  JsonForm::put(object, "bundleID", total.bundleID);
  JsonForm::put(object, "cpuSeconds", total.cpuSeconds);
  JsonForm::put(object, "energyJoules", total.energyJoules);
  JsonForm::put(object, "energyShare", total.energyShare);
  JsonForm::put(object, "maxFootprintBytes", total.maxFootprintBytes);
  JsonForm::put(object, "maxFootprintSource", total.maxFootprintSource);
  JsonForm::put(object, "samplesWithAppFootprint", total.samplesWithAppFootprint);
  JsonForm::put(object, "diskWrittenBytes", total.diskWrittenBytes);
  JsonForm::put(object, "processCount", total.processCount);
  JsonForm::put(object, "sampleCount", total.sampleCount);
  JsonForm::put(object, "ungrouped", total.ungrouped);
  JsonForm::put(object, "unlistedCpuSeconds", total.unlistedCpuSeconds);
  JsonForm::put(object, "gpuSeconds", total.gpuSeconds);
  JsonForm::put(object, "gpuEnergyJoules", total.gpuEnergyJoules);
  JsonForm::put(object, "tasksStarted", total.tasksStarted);
  JsonForm::put(object, "samplesWithTotals", total.samplesWithTotals);
  JsonForm::put(object, "averageFootprintBytes", total.averageFootprintBytes);
  json = std::move(object);
}
