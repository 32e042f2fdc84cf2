/*
 * Checks that the schema checks accept what the collector's own migration steps build and refuse
 * anything else. normalized must collapse white space outside quotes and trim the ends.
 * verifiedSchemaVersion must return the built version, also after ANALYZE and with a differently
 * spaced definition. require must throw notAQuillmereDatabase when asked for a version the objects
 * do not match. Opening a StoreWriter on a crafted file must throw that same error and leave the
 * file untouched.
 */
#include "core/storage/OwnSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/storage/CollectorSchema.h"
#include "core/storage/StoreWriter.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/CraftedDatabases.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::TempDir;

namespace own_schema_test {

TEST(OwnSchemaTest, NormalizedCollapsesWhiteSpaceOutsideQuotesOnly) {
  // Each pair is input then expected output. Runs of spaces, tabs and line ends become one space
  // and the ends are trimmed, but text inside single, double or back quotes and square brackets
  // stays as written. A doubled quote does not end the string, so the three spaces after it''s
  // survive, while those after the closing quote shrink to one.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"CREATE VIEW v AS\n    SELECT 1", "CREATE VIEW v AS SELECT 1"},
      {"  \t CREATE  TABLE t (x)\r\n", "CREATE TABLE t (x)"},
      {"SELECT 'a  \n b', \"c  d\", `e  f`, [g  h]", "SELECT 'a  \n b', \"c  d\", `e  f`, [g  h]"},
      {"SELECT 'it''s   so'   ,  1", "SELECT 'it''s   so' , 1"},
      {"", ""},
  };
  for (const auto& [sql, expected] : cases) {
    EXPECT_EQ(OwnSchema::normalized(sql), expected) << sql;
  }
}

// Every version the steps build passes, also with the statistics ANALYZE
// adds and with a definition whose white space differs; the same objects
// stamped with another version do not.
TEST(OwnSchemaTest, EveryVersionOfOurOwnPassesWithWhatSQLiteAdds) {
  for (int64_t version = 1; version <= CollectorSchema::supportedSchemaVersion; ++version) {
    SCOPED_TRACE(version);
    TempDir dir;
    const std::string path = (dir / "q.sqlite").string();
    const auto connection = openWritable(path);
    buildAtVersion(*connection, version);
    EXPECT_EQ(CollectorSchema::verifiedSchemaVersion(*connection, path), version);
    // ANALYZE adds the sqlite_stat1 table, which the assertion confirms, so the second check shows
    // that table does not break the version match.
    connection->execute("ANALYZE");
    ASSERT_EQ(queryInt(*connection, "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'"), 1);
    EXPECT_EQ(CollectorSchema::verifiedSchemaVersion(*connection, path), version);
    EXPECT_NO_THROW(OwnSchema::require(*connection, path, CollectorSchema::schemaMigrations(), version));
    if (version > 1) {
      // Objects built at one version must not pass as the version before it.
      EXPECT_EQ(thrownBy([&] {
                  OwnSchema::require(*connection, path, CollectorSchema::schemaMigrations(), version - 1);
                }),
                StoreError::notAQuillmereDatabase(path));
    }
  }
  TempDir dir;
  const std::string path = (dir / "q.sqlite").string();
  const auto connection = openWritable(path);
  buildAtVersion(*connection, 9);
  // Defensive mode blocks writes to sqlite_schema, so it is switched off to let writable_schema
  // change only the spacing of the usage definition, putting a line break and indent before AS. A
  // fresh connection then parses the edited text from the file.
  sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  connection->execute(
      "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, ' AS', char(10) || '    AS') "
      "WHERE name = 'usage'; PRAGMA writable_schema = OFF");
  const auto reopened = openWritable(path);
  EXPECT_EQ(CollectorSchema::verifiedSchemaVersion(*reopened, path), 9);
}

// The collector refuses a crafted file before it writes anything to it.
TEST(OwnSchemaTest, TheWriterRefusesCraftedSchemasUnchanged) {
  for (const testing_support::CraftedSchema& crafted : testing_support::craftedCollectorSchemas()) {
    SCOPED_TRACE(crafted.name);
    TempDir dir;
    const std::string path = (dir / "q.sqlite").string();
    testing_support::writeCraftedCollectorDatabase(path, crafted.sql);
    // The bytes are captured before the writer is opened, so the checks below can show its refused
    // open changed nothing and created no WAL file.
    const std::string before = testing_support::readFile(path);
    EXPECT_EQ(thrownBy([&] { StoreWriter writer(path); }), StoreError::notAQuillmereDatabase(path));
    EXPECT_EQ(testing_support::readFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  }
}

}  // namespace own_schema_test
