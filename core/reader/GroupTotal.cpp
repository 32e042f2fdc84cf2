/*
 * Completes, compares and writes out one app's report totals: derived fills the two fields its
 * callers leave out, equality compares every field, and to_json writes the fields in declaration
 * order under the names listed in jsonKeys.
 */
#include "core/reader/GroupTotal.h"

#include <utility>

#include "core/reader/ResultEquality.h"

GroupTotal GroupTotal::derived(GroupTotal figures) {
  // The source follows from the two counts alone and overwrites whatever the caller passed; 3 of 5
  // samples gives mixed.
  figures.maxFootprintSource = footprintSource(figures.samplesWithAppFootprint, figures.sampleCount);
  // Cleared whatever was passed, so no total built through derived carries an average footprint.
  figures.averageFootprintBytes = std::nullopt;
  return figures;
}

bool operator==(const GroupTotal& a, const GroupTotal& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  // Names and bundle identifiers compare by ResultEquality's text rules; every other field
  // compares with ==, doubles exactly, so totals that differ in the last bit of a sum are unequal.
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
  // Members go into a fresh object that replaces json whole at the end; absent optionals
  // (bundleID, the GPU figures, tasksStarted, the average footprint) are left out.
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", total.name);
  JsonForm::put(object, "owner", total.owner);
  JsonForm::put(object, "bundleID", total.bundleID);
  JsonForm::put(object, "cpuSeconds", total.cpuSeconds);
  JsonForm::put(object, "energyJoules", total.energyJoules);
  JsonForm::put(object, "energyShare", total.energyShare);
  JsonForm::put(object, "maxFootprintBytes", total.maxFootprintBytes);
  // Written through FootprintSource's ordered_json to_json as its raw text.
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
