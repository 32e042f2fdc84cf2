/*
 * Checks the report result types: each value converted to JSON writes the members of its jsonKeys
 * list in exactly that order, enum values become lower-case texts, footprintSource picks
 * processes, mixed or kernel from two counts, and equality treats canonically equal Unicode texts
 * as equal and NaN as unequal. The group and bucket builders fill every optional member, so the
 * key comparisons can expect whole key sets. The test also checks how a bucket's end time is
 * chosen: from its own end when set, otherwise from its start plus the span.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/reader/Timeline.h"
#include "core/reader/UsageReport.h"

namespace report_result_types_test {

// The member names the writer puts, in order.
std::vector<std::string> keysOf(const JsonForm::Json& json) {
  std::vector<std::string> keys;
  // Iterating items() yields the members in the order the writer put them, which is the order
  // under test.
  for (const auto& item : json.items()) keys.push_back(item.key());
  return keys;
}

template <size_t N>
std::vector<std::string> keyList(const std::array<std::string_view, N>& keys) {
  // The key sets are arrays of string_view; copying them into strings lets EXPECT_EQ compare them
  // with keysOf's result.
  return std::vector<std::string>(keys.begin(), keys.end());
}

GroupTotal fullGroup() {
  GroupTotal group = GroupTotal::derived({.name = "Mail",
                                          .owner = GroupOwner::otherUser,
                                          .bundleID = "com.apple.mail",
                                          .cpuSeconds = 1,
                                          .energyJoules = 2,
                                          .energyShare = 0.5,
                                          .maxFootprintBytes = 3,
                                          .samplesWithAppFootprint = 1,
                                          .diskWrittenBytes = 4,
                                          .processCount = 5,
                                          .sampleCount = 2,
                                          .ungrouped = false,
                                          .unlistedCpuSeconds = 0.25,
                                          .gpuSeconds = 0.5,
                                          .gpuEnergyJoules = 0.75,
                                          .tasksStarted = 6,
                                          .samplesWithTotals = 1});
  group.averageFootprintBytes = 7;
  return group;
}

TimelineBucket fullBucket() {
  TimelineBucket bucket;
  bucket.averageDischargeWattsOnBattery = 1;
  bucket.batteryPercentAtEnd = 2;
  bucket.topProcessName = "cc";
  bucket.topProcessEnergyJoules = 3;
  bucket.topGroupName = "Xcode";
  bucket.topGroupBundleID = "com.apple.dt.Xcode";
  bucket.topGroupEnergyJoules = 4;
  bucket.asleepSeconds = 5;
  bucket.displayOffSeconds = 6;
  bucket.tier = StoreTier::hour;
  bucket.topGroupOwner = GroupOwner::system;
  bucket.averageSystemWatts = 7;
  bucket.averageGpuUtilizationPercent = 8;
  bucket.averageMemoryUsedBytes = 9;
  bucket.end = 60;
  return bucket;
}

TEST(ReportResultTypesTest, FullValuesWriteEveryKeyOfTheirKeySetInOrder) {
  UsageReport report;
  // Every optional member of the report gets a value, so the expected JSON holds each key in
  // UsageReport::jsonKeys.
  report.firstSampleAt = report.lastSampleAt = 1;
  report.batteryPercentAtStart = report.batteryPercentAtEnd = report.batteryPercentDroppedOnBattery = 1;
  report.averageDischargeWattsOnBattery = report.averageCpuPercent = 1;
  report.maxMemoryPressureLevel = 4;
  report.maxSwapUsedBytes = 1;
  report.totalGpuSeconds = report.totalGpuEnergyJoules = 1;
  report.sleep = SleepSummary{};
  report.sleep->sleepBlockers.push_back(SleepBlockerTotal{"Mail", "com.apple.mail", "system", 1, 0, 1, 1, 1});
  report.diagnosticReports = std::vector<DiagnosticReportTotal>{
      DiagnosticReportTotal{"cc", "crash", "simulator", "UDID", "iPhone", 1, 1, 1, 1}};
  report.averageSystemWatts = report.averageSystemWattsOnBattery = report.averageSystemWattsOnExternalPower = 1;
  report.averageGpuUtilizationPercent = 1;
  report.groups.push_back(fullGroup());
  report.processes.push_back(ProcessTotal{"cc", 1, 1, 1, 1, 1, 1, "Xcode", 1});

  const JsonForm::Json json = report;
  EXPECT_EQ(keysOf(json), keyList(UsageReport::jsonKeys));
  EXPECT_EQ(keysOf(json["groups"][0]), keyList(GroupTotal::jsonKeys));
  EXPECT_EQ(keysOf(json["processes"][0]), keyList(ProcessTotal::jsonKeys));
  EXPECT_EQ(keysOf(json["sleep"]), keyList(SleepSummary::jsonKeys));
  EXPECT_EQ(keysOf(json["sleep"]["sleepBlockers"][0]), keyList(SleepBlockerTotal::jsonKeys));
  EXPECT_EQ(keysOf(json["diagnosticReports"][0]), keyList(DiagnosticReportTotal::jsonKeys));
  // GroupOwner::otherUser is written as the hyphenated text "other-user".
  EXPECT_EQ(json["groups"][0]["owner"], "other-user");
  EXPECT_EQ(json["groups"][0]["maxFootprintSource"], "mixed");

  Timeline timeline;
  timeline.buckets.push_back(fullBucket());
  const JsonForm::Json timelineJson = timeline;
  EXPECT_EQ(keysOf(timelineJson), keyList(Timeline::jsonKeys));
  EXPECT_EQ(keysOf(timelineJson["buckets"][0]), keyList(TimelineBucket::jsonKeys));
  EXPECT_EQ(timelineJson["buckets"][0]["tier"], "hour");

  EXPECT_EQ(JsonForm::key(UsageReport::jsonKeys, "sleep"), "sleep");
  // A name outside the key set, such as "Start", gives an empty optional.
  EXPECT_FALSE(JsonForm::key(TimelineBucket::jsonKeys, "Start").has_value());
}

TEST(ReportResultTypesTest, FootprintSourceTextsAndDerivation) {
  for (const FootprintSource source : allFootprintSources) {
    // Every source must survive the round trip through its text.
    EXPECT_EQ(parseFootprintSource(toString(source)), source);
  }
  EXPECT_FALSE(parseFootprintSource("Kernel").has_value());
  struct Case {
    int64_t withFootprint, samples;
    FootprintSource expected;
  };
  // With 0 of 5 samples the source is processes; with no samples at all, even given a negative
  // count, it is also processes; 2 of 5 is mixed; 5 of 5 is kernel, and so is 6 of 5, a count
  // above the sample total.
  for (const Case& c : {Case{0, 5, FootprintSource::processes}, Case{-1, 0, FootprintSource::processes},
                        Case{2, 5, FootprintSource::mixed}, Case{5, 5, FootprintSource::kernel},
                        Case{6, 5, FootprintSource::kernel}}) {
    EXPECT_EQ(footprintSource(c.withFootprint, c.samples), c.expected) << c.withFootprint << "/" << c.samples;
  }
  const GroupTotal derived = fullGroup();
  EXPECT_EQ(derived.maxFootprintSource, FootprintSource::mixed);
  EXPECT_FALSE(GroupTotal::derived({.name = "x"}).averageFootprintBytes.has_value());
}

TEST(ReportResultTypesTest, EqualityComparesTextsCanonicallyAndNumbersNumerically) {
  GroupTotal composed = fullGroup();
  composed.name = "Caf\u00e9";
  GroupTotal decomposed = composed;
  decomposed.name = "Cafe\u0301";
  // "Café" written with one precomposed character equals "Cafe" plus a combining accent.
  EXPECT_EQ(composed, decomposed);
  decomposed.bundleID.reset();
  // A missing bundleID differs from a present one.
  EXPECT_NE(composed, decomposed);

  TimelineBucket a = fullBucket();
  TimelineBucket b = fullBucket();
  b.topGroupName = "Xcode";
  EXPECT_EQ(a, b);
  // Both sides hold NaN, and the check expects them unequal, since NaN never compares equal to
  // itself.
  a.recordedSeconds = b.recordedSeconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(a, b);
  // With end set, endTime returns it (60) and ignores the 3600-second span.
  EXPECT_EQ(fullBucket().endTime(3600), 60);
  TimelineBucket open;
  open.start = 100;
  // With no end, endTime adds the span to start: 100 + 3600 = 3700.
  EXPECT_EQ(open.endTime(3600), 3700);
}

}  // namespace report_result_types_test
