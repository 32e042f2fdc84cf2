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
#include "core/reader/QueryResult.h"
#include "core/reader/StoreSchema.h"
#include "core/reader/StoreSummary.h"
#include "core/reader/TierSpan.h"
#include "core/sampling/ProcessGroup.h"
#include "core/storage/MaintenanceProgress.h"
#include "core/storage/StoreTier.h"

namespace {

using Keys = std::vector<std::string>;

// One line of the key table with the encodings of two fixture values: one
// with every optional present and every list filled, one with every
// optional absent.
struct Form {
  std::string type;
  Keys keys;
  Keys leftOutWhenAbsent;
  // Keys written as JSON integers; of them, the ones that are never negative.
  Keys integers;
  Keys unsignedIntegers;
  // Keys holding a nested form (object or array of objects) and its type.
  std::map<std::string, std::string> nested;
  JsonForm::Json full;
  JsonForm::Json sparse;
  // The type's own key set and its text-to-key mapping.
  Keys keySet;
  std::function<std::optional<std::string_view>(std::string_view)> keyOf;
};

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

Keys keysOf(const JsonForm::Json& json) {
  Keys keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  return keys;
}

bool contains(const Keys& keys, const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

TierSpan tierSpan() { return TierSpan{StoreTier::hour, 3, 180, 10800.5, 1700000000, 1700010800}; }

BatteryGroupUsage groupUsage() { return BatteryGroupUsage{"Mail", "com.example.mail", GroupOwner::system, 12.5, 3}; }

std::vector<Form> forms() {
  StoreSummary summary{"/tmp/q.sqlite", 9, 3, 1700000000, 1700000120, 4096, 0, {tierSpan()}, MaintenanceProgress{1, 2, 3}};
  StoreSummary emptySummary{"/tmp/q.sqlite", 5, 0, std::nullopt, std::nullopt, 4096, 0, {}, std::nullopt};
  QueryResult queryResult{{"a", "b"}, {{QueryValue::integer(1), QueryValue::text("x")}}, true};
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

TEST(ReaderJsonFormsTest, EveryTypeWritesTheTablesKeysInOrder) {
  const std::vector<Form> all = forms();
  std::map<std::string, const Form*> byType;
  for (const Form& form : all) {
    byType[form.type] = &form;
  }
  for (const Form& form : all) {
    SCOPED_TRACE(form.type);
    ASSERT_TRUE(form.full.is_object());
    EXPECT_EQ(keysOf(form.full), form.keys);
    Keys present;
    std::copy_if(form.keys.begin(), form.keys.end(), std::back_inserter(present),
                 [&](const std::string& key) { return !contains(form.leftOutWhenAbsent, key); });
    EXPECT_EQ(keysOf(form.sparse), present);

    for (const auto& [key, value] : form.full.items()) {
      SCOPED_TRACE(key);
      EXPECT_FALSE(value.is_null());
      if (contains(form.integers, key)) {
        EXPECT_TRUE(value.is_number_integer());
        EXPECT_EQ(value.is_number_unsigned(), contains(form.unsignedIntegers, key));
      } else if (value.is_number()) {
        // Seconds, joules, watts, percentages: numbers that stay doubles.
        EXPECT_TRUE(value.is_number_float());
      }
      if (const auto nested = form.nested.find(key); nested != form.nested.end()) {
        ASSERT_TRUE(byType.contains(nested->second)) << nested->second;
        const JsonForm::Json& element = value.is_array() ? value.at(0) : value;
        EXPECT_EQ(keysOf(element), byType[nested->second]->keys);
      }
    }

    // The key set maps exactly the field names back to their keys.
    EXPECT_EQ(form.keySet, form.keys);
    for (const std::string& key : form.keys) {
      EXPECT_EQ(form.keyOf(key), std::optional<std::string_view>(key));
      std::string upper = key;
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      EXPECT_EQ(form.keyOf(upper), std::nullopt);
    }
    EXPECT_EQ(form.keyOf(""), std::nullopt);
    EXPECT_EQ(form.keyOf(form.keys.front() + " "), std::nullopt);
  }
}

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
  EXPECT_EQ(parseStoreTier("Minute"), std::nullopt);
  EXPECT_EQ(parseGroupOwner("otherUser"), std::nullopt);
}

TEST(ReaderJsonFormsTest, QueryValuesAreBareValues) {
  const QueryResult result{{"i", "r", "t", "n", "inf", "-inf", "nan"},
                           {{QueryValue::integer(-7), QueryValue::real(2.5), QueryValue::text("x"), QueryValue::null(),
                             QueryValue::real(std::numeric_limits<double>::infinity()),
                             QueryValue::real(-std::numeric_limits<double>::infinity()),
                             QueryValue::real(std::numeric_limits<double>::quiet_NaN())}},
                           false};
  const JsonForm::Json json = result;
  EXPECT_EQ(json["rows"].dump(), R"([[-7,2.5,"x",null,"inf","-inf","nan"]])");
  EXPECT_TRUE(json["rows"][0][0].is_number_integer());
  EXPECT_TRUE(json["rows"][0][1].is_number_float());
}

TEST(ReaderJsonFormsTest, MaintenanceProgressReadsBackItsForm) {
  for (const MaintenanceProgress& progress : {MaintenanceProgress{60, 3600, 7200}, MaintenanceProgress{1, 2, std::nullopt}}) {
    const nlohmann::json json = progress;
    EXPECT_EQ(json.get<MaintenanceProgress>(), progress);
  }
}

}  // namespace
