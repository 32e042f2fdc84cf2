/*
 * Serializes a UsageReport into one JSON object holding all 41 fields, with keys written in the
 * same order as UsageReport::jsonKeys and the struct's own field order.
 */
#include "core/reader/UsageReport.h"

#include <utility>

// Builds the object locally and assigns it to json only after the last put. The derived checks
// energyMeasured and reportsUnavailable are not written; a reader of the JSON can recompute them
// from the raw fields.
void to_json(JsonForm::Json& json, const UsageReport& report) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "since", report.since);
  JsonForm::put(object, "until", report.until);
  JsonForm::put(object, "sampleCount", report.sampleCount);
  JsonForm::put(object, "firstSampleAt", report.firstSampleAt);
  JsonForm::put(object, "lastSampleAt", report.lastSampleAt);
  JsonForm::put(object, "recordedSeconds", report.recordedSeconds);
  JsonForm::put(object, "onBatterySeconds", report.onBatterySeconds);
  JsonForm::put(object, "batteryPercentAtStart", report.batteryPercentAtStart);
  JsonForm::put(object, "batteryPercentAtEnd", report.batteryPercentAtEnd);
  JsonForm::put(object, "batteryPercentDroppedOnBattery", report.batteryPercentDroppedOnBattery);
  JsonForm::put(object, "averageDischargeWattsOnBattery", report.averageDischargeWattsOnBattery);
  JsonForm::put(object, "averageCpuPercent", report.averageCpuPercent);
  JsonForm::put(object, "maxMemoryPressureLevel", report.maxMemoryPressureLevel);
  JsonForm::put(object, "maxSwapUsedBytes", report.maxSwapUsedBytes);
  JsonForm::put(object, "totalCpuSeconds", report.totalCpuSeconds);
  // The raw total is written, not the verdict on it: totalEnergyJoules 0 with totalCpuSeconds 12.5
  // makes energyMeasured() false, while 0 joules with 0 CPU seconds counts as measured.
  JsonForm::put(object, "totalEnergyJoules", report.totalEnergyJoules);
  JsonForm::put(object, "quietCpuSeconds", report.quietCpuSeconds);
  JsonForm::put(object, "quietEnergyJoules", report.quietEnergyJoules);
  JsonForm::put(object, "unlistedCpuSeconds", report.unlistedCpuSeconds);
  JsonForm::put(object, "unlistedEnergyJoules", report.unlistedEnergyJoules);
  JsonForm::put(object, "quietGroupsCpuSeconds", report.quietGroupsCpuSeconds);
  JsonForm::put(object, "quietGroupsEnergyJoules", report.quietGroupsEnergyJoules);
  JsonForm::put(object, "totalGpuSeconds", report.totalGpuSeconds);
  JsonForm::put(object, "totalGpuEnergyJoules", report.totalGpuEnergyJoules);
  JsonForm::put(object, "samplesWithGroupTotals", report.samplesWithGroupTotals);
  JsonForm::put(object, "groups", report.groups);
  JsonForm::put(object, "processes", report.processes);
  JsonForm::put(object, "sleep", report.sleep);
  JsonForm::put(object, "diagnosticReports", report.diagnosticReports);
  JsonForm::put(object, "tiers", report.tiers);
  JsonForm::put(object, "samplesWithSystemGroups", report.samplesWithSystemGroups);
  JsonForm::put(object, "systemCpuSeconds", report.systemCpuSeconds);
  JsonForm::put(object, "systemEnergyJoules", report.systemEnergyJoules);
  JsonForm::put(object, "quietSystemGroupsCpuSeconds", report.quietSystemGroupsCpuSeconds);
  JsonForm::put(object, "quietSystemGroupsEnergyJoules", report.quietSystemGroupsEnergyJoules);
  JsonForm::put(object, "averageSystemWatts", report.averageSystemWatts);
  JsonForm::put(object, "averageSystemWattsOnBattery", report.averageSystemWattsOnBattery);
  JsonForm::put(object, "averageSystemWattsOnExternalPower", report.averageSystemWattsOnExternalPower);
  JsonForm::put(object, "systemPowerSeconds", report.systemPowerSeconds);
  JsonForm::put(object, "averageGpuUtilizationPercent", report.averageGpuUtilizationPercent);
  // With sampleCount 60 and samplesReportsChecked 0, reportsUnavailable() is true, so an empty or
  // absent diagnosticReports then says nothing about the period.
  JsonForm::put(object, "samplesReportsChecked", report.samplesReportsChecked);
  json = std::move(object);
}
