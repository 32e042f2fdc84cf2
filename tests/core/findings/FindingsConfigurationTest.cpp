/*
 * Tests the findings thresholds value: its defaults, its JSON form, and how strictly that form is
 * read and written. Writing emits every field in a fixed order. Reading demands every key with the
 * right type and rejects non-positive values for certain fields. Writing refuses numbers JSON
 * cannot represent.
 */
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/JsonCoding.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace findings_configuration_test {

using JsonCoding::Json;

TEST(FindingsConfigurationTest, DefaultsAreTheStandard) {
  const FindingsConfiguration defaults;
  // A default-constructed configuration must equal the named standard, so either can serve as the
  // baseline.
  EXPECT_EQ(defaults, FindingsConfiguration::standard);
  EXPECT_EQ(defaults.memoryGrowthHours, 3);
  EXPECT_EQ(defaults.collectorName, "quillmered");
  EXPECT_EQ(defaults.diskBytesPerDay, 1e10);
  EXPECT_EQ(defaults.crashLoopQuietSeconds, 600);
}

TEST(FindingsConfigurationTest, JsonHasEveryFieldInOrderAndRoundTrips) {
  FindingsConfiguration changed;
  changed.fastDrainWatts = 12.5;
  changed.memoryGrowthHours = 5;
  changed.collectorName = "other";
  changed.resourceReportsMedium = 0;
  const Json json = changed;
  // Checking the key count catches a field left out of the coding.
  ASSERT_EQ(json.size(), 46u);
  EXPECT_EQ(json.begin().key(), "maxGapSeconds");
  EXPECT_EQ((--json.end()).key(), "resourceReportsMedium");
  // Integer fields are written as JSON integers and the name as a string.
  EXPECT_TRUE(json["memoryGrowthHours"].is_number_integer());
  EXPECT_TRUE(json["collectorName"].is_string());
  EXPECT_EQ(json.get<FindingsConfiguration>(), changed);
  // Going through text as well catches any loss between dump and parse.
  EXPECT_EQ(Json::parse(json.dump()).get<FindingsConfiguration>(), changed);
  // Field order follows the threshold table: spot-check a few positions.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys[13], "memoryGrowthHours");
  EXPECT_EQ(keys[34], "collectorName");
  EXPECT_EQ(keys[41], "crashLoopReports");
}

TEST(FindingsConfigurationTest, ReadingIsStrict) {
  const Json good = FindingsConfiguration::standard;
  struct Case {
    const char* what;
    const char* key;
    Json value;  // null: the key is removed
  };
  const std::vector<Case> cases{
      {"missing key takes no default", "crashLoopQuietSeconds", nullptr},
      {"fractional hours", "memoryGrowthHours", 3.5},
      {"number as text", "fastDrainWatts", "15"},
      {"name as number", "collectorName", 1},
      {"zero least time", "fastDrainMinSeconds", 0},
      {"negative least time", "unattendedMinSeconds", -60},
      {"zero hours", "memoryGrowthHours", 0},
      {"zero divisor", "regressionMinBaselineJoules", 0},
  };
  for (const Case& test : cases) {
    // Each case starts from the valid standard JSON and breaks one key, so any error can only come
    // from that key.
    Json json = good;
    if (test.value.is_null()) {
      json.erase(test.key);
    } else {
      json[test.key] = test.value;
    }
    try {
      (void)json.get<FindingsConfiguration>();
      ADD_FAILURE() << test.what << ": read without error";
    } catch (const JsonCoding::DecodingError& error) {
      EXPECT_EQ(error.key(), test.key) << test.what;
      // The message must name the key too, not only the error's key().
      EXPECT_NE(std::string(error.what()).find(test.key), std::string::npos) << error.what();
    }
  }
  // Other thresholds are taken as they stand, zero or negative.
  Json lenient = good;
  lenient["fastDrainWatts"] = 0;
  lenient["regressionFactor"] = -1;
  // An unknown key is ignored rather than rejected.
  lenient["unknownThreshold"] = 7;
  const FindingsConfiguration read = lenient.get<FindingsConfiguration>();
  EXPECT_EQ(read.fastDrainWatts, 0);
  EXPECT_EQ(read.regressionFactor, -1);
}

TEST(FindingsConfigurationTest, WritingFailsForNumbersJsonCannotHold) {
  FindingsConfiguration configuration;
  configuration.swapGrowthBytes = std::numeric_limits<double>::infinity();
  Json json;
  // Infinity has no JSON number form, so the assignment throws EncodingError instead of writing
  // it.
  EXPECT_THROW(json = configuration, JsonCoding::EncodingError);
}

}  // namespace findings_configuration_test
