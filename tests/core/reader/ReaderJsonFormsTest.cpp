// The public JSON forms of everything the store reader returns, walked type
// by type against the published key table: keys and their order, the keys
// left out when absent, the JSON kinds of numbers, nested forms and the key
// sets that map a text back to a key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/BatteryDrawHistory.h"
#include "core/reader/BatteryStatus.h"
#include "core/reader/BatteryUsage.h"
#include "core/reader/DiagnosticReportTotal.h"
#include "core/reader/FootprintSource.h"
#include "core/reader/GroupTotal.h"
#include "core/reader/ProcessTotal.h"
#include "core/reader/QueryResult.h"
#include "core/reader/SleepSummary.h"
#include "core/reader/StoreSchema.h"
#include "core/reader/StoreSummary.h"
#include "core/reader/TierSpan.h"
#include "core/reader/Timeline.h"
#include "core/reader/UsageReport.h"
#include "core/sampling/ProcessGroup.h"
#include "core/storage/MaintenanceProgress.h"
#include "core/storage/StoreTier.h"

namespace reader_json_forms_test {

using Keys = std::vector<std::string>;

// One line of the key table with the encodings of two fixture values: one
// with every optional present and every list filled, one with every
// optional absent.
struct Form {
  // Names the type in failure traces, and is the name other forms use in their nested maps.
  std::string type;
  // The exact key order the full encoding must have.
  Keys keys;
  // Keys missing from the sparse encoding; every other key must still appear there in the same
  // order.
  Keys leftOutWhenAbsent;
  // Keys written as JSON integers; of them, the ones that are never negative.
  Keys integers;
  // A subset of integers whose values must be stored as unsigned JSON numbers; any other integer
  // key must be signed.
  Keys unsignedIntegers;
  // Keys holding a nested form (object or array of objects) and its type.
  std::map<std::string, std::string> nested;
  // Both encodings are produced once, when the form is built.
  JsonForm::Json full;
  JsonForm::Json sparse;
  // The type's own key set and its text-to-key mapping.
  Keys keySet;
  // Wraps JsonForm::key over T::jsonKeys, so the test can check the text lookup without knowing T.
  std::function<std::optional<std::string_view>(std::string_view)> keyOf;
};

// T must expose a static jsonKeys sequence and convert to JsonForm::Json. The lambda captures
// nothing and uses T only as a type, so every Form has the same type whatever T is.
template <typename T>
Form form(std::string type, Keys keys, Keys leftOut, Keys integers, Keys unsignedIntegers,
          std::map<std::string, std::string> nested, const T& full, const T& sparse) {
  return Form{std::move(type),
              std::move(keys),
              std::move(leftOut),
              std::move(integers),
              std::move(unsignedIntegers),
              std::move(nested),
              JsonForm::Json(full),
              JsonForm::Json(sparse),
              Keys(T::jsonKeys.begin(), T::jsonKeys.end()),
              [](std::string_view text) { return JsonForm::key(T::jsonKeys, text); }};
}

// Collects the keys in the order items() yields them, which is what the order checks compare
// against.
Keys keysOf(const JsonForm::Json& json) {
  Keys keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  return keys;
}

// A linear search; the lists are short.
bool contains(const Keys& keys, const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// TierSpan has no optional keys, so the same value serves as both its full and its sparse fixture.
TierSpan tierSpan() { return TierSpan{StoreTier::hour, 3, 180, 10800.5, 1700000000, 1700010800}; }

BatteryGroupUsage groupUsage() { return BatteryGroupUsage{"Mail", "com.example.mail", GroupOwner::system, 12.5, 3}; }

// maxFootprintSource is never passed in, yet the table expects it in both encodings, so derived
// must fill it.
GroupTotal groupTotal(bool withOptionals) {
  // Each optional is present only in the full fixture, and samplesWithTotals goes from 4 to 0
  // along with them.
  GroupTotal total = GroupTotal::derived({
      .name = "Mail",
      .owner = GroupOwner::otherUser,
      .bundleID = withOptionals ? std::optional<std::string>("com.example.mail") : std::nullopt,
      .cpuSeconds = 12.5,
      .energyJoules = 30.25,
      .energyShare = 0.5,
      .maxFootprintBytes = 1 << 20,
      .samplesWithAppFootprint = 2,
      .diskWrittenBytes = 4096,
      .processCount = 3,
      .sampleCount = 4,
      .ungrouped = false,
      .unlistedCpuSeconds = 0.75,
      .gpuSeconds = withOptionals ? std::optional<double>(1.5) : std::nullopt,
      .gpuEnergyJoules = withOptionals ? std::optional<double>(2.5) : std::nullopt,
      .tasksStarted = withOptionals ? std::optional<int64_t>(6) : std::nullopt,
      .samplesWithTotals = withOptionals ? 4 : 0,
  });
  // averageFootprintBytes is set after derived, and only for the full fixture, because it is one
  // of the keys left out when absent.
  if (withOptionals) {
    total.averageFootprintBytes = 1 << 19;
  }
  return total;
}

// groupCount is 1 when a groupName is given and 0 when it is absent.
ProcessTotal processTotal(bool withOptionals) {
  return ProcessTotal{"mail",   1.5, 3.25, 0.25, 1 << 20, 4096, 5,
                      withOptionals ? std::optional<std::string>("Mail") : std::nullopt, withOptionals ? 1 : 0};
}

SleepBlockerTotal blockerTotal(bool withOptionals) {
  return SleepBlockerTotal{"Music", withOptionals ? std::optional<std::string>("com.example.music") : std::nullopt,
                           "display", 120.5, 60.25, 90.5, 3, 1700000120};
}

// The one-element blocker list lets the nested check read element 0 as a SleepBlockerTotal.
SleepSummary sleepSummary() { return SleepSummary{4, 600.5, 240.25, 60.5, 30.25, {blockerTotal(true)}}; }

DiagnosticReportTotal reportTotal(bool withOptionals) {
  return DiagnosticReportTotal{"cc",
                               "crash",
                               "simulator",
                               withOptionals ? std::optional<std::string>("0A1B") : std::nullopt,
                               withOptionals ? std::optional<std::string>("iPhone 15") : std::nullopt,
                               2,
                               1700000060,
                               1700000120,
                               2};
}

// Keys such as quietCpuSeconds and unlistedEnergyJoules are never assigned here, yet the table
// expects them in both encodings, so they are written from their defaults.
UsageReport usageReport(bool withOptionals) {
  UsageReport report;
  report.since = 1700000000;
  report.until = 1700003600;
  report.sampleCount = 2;
  report.recordedSeconds = 120.5;
  report.onBatterySeconds = 60.5;
  report.totalCpuSeconds = 10.5;
  report.totalEnergyJoules = 20.5;
  report.samplesWithGroupTotals = 1;
  report.groups = {groupTotal(withOptionals)};
  report.processes = {processTotal(withOptionals)};
  report.tiers = {tierSpan()};
  report.samplesWithSystemGroups = 1;
  report.systemPowerSeconds = 60.5;
  // Sets exactly the seventeen keys the table lists as left out when absent, so usageReport(false)
  // should encode none of them.
  if (withOptionals) {
    report.firstSampleAt = 1700000060;
    report.lastSampleAt = 1700000120;
    report.batteryPercentAtStart = 80.5;
    report.batteryPercentAtEnd = 79.5;
    report.batteryPercentDroppedOnBattery = 1.0;
    report.averageDischargeWattsOnBattery = 7.5;
    report.averageCpuPercent = 12.5;
    report.maxMemoryPressureLevel = 2;
    // The value is an int literal; the member's type decides whether it is written as unsigned, as
    // the table requires for maxSwapUsedBytes.
    report.maxSwapUsedBytes = 1 << 30;
    report.totalGpuSeconds = 1.5;
    report.totalGpuEnergyJoules = 2.5;
    report.sleep = sleepSummary();
    // Holds one report so the nested check has an element 0 to read.
    report.diagnosticReports = std::vector<DiagnosticReportTotal>{reportTotal(true)};
    report.averageSystemWatts = 11.5;
    report.averageSystemWattsOnBattery = 9.5;
    report.averageSystemWattsOnExternalPower = 14.5;
    report.averageGpuUtilizationPercent = 3.5;
  }
  return report;
}

// withOptionals sets exactly the fifteen keys the table lists as left out for TimelineBucket; the
// six other fields are always set.
TimelineBucket timelineBucket(bool withOptionals) {
  TimelineBucket bucket;
  bucket.start = 1700000000;
  bucket.sampleCount = 60;
  bucket.recordedSeconds = 3600.5;
  bucket.averageCpuPercent = 20.5;
  bucket.onBatteryFraction = 0.5;
  bucket.maxMemoryPressureLevel = 1;
  if (withOptionals) {
    bucket.averageDischargeWattsOnBattery = 7.5;
    bucket.batteryPercentAtEnd = 70.5;
    bucket.topProcessName = "cc";
    bucket.topProcessEnergyJoules = 30.5;
    bucket.topGroupName = "Xcode";
    bucket.topGroupBundleID = "com.example.xcode";
    bucket.topGroupEnergyJoules = 40.5;
    bucket.asleepSeconds = 10.5;
    bucket.displayOffSeconds = 20.5;
    bucket.tier = StoreTier::hour;
    bucket.topGroupOwner = GroupOwner::user;
    bucket.averageSystemWatts = 12.5;
    bucket.averageGpuUtilizationPercent = 4.5;
    // The uint64_t operand keeps the shift from overflowing int: 8 << 30 is 8589934592, which
    // needs 34 bits.
    bucket.averageMemoryUsedBytes = uint64_t{8} << 30;
    bucket.end = 1700003600;
  }
  return bucket;
}

// Each form() call gives, in order, the keys, those left out when absent, the integer keys, the
// unsigned ones, the nested map and the full and sparse values. The full values fill every list,
// because the nested check reads element 0 of each array.
std::vector<Form> forms() {
  // The full summary carries a tier list and maintenance progress; the empty one drops both
  // timestamps and the maintenance, and its tiers list is empty.
  StoreSummary summary{"/tmp/q.sqlite", 9, 3, 1700000000, 1700000120, 4096, 0, {tierSpan()}, MaintenanceProgress{1, 2, 3}};
  StoreSummary emptySummary{"/tmp/q.sqlite", 5, 0, std::nullopt, std::nullopt, 4096, 0, {}, std::nullopt};
  // QueryResult has no optionals, so one value serves as both fixtures; its cell encodings are
  // tested separately below.
  QueryResult queryResult{{"a", "b"}, {{QueryValue::integer(1), QueryValue::text("x")}}, true};
  // BatteryUsage has no keys left out, so the same value is used twice.
  BatteryUsage usage{1700000000, 1700003600, 3000, 600, 27000, 3, 1.5, 40, {groupUsage()},
                     {BatteryProcessUsage{"mail", "Mail", 10}}};

  return {
      form("StoreSummary",
           {"path", "schemaVersion", "sampleCount", "firstSampleAt", "lastSampleAt", "sizeBytes", "freeBytes", "tiers",
            "maintenance"},
           {"firstSampleAt", "lastSampleAt", "maintenance"},
           {"schemaVersion", "sampleCount", "firstSampleAt", "lastSampleAt", "sizeBytes", "freeBytes"},
           {"sizeBytes", "freeBytes"}, {{"tiers", "TierSpan"}, {"maintenance", "MaintenanceProgress"}}, summary,
           emptySummary),
      form("TierSpan", {"tier", "rows", "samples", "recordedSeconds", "from", "until"}, {},
           {"rows", "samples", "from", "until"}, {}, {}, tierSpan(), tierSpan()),
      form("MaintenanceProgress", {"minutesRolledThrough", "hoursRolledThrough", "maintainedAt"}, {"maintainedAt"},
           {"minutesRolledThrough", "hoursRolledThrough", "maintainedAt"}, {}, {}, MaintenanceProgress{1, 2, 3},
           MaintenanceProgress{1, 2, std::nullopt}),
      form("UsageReport",
           {"since",
            "until",
            "sampleCount",
            "firstSampleAt",
            "lastSampleAt",
            "recordedSeconds",
            "onBatterySeconds",
            "batteryPercentAtStart",
            "batteryPercentAtEnd",
            "batteryPercentDroppedOnBattery",
            "averageDischargeWattsOnBattery",
            "averageCpuPercent",
            "maxMemoryPressureLevel",
            "maxSwapUsedBytes",
            "totalCpuSeconds",
            "totalEnergyJoules",
            "quietCpuSeconds",
            "quietEnergyJoules",
            "unlistedCpuSeconds",
            "unlistedEnergyJoules",
            "quietGroupsCpuSeconds",
            "quietGroupsEnergyJoules",
            "totalGpuSeconds",
            "totalGpuEnergyJoules",
            "samplesWithGroupTotals",
            "groups",
            "processes",
            "sleep",
            "diagnosticReports",
            "tiers",
            "samplesWithSystemGroups",
            "systemCpuSeconds",
            "systemEnergyJoules",
            "quietSystemGroupsCpuSeconds",
            "quietSystemGroupsEnergyJoules",
            "averageSystemWatts",
            "averageSystemWattsOnBattery",
            "averageSystemWattsOnExternalPower",
            "systemPowerSeconds",
            "averageGpuUtilizationPercent",
            "samplesReportsChecked"},
           {"firstSampleAt", "lastSampleAt", "batteryPercentAtStart", "batteryPercentAtEnd",
            "batteryPercentDroppedOnBattery", "averageDischargeWattsOnBattery", "averageCpuPercent",
            "maxMemoryPressureLevel", "maxSwapUsedBytes", "totalGpuSeconds", "totalGpuEnergyJoules", "sleep",
            "diagnosticReports", "averageSystemWatts", "averageSystemWattsOnBattery",
            "averageSystemWattsOnExternalPower", "averageGpuUtilizationPercent"},
           {"since", "until", "sampleCount", "firstSampleAt", "lastSampleAt", "maxMemoryPressureLevel",
            "maxSwapUsedBytes", "samplesWithGroupTotals", "samplesWithSystemGroups", "samplesReportsChecked"},
           {"maxSwapUsedBytes"},
           {{"groups", "GroupTotal"},
            {"processes", "ProcessTotal"},
            {"sleep", "SleepSummary"},
            {"diagnosticReports", "DiagnosticReportTotal"},
            {"tiers", "TierSpan"}},
           usageReport(true), usageReport(false)),
      form("GroupTotal",
           {"name", "owner", "bundleID", "cpuSeconds", "energyJoules", "energyShare", "maxFootprintBytes",
            "maxFootprintSource", "samplesWithAppFootprint", "diskWrittenBytes", "processCount", "sampleCount",
            "ungrouped", "unlistedCpuSeconds", "gpuSeconds", "gpuEnergyJoules", "tasksStarted", "samplesWithTotals",
            "averageFootprintBytes"},
           {"bundleID", "gpuSeconds", "gpuEnergyJoules", "tasksStarted", "averageFootprintBytes"},
           {"maxFootprintBytes", "samplesWithAppFootprint", "diskWrittenBytes", "processCount", "sampleCount",
            "tasksStarted", "samplesWithTotals", "averageFootprintBytes"},
           {"maxFootprintBytes", "diskWrittenBytes", "averageFootprintBytes"}, {}, groupTotal(true), groupTotal(false)),
      form("ProcessTotal",
           {"name", "cpuSeconds", "energyJoules", "energyShare", "maxFootprintBytes", "diskWrittenBytes", "sampleCount",
            "groupName", "groupCount"},
           {"groupName"}, {"maxFootprintBytes", "diskWrittenBytes", "sampleCount", "groupCount"},
           {"maxFootprintBytes", "diskWrittenBytes"}, {}, processTotal(true), processTotal(false)),
      form("SleepSummary",
           {"samplesWithPowerData", "asleepSeconds", "awakeSeconds", "awakeDisplayOffSeconds",
            "awakeDisplayOnUnattendedSeconds", "sleepBlockers"},
           {}, {"samplesWithPowerData"}, {}, {{"sleepBlockers", "SleepBlockerTotal"}}, sleepSummary(), sleepSummary()),
      form("SleepBlockerTotal",
           {"name", "bundleID", "kind", "heldSeconds", "heldDisplayOffSeconds", "longestHeldSeconds", "sampleCount",
            "lastSeenAt"},
           {"bundleID"}, {"sampleCount", "lastSeenAt"}, {}, {}, blockerTotal(true), blockerTotal(false)),
      form("DiagnosticReportTotal",
           {"name", "kind", "origin", "simulatorDevice", "simulatorDeviceName", "reports", "firstReportedAt",
            "lastReportedAt", "sampleCount"},
           {"simulatorDevice", "simulatorDeviceName"}, {"reports", "firstReportedAt", "lastReportedAt", "sampleCount"},
           {}, {}, reportTotal(true), reportTotal(false)),
      form("Timeline", {"since", "until", "bucketSeconds", "buckets", "tiers"}, {}, {"since", "until", "bucketSeconds"},
           {}, {{"buckets", "TimelineBucket"}, {"tiers", "TierSpan"}},
           Timeline{1700000000, 1700003600, 3600, {timelineBucket(true)}, {tierSpan()}},
           Timeline{1700000000, 1700003600, 3600, {timelineBucket(false)}, {tierSpan()}}),
      form("TimelineBucket",
           {"start",
            "sampleCount",
            "recordedSeconds",
            "averageCpuPercent",
            "averageDischargeWattsOnBattery",
            "batteryPercentAtEnd",
            "onBatteryFraction",
            "maxMemoryPressureLevel",
            "topProcessName",
            "topProcessEnergyJoules",
            "topGroupName",
            "topGroupBundleID",
            "topGroupEnergyJoules",
            "asleepSeconds",
            "displayOffSeconds",
            "tier",
            "topGroupOwner",
            "averageSystemWatts",
            "averageGpuUtilizationPercent",
            "averageMemoryUsedBytes",
            "end"},
           {"averageDischargeWattsOnBattery", "batteryPercentAtEnd", "topProcessName", "topProcessEnergyJoules",
            "topGroupName", "topGroupBundleID", "topGroupEnergyJoules", "asleepSeconds", "displayOffSeconds", "tier",
            "topGroupOwner", "averageSystemWatts", "averageGpuUtilizationPercent", "averageMemoryUsedBytes", "end"},
           {"start", "sampleCount", "maxMemoryPressureLevel", "averageMemoryUsedBytes", "end"},
           {"averageMemoryUsedBytes"}, {}, timelineBucket(true), timelineBucket(false)),
      form("QueryResult", {"columns", "rows", "truncated"}, {}, {}, {}, {}, queryResult, queryResult),
      form("StoreSchema", {"version", "ddl", "guide"}, {}, {"version"}, {}, {}, StoreSchema{9, "CREATE", "guide"},
           StoreSchema{9, "CREATE", "guide"}),
      form("BatteryStatus", {"hasBattery", "isOnBattery", "latestRunStart", "latestRunEnd"},
           {"latestRunStart", "latestRunEnd"}, {"latestRunStart", "latestRunEnd"}, {}, {},
           BatteryStatus{true, true, 1700000000, 1700003600}, BatteryStatus::noBattery),
      form("BatteryDrawHistory", {"recentWatts", "recentSeconds", "usualWatts", "usualSeconds"},
           {"recentWatts", "usualWatts"}, {}, {}, {}, BatteryDrawHistory{8.5, 1800, 9, 7200}, BatteryDrawHistory::empty),
      form("BatteryUsage",
           {"since", "until", "awakeSeconds", "asleepSeconds", "drainedJoules", "percentUsedAwake", "percentUsedAsleep",
            "otherAppsJoules", "groups", "processes"},
           {}, {"since", "until"}, {}, {{"groups", "BatteryGroupUsage"}, {"processes", "BatteryProcessUsage"}}, usage,
           usage),
      form("BatteryGroupUsage", {"name", "bundleID", "owner", "energyJoules", "processCount"}, {"bundleID"},
           {"processCount"}, {}, {}, groupUsage(), BatteryGroupUsage{"kernel", std::nullopt, GroupOwner::user, 1, 0}),
      form("BatteryProcessUsage", {"name", "groupName", "energyJoules"}, {"groupName"}, {}, {}, {},
           BatteryProcessUsage{"mail", "Mail", 10}, BatteryProcessUsage{"kernel", std::nullopt, 1}),
  };
}

// byType points into all, which stays unchanged for the rest of the test, so the pointers remain
// valid.
TEST(ReaderJsonFormsTest, EveryTypeWritesTheTablesKeysInOrder) {
  const std::vector<Form> all = forms();
  std::map<std::string, const Form*> byType;
  for (const Form& form : all) {
    byType[form.type] = &form;
  }
  // Every record type of the table is walked.
  Keys types;
  // std::map iterates in sorted order, so the expected list below is alphabetical.
  for (const auto& [type, form] : byType) {
    types.push_back(type);
  }
  EXPECT_EQ(types, (Keys{"BatteryDrawHistory", "BatteryGroupUsage", "BatteryProcessUsage", "BatteryStatus",
                         "BatteryUsage", "DiagnosticReportTotal", "GroupTotal", "MaintenanceProgress", "ProcessTotal",
                         "QueryResult", "SleepBlockerTotal", "SleepSummary", "StoreSchema", "StoreSummary", "TierSpan",
                         "Timeline", "TimelineBucket", "UsageReport"}));
  for (const Form& form : all) {
    // Labels every failure in this iteration with the type name.
    SCOPED_TRACE(form.type);
    // An ASSERT failure returns from the whole test body, not just this iteration, since keysOf
    // needs an object.
    ASSERT_TRUE(form.full.is_object());
    // Equal lists mean no extra keys, no missing keys and the same order.
    EXPECT_EQ(keysOf(form.full), form.keys);
    // Expected sparse keys are the full keys minus the left-out ones, in the same order; for
    // MaintenanceProgress that is minutesRolledThrough and hoursRolledThrough.
    Keys present;
    std::copy_if(form.keys.begin(), form.keys.end(), std::back_inserter(present),
                 [&](const std::string& key) { return !contains(form.leftOutWhenAbsent, key); });
    EXPECT_EQ(keysOf(form.sparse), present);

    // Only the full encoding is checked value by value, because it holds every key.
    for (const auto& [key, value] : form.full.items()) {
      SCOPED_TRACE(key);
      // A present optional must carry its value, never a JSON null.
      EXPECT_FALSE(value.is_null());
      if (contains(form.integers, key)) {
        // is_number_integer accepts both signed and unsigned integers, so the next line decides
        // which of the two it must be; sizeBytes must be unsigned and schemaVersion signed.
        EXPECT_TRUE(value.is_number_integer());
        EXPECT_EQ(value.is_number_unsigned(), contains(form.unsignedIntegers, key));
      } else if (value.is_number()) {
        // Seconds, joules, watts, percentages: numbers that stay doubles.
        EXPECT_TRUE(value.is_number_float());
      }
      // For arrays only element 0 is compared, and an empty array would make at(0) throw.
      if (const auto nested = form.nested.find(key); nested != form.nested.end()) {
        // The nested type must also be a walked form, or its keys could not be compared.
        ASSERT_TRUE(byType.contains(nested->second)) << nested->second;
        const JsonForm::Json& element = value.is_array() ? value.at(0) : value;
        // byType's operator[] cannot insert here, because the ASSERT above proved the entry
        // exists.
        EXPECT_EQ(keysOf(element), byType[nested->second]->keys);
      }
    }

    // The key set maps exactly the field names back to their keys.
    EXPECT_EQ(form.keySet, form.keys);
    // Each key must map back to itself, and the lookup is case-sensitive: "path" matches, "Path"
    // does not.
    for (const std::string& key : form.keys) {
      EXPECT_EQ(form.keyOf(key), std::optional<std::string_view>(key));
      std::string upper = key;
      // The cast to unsigned char keeps toupper defined for every byte; upper[0] assumes no key is
      // empty.
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      EXPECT_EQ(form.keyOf(upper), std::nullopt);
    }
    // An empty text and a key with a trailing space both fail, so only an exact match counts;
    // front() relies on each form having at least one key.
    EXPECT_EQ(form.keyOf(""), std::nullopt);
    EXPECT_EQ(form.keyOf(form.keys.front() + " "), std::nullopt);
  }
}

// Each enumeration must encode to its text and parse back from it.
TEST(ReaderJsonFormsTest, EnumerationsAreTheirRawTexts) {
  const std::vector<std::pair<StoreTier, std::string>> tiers{
      {StoreTier::minute, "minute"}, {StoreTier::hour, "hour"}, {StoreTier::day, "day"}};
  for (const auto& [tier, text] : tiers) {
    EXPECT_EQ(JsonForm::Json(tier), text);
    EXPECT_EQ(parseStoreTier(text), tier);
  }
  const std::vector<std::pair<GroupOwner, std::string>> owners{
      {GroupOwner::user, "user"}, {GroupOwner::system, "system"}, {GroupOwner::otherUser, "other-user"}};
  for (const auto& [owner, text] : owners) {
    EXPECT_EQ(JsonForm::Json(owner), text);
    EXPECT_EQ(parseGroupOwner(text), owner);
  }
  const std::vector<std::pair<FootprintSource, std::string>> sources{
      {FootprintSource::kernel, "kernel"}, {FootprintSource::processes, "processes"}, {FootprintSource::mixed, "mixed"}};
  for (const auto& [source, text] : sources) {
    EXPECT_EQ(JsonForm::Json(source), text);
    EXPECT_EQ(parseFootprintSource(text), source);
  }
  // Parsing is exact: other capitalizations and spellings like "otherUser" for "other-user" are
  // rejected.
  EXPECT_EQ(parseFootprintSource("Kernel"), std::nullopt);
  EXPECT_EQ(parseFootprintSource(""), std::nullopt);
  EXPECT_EQ(parseStoreTier("Minute"), std::nullopt);
  EXPECT_EQ(parseGroupOwner("otherUser"), std::nullopt);
}

// Cells are written bare, not wrapped in objects. Integers stay JSON integers, reals stay floats,
// null is JSON null, and non-finite reals become the strings "inf", "-inf" and "nan".
TEST(ReaderJsonFormsTest, QueryValuesAreBareValues) {
  const QueryResult result{{"i", "r", "t", "n", "inf", "-inf", "nan"},
                           {{QueryValue::integer(-7), QueryValue::real(2.5), QueryValue::text("x"), QueryValue::null(),
                             QueryValue::real(std::numeric_limits<double>::infinity()),
                             QueryValue::real(-std::numeric_limits<double>::infinity()),
                             QueryValue::real(std::numeric_limits<double>::quiet_NaN())}},
                           false};
  const JsonForm::Json json = result;
  // dump() with no indent gives the compact text, so the comparison checks each cell's exact form.
  EXPECT_EQ(json["rows"].dump(), R"([[-7,2.5,"x",null,"inf","-inf","nan"]])");
  EXPECT_TRUE(json["rows"][0][0].is_number_integer());
  EXPECT_TRUE(json["rows"][0][1].is_number_float());
}

// Needs both a from_json for MaintenanceProgress and operator==; it is tested with and without
// maintainedAt, which is the key left out when absent.
TEST(ReaderJsonFormsTest, MaintenanceProgressReadsBackItsForm) {
  for (const MaintenanceProgress& progress : {MaintenanceProgress{60, 3600, 7200}, MaintenanceProgress{1, 2, std::nullopt}}) {
    const nlohmann::json json = progress;
    EXPECT_EQ(json.get<MaintenanceProgress>(), progress);
  }
}

}  // namespace reader_json_forms_test
