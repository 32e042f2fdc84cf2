/*
 * Gives a timeline bucket its end time, its equality and its JSON form, and serializes the whole
 * Timeline. Each to_json builds a fresh object and puts the fields in the order of the type's
 * jsonKeys. Only after the last put does it move the object into the output, so the output is
 * replaced as a whole.
 */
#include "core/reader/Timeline.h"

#include <utility>

#include "base/Numeric.h"
#include "core/reader/ResultEquality.h"

// An explicit end wins even when it differs from start + bucketSeconds. Otherwise the end is
// derived: start 3600 with bucketSeconds 900 and no end gives 4500. The sum goes through
// Numeric::saturatingAdd instead of plain +.
int64_t TimelineBucket::endTime(int64_t bucketSeconds) const {
  return end ? *end : Numeric::saturatingAdd(start, bucketSeconds);
}

bool operator==(const TimelineBucket& a, const TimelineBucket& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  // All 21 fields take part. The three optional texts (process name, group name, bundle id) go
  // through ResultEquality::sameOptionalText and the rest through ==, so a NaN average makes a
  // bucket unequal to itself.
  return a.start == b.start && a.sampleCount == b.sampleCount && a.recordedSeconds == b.recordedSeconds &&
         a.averageCpuPercent == b.averageCpuPercent &&
         a.averageDischargeWattsOnBattery == b.averageDischargeWattsOnBattery &&
         a.batteryPercentAtEnd == b.batteryPercentAtEnd && a.onBatteryFraction == b.onBatteryFraction &&
         a.maxMemoryPressureLevel == b.maxMemoryPressureLevel && sameOptionalText(a.topProcessName, b.topProcessName) &&
         a.topProcessEnergyJoules == b.topProcessEnergyJoules && sameOptionalText(a.topGroupName, b.topGroupName) &&
         sameOptionalText(a.topGroupBundleID, b.topGroupBundleID) && a.topGroupEnergyJoules == b.topGroupEnergyJoules &&
         a.asleepSeconds == b.asleepSeconds && a.displayOffSeconds == b.displayOffSeconds && a.tier == b.tier &&
         a.topGroupOwner == b.topGroupOwner && a.averageSystemWatts == b.averageSystemWatts &&
         a.averageGpuUtilizationPercent == b.averageGpuUtilizationPercent &&
         a.averageMemoryUsedBytes == b.averageMemoryUsedBytes && a.end == b.end;
}

// Writes the fields in the order of TimelineBucket::jsonKeys. A field added to the struct needs
// its key here, in jsonKeys and in operator== alike, or the three fall out of step.
void to_json(JsonForm::Json& json, const TimelineBucket& bucket) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "start", bucket.start);
  JsonForm::put(object, "sampleCount", bucket.sampleCount);
  JsonForm::put(object, "recordedSeconds", bucket.recordedSeconds);
  JsonForm::put(object, "averageCpuPercent", bucket.averageCpuPercent);
  JsonForm::put(object, "averageDischargeWattsOnBattery", bucket.averageDischargeWattsOnBattery);
  JsonForm::put(object, "batteryPercentAtEnd", bucket.batteryPercentAtEnd);
  JsonForm::put(object, "onBatteryFraction", bucket.onBatteryFraction);
  JsonForm::put(object, "maxMemoryPressureLevel", bucket.maxMemoryPressureLevel);
  JsonForm::put(object, "topProcessName", bucket.topProcessName);
  JsonForm::put(object, "topProcessEnergyJoules", bucket.topProcessEnergyJoules);
  JsonForm::put(object, "topGroupName", bucket.topGroupName);
  JsonForm::put(object, "topGroupBundleID", bucket.topGroupBundleID);
  JsonForm::put(object, "topGroupEnergyJoules", bucket.topGroupEnergyJoules);
  JsonForm::put(object, "asleepSeconds", bucket.asleepSeconds);
  JsonForm::put(object, "displayOffSeconds", bucket.displayOffSeconds);
  JsonForm::put(object, "tier", bucket.tier);
  JsonForm::put(object, "topGroupOwner", bucket.topGroupOwner);
  JsonForm::put(object, "averageSystemWatts", bucket.averageSystemWatts);
  JsonForm::put(object, "averageGpuUtilizationPercent", bucket.averageGpuUtilizationPercent);
  JsonForm::put(object, "averageMemoryUsedBytes", bucket.averageMemoryUsedBytes);
  JsonForm::put(object, "end", bucket.end);
  json = std::move(object);
}

// The period and bucket size come first, then the buckets and the contributing tiers, matching
// Timeline::jsonKeys; equality for Timeline is the defaulted field-by-field one.
void to_json(JsonForm::Json& json, const Timeline& timeline) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "since", timeline.since);
  JsonForm::put(object, "until", timeline.until);
  JsonForm::put(object, "bucketSeconds", timeline.bucketSeconds);
  JsonForm::put(object, "buckets", timeline.buckets);
  JsonForm::put(object, "tiers", timeline.tiers);
  json = std::move(object);
}
