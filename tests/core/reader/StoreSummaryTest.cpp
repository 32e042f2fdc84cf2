/*
 * Tests the summary a StoreReader gives of a database: the sample count, first and last times,
 * per-tier spans, maintenance progress, file and free sizes, and the JSON form of all these. The
 * cases cover a fresh version 9 file, an old version 5 file, and a file with all three tiers.
 * Smaller tests cover StoreSummary equality, StoreTier text round trips and ordering, the
 * exact-name lookup of JSON keys, and intervalRecords over a period that excludes since and
 * includes until. Each database is filled through the fixtures' createDatabase, insertSample and
 * insertTierRow before the reader opens it.
 */
#include "core/reader/StoreSummary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/TempDir.h"

namespace store_summary_test {

using reader_fixtures::createDatabase;
using reader_fixtures::insertSample;
using reader_fixtures::insertTierRow;
using testing_support::TempDir;

// Keys in iteration order, so the checks see both which fields are written and in what order.
std::vector<std::string> keysOf(const JsonForm::Json& json) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) {
    keys.push_back(key);
  }
  return keys;
}

TEST(StoreSummaryTest, FreshDatabaseHasNoSamplesNoTiersAndPresentMaintenance) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  createDatabase(path, 9);
  StoreReader reader(path.string());
  const StoreSummary summary = reader.summary();
  EXPECT_EQ(summary.path, path.string());
  EXPECT_EQ(summary.schemaVersion, 9);
  EXPECT_EQ(summary.sampleCount, 0);
  EXPECT_FALSE(summary.firstSampleAt);
  EXPECT_FALSE(summary.lastSampleAt);
  EXPECT_TRUE(summary.tiers.empty());
  // A fresh database already reports maintenance, with both progress marks at 0 and no maintained
  // time.
  EXPECT_EQ(summary.maintenance, (MaintenanceProgress{0, 0, std::nullopt}));
  EXPECT_EQ(summary.sizeBytes, std::filesystem::file_size(path));

  const JsonForm::Json json = summary;
  // Absent optionals leave their keys out: there is no firstSampleAt or lastSampleAt here, and the
  // maintenance object below has no maintainedAt.
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"path", "schemaVersion", "sampleCount", "sizeBytes", "freeBytes",
                                                    "tiers", "maintenance"}));
  EXPECT_TRUE(json["tiers"].is_array());
  EXPECT_EQ(json["maintenance"].dump(), R"({"minutesRolledThrough":0,"hoursRolledThrough":0})");
}

TEST(StoreSummaryTest, MissingProgressRowStillGivesMaintenance) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  // With the progress row deleted, maintenance still reads as zero progress, not as absent.
  createDatabase(path, 9)->execute("DELETE FROM rollup_progress");
  StoreReader reader(path.string());
  EXPECT_EQ(reader.summary().maintenance, (MaintenanceProgress{0, 0, std::nullopt}));
}

TEST(StoreSummaryTest, OldVersionHasOnlyTheMinuteSpanAndNoMaintenance) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  {
    // The writer closes at the end of this scope, before the reader opens.
    auto writer = createDatabase(path, 5);
    insertSample(*writer, 1700000060, 60);
    insertSample(*writer, 1700000120, 59.5);
    insertSample(*writer, 1700000180, 60);
  }
  StoreReader reader(path.string());
  const StoreSummary summary = reader.summary();
  EXPECT_EQ(summary.schemaVersion, 5);
  EXPECT_EQ(summary.sampleCount, 3);
  EXPECT_EQ(summary.firstSampleAt, 1700000060);
  EXPECT_EQ(summary.lastSampleAt, 1700000180);
  // One minute span: 3 rows, 3 samples, 60 + 59.5 + 60 = 179.5 recorded seconds, from the first
  // timestamp to the last.
  EXPECT_EQ(summary.tiers, (std::vector<TierSpan>{{StoreTier::minute, 3, 3, 179.5, 1700000060, 1700000180}}));
  // Version 5 has no maintenance, so the value is empty and its key is missing from the JSON
  // below.
  EXPECT_FALSE(summary.maintenance);
  // Without a write-ahead log the size is the file's.
  EXPECT_EQ(summary.sizeBytes, std::filesystem::file_size(path));

  const JsonForm::Json json = summary;
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"path", "schemaVersion", "sampleCount", "firstSampleAt",
                                                    "lastSampleAt", "sizeBytes", "freeBytes", "tiers"}));
  EXPECT_EQ(json["tiers"].dump(),
            R"([{"tier":"minute","rows":3,"samples":3,"recordedSeconds":179.5,"from":1700000060,"until":1700000180}])");
}

TEST(StoreSummaryTest, AllThreeTiersInOrderDayHourMinuteWithSizesAndFreeSpace) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  auto writer = createDatabase(path, 9, true);
  // Free pages: a dropped table of about 400 KiB.
  writer->execute(
      "CREATE TABLE filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) INSERT INTO filler SELECT randomblob(4000) FROM n;"
      "DROP TABLE filler");
  // Two daily rows add up to 1400 + 1000 = 2400 samples and 84000 + 60000.5 = 144000.5 seconds,
  // spanning from the first start to the last end.
  insertTierRow(*writer, "daily", 1699920000, 1700006400, 1400, 84000);
  insertTierRow(*writer, "daily", 1700006400, 1700092800, 1000, 60000.5);
  insertTierRow(*writer, "hourly", 1700092800, 1700096400, 60, 3600);
  insertSample(*writer, 1700096460, 60);
  writer->execute(
      "UPDATE rollup_progress SET minutes_rolled_through = 1700096400, hours_rolled_through = 1700092800, "
      "maintained_at = 1700096500");

  StoreReader reader(path.string());
  const StoreSummary summary = reader.summary();
  // Tiers come longest first; a span runs from its earliest start to its latest end, and a single
  // minute sample gives the same from and until.
  EXPECT_EQ(summary.tiers, (std::vector<TierSpan>{{StoreTier::day, 2, 2400, 144000.5, 1699920000, 1700092800},
                                                  {StoreTier::hour, 1, 60, 3600, 1700092800, 1700096400},
                                                  {StoreTier::minute, 1, 1, 60, 1700096460, 1700096460}}));
  EXPECT_EQ(summary.maintenance, (MaintenanceProgress{1700096400, 1700092800, 1700096500}));
  Statement pages = reader.connection().prepare("PRAGMA freelist_count");
  pages.step();
  // The dropped table leaves more than 90 free pages, and freeBytes is the free page count times
  // 4096.
  EXPECT_GT(pages.int64(0), 90);
  EXPECT_EQ(summary.freeBytes, static_cast<uint64_t>(pages.int64(0)) * 4096);
  // With a write-ahead log present, sizeBytes is the main file plus the -wal file.
  const uint64_t wal = std::filesystem::file_size(path.string() + "-wal");
  EXPECT_GT(wal, 0u);
  EXPECT_EQ(summary.sizeBytes, std::filesystem::file_size(path) + wal);

  const JsonForm::Json json = summary;
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"path", "schemaVersion", "sampleCount", "firstSampleAt",
                                                    "lastSampleAt", "sizeBytes", "freeBytes", "tiers",
                                                    "maintenance"}));
  EXPECT_EQ(json["tiers"][0]["tier"], "day");
  EXPECT_EQ(json["tiers"][1]["tier"], "hour");
  EXPECT_EQ(json["maintenance"].dump(),
            R"({"minutesRolledThrough":1700096400,"hoursRolledThrough":1700092800,"maintainedAt":1700096500})");
  // sizeBytes is written as an unsigned JSON number.
  EXPECT_TRUE(json["sizeBytes"].is_number_unsigned());
}

TEST(StoreSummaryTest, EqualityComparesPathsByCanonicalEquivalence) {
  StoreSummary composed;
  composed.path = "/Users/ren\xC3\xA9/q.sqlite";
  StoreSummary decomposed = composed;
  decomposed.path = "/Users/rene\xCC\x81/q.sqlite";
  // The two paths differ in their bytes yet compare equal, so paths are not compared byte by byte.
  EXPECT_EQ(composed, decomposed);
  // The other fields still take part in equality.
  decomposed.freeBytes = 1;
  EXPECT_NE(composed, decomposed);
}

TEST(StoreTierTextTest, RawTextsRoundTripAndNothingElseParses) {
  for (const StoreTier tier : allStoreTiers) {
    EXPECT_EQ(parseStoreTier(toString(tier)), tier);
    // A tier's JSON form is the same text that toString gives.
    EXPECT_EQ(nlohmann::ordered_json(tier), std::string(toString(tier)));
  }
  EXPECT_EQ(toString(StoreTier::hour), "hour");
  // Parsing is exact: a different case, a plural, the rollup table word and a leading space all
  // fail.
  for (const char* text : {"", "Minute", "hours", "daily", " day"}) {
    EXPECT_FALSE(parseStoreTier(text)) << text;
  }
  EXPECT_LT(StoreTier::minute, StoreTier::hour);
  EXPECT_LT(StoreTier::hour, StoreTier::day);
}

TEST(JsonFormTest, KeySetsMapOnlyExactFieldNames) {
  // A key comes back only when the name matches exactly and belongs to that type's key set.
  EXPECT_EQ(JsonForm::key(StoreSummary::jsonKeys, "sizeBytes"), "sizeBytes");
  EXPECT_FALSE(JsonForm::key(StoreSummary::jsonKeys, "sizebytes"));
  EXPECT_FALSE(JsonForm::key(TierSpan::jsonKeys, "tiers"));
  EXPECT_EQ(JsonForm::key(TierSpan::jsonKeys, "until"), "until");
}



TEST(IntervalRecordsTest, MinuteRecordsOfAPeriodInTimestampOrder) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  {
    auto writer = createDatabase(path, 9, true);
    // An hourly row for the hour before; intervalRecords returns minute records only, so this row
    // never appears.
    insertTierRow(*writer, "hourly", 1700000000 - 3600, 1700000000, 60, 3600);
    // Inserted out of order to show that the result is sorted by timestamp.
    for (const int64_t ts : {1700000180, 1700000060, 1700000120}) {
      insertSample(*writer, ts, 60, 25);
    }
  }
  StoreReader reader(path.string());
  // since is excluded and until is included: 1700000060 is left out, while 1700000120 and
  // 1700000180 come back.
  const std::vector<IntervalRecord> records = reader.intervalRecords(1700000060, 1700000180);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].timestamp, 1700000120);
  EXPECT_EQ(records[1].timestamp, 1700000180);
  EXPECT_EQ(records[0].intervalSeconds, 60);
  EXPECT_EQ(reader.intervalRecords(0, 1700000300).size(), 3u);
  // Only hourly rows cover this period; an empty or reversed period is no error.
  EXPECT_TRUE(reader.intervalRecords(1700000000 - 3600, 1700000000).empty());
  EXPECT_TRUE(reader.intervalRecords(1700000120, 1700000120).empty());
  EXPECT_TRUE(reader.intervalRecords(1700000180, 1700000060).empty());
  // No transaction is left open after the reads.
  EXPECT_EQ(sqlite3_get_autocommit(reader.connection().handle()), 1);
}

}  // namespace store_summary_test
