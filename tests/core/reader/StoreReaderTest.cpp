/*
 * Tests the read-only store reader. It checks that opening refuses an empty path, a missing file,
 * and foreign, unmigrated, newer or crafted files without changing or creating anything. It checks
 * the limits an opened connection carries and how readTransaction behaves on a timeout, a failed
 * commit, a failing body and a write made while it reads. Each test builds its database in a fresh
 * TempDir through the fixtures, opens a StoreReader on it, and checks the StoreError thrown or the
 * values returned. storeErrorOf turns a thrown StoreError into a value that can be compared with a
 * factory result, and folderEntries shows that no extra files appeared.
 */
#include "core/reader/StoreReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/findings/StoreFindings.h"
#include "core/storage/Statement.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/CraftedDatabases.h"
#include "tests/support/TempDir.h"

namespace store_reader_test {

using reader_fixtures::createDatabase;
using testing_support::TempDir;

// The error thrown by `action`, which must throw a StoreError.
StoreError storeErrorOf(const std::function<void()>& action) {
  // Only StoreError is caught here; any other exception leaves the function and is reported by
  // gtest as a failure of the test.
  try {
    action();
  } catch (const StoreError& error) {
    return error;
  }
  // Reached only when action returned normally; ADD_FAILURE marks the test failed but does not
  // leave the function, so a value must still be returned.
  ADD_FAILURE() << "no StoreError was thrown";
  return StoreError::closed();
}

// Sorted because directory_iterator gives no fixed order; comparing the sorted list with an exact
// vector catches any extra file created beside the database.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StoreReaderOpenTest, EmptyPathIsRefusedBeforeAnyFileIsLookedAt) {
  // The reader is built inside the lambda and dropped at once; only the error from its constructor
  // matters.
  const StoreError error = storeErrorOf([] { StoreReader reader(""); });
  EXPECT_EQ(error, StoreError::invalidArgument("empty database path"));
  EXPECT_STREQ(error.what(), "invalid argument: empty database path");
}

TEST(StoreReaderOpenTest, MissingFileIsReportedAndNothingIsCreated) {
  TempDir folder;
  // The folder starts empty, so an empty listing afterwards shows the failed open created neither
  // the database nor any companion file.
  const std::string path = (folder / "quillmere.sqlite").string();
  const StoreError error = storeErrorOf([&] { StoreReader reader(path); });
  EXPECT_EQ(error, StoreError::databaseNotFound(path));
  EXPECT_EQ(std::string(error.what()), "database not found at " + path);
  EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// Files that are refused, each left exactly as it was.
TEST(StoreReaderOpenTest, ForeignUnmigratedAndNewerFilesAreRefusedUnchanged) {
  // Each case has a name for the trace, a function that writes the file at a path, and the error
  // expected for that path.
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    std::function<StoreError(const std::string&)> expected;
  };
  const std::vector<Case> cases = {
      {"empty file", [](const auto& path) { testing_support::writeFile(path, ""); },
       [](const std::string& path) { return StoreError::notAQuillmereDatabase(path); }},
      {"newer schema",
       [](const auto& path) {
         // Builds a version 9 database, then sets user_version to 10, one past the newest
         // supported, which the error reports as found 10 against 9; the TRUNCATE checkpoint moves
         // any logged pages into the main file so the byte comparison covers the whole database.
         auto connection = createDatabase(path, 9, true);
         connection->execute("PRAGMA user_version = 10; PRAGMA wal_checkpoint(TRUNCATE)");
       },
       [](const std::string&) { return StoreError::unsupportedSchemaVersion(10, 9); }},
      {"application id at version 0",
       [](const auto& path) {
         // The application id is set while user_version stays 0, so a matching identity alone does
         // not make the file acceptable.
         auto connection = reader_fixtures::openWritable(path);
         connection->execute("PRAGMA application_id = 1364017988");
       },
       [](const std::string& path) { return StoreError::notAQuillmereDatabase(path); }},
      {"another program's database",
       [](const auto& path) {
         // A different application id with a nonzero version and a table of its own.
         auto connection = reader_fixtures::openWritable(path);
         connection->execute("CREATE TABLE notes (body TEXT); PRAGMA application_id = 42; PRAGMA user_version = 3");
       },
       [](const std::string& path) { return StoreError::notAQuillmereDatabase(path); }},
      {"plain SQLite file with a version",
       [](const auto& path) {
         // No application id but a version inside the supported range, so the version alone is not
         // enough either.
         auto connection = reader_fixtures::openWritable(path);
         connection->execute("CREATE TABLE t (x INTEGER); PRAGMA user_version = 5");
       },
       [](const std::string& path) { return StoreError::notAQuillmereDatabase(path); }},
      {"text file", [](const auto& path) { testing_support::writeFile(path, std::string(4096, 'q') + "\nnot a database\n"); },
       [](const std::string& path) { return StoreError::notAQuillmereDatabase(path); }},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // A fresh folder per case keeps each case from seeing another's file.
    TempDir folder;
    const auto path = folder / "quillmere.sqlite";
    testCase.make(path);
    // Bytes taken before opening; comparing them afterwards shows that a refused open writes
    // nothing, header included.
    const std::string before = testing_support::readFile(path);
    const StoreError error = storeErrorOf([&] { StoreReader reader(path.string()); });
    EXPECT_EQ(error, testCase.expected(path.string())) << error.what();
    EXPECT_EQ(testing_support::readFile(path), before);
  }
}

// A file of our identity and version whose schema is not the one our steps
// build is refused, by the reader and by the findings' own connection, before
// a row is read; nothing is made beside it.
TEST(StoreReaderOpenTest, CraftedSchemasAreRefusedBeforeAnyRowIsRead) {
  for (const testing_support::CraftedSchema& crafted : testing_support::craftedCollectorSchemas()) {
    SCOPED_TRACE(crafted.name);
    TempDir folder;
    const std::string path = (folder / "quillmere.sqlite").string();
    testing_support::writeCraftedCollectorDatabase(path, crafted.sql);
    const std::string before = testing_support::readFile(path);
    EXPECT_EQ(storeErrorOf([&] { StoreReader reader(path); }), StoreError::notAQuillmereDatabase(path));
    // The findings data is read through a connection of its own, not through StoreReader, so it
    // must apply the same schema check and give the same error.
    EXPECT_EQ(storeErrorOf([&] { StoreFindings::findingsData(path, ReadOnlyOpen::Mode::shared, 0, 120); }),
              StoreError::notAQuillmereDatabase(path));
    EXPECT_EQ(testing_support::readFile(path), before);
    // Only the database remains, so neither opener left a log or any other file next to it.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"quillmere.sqlite"});
  }
}

// A question whose statements run past the reader's time limit stops with
// the limit; the reader answers the next one.
TEST(StoreReaderTransactionTest, AQuestionStopsAtTheReadTimeLimit) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  createDatabase(path, 9, true);
  StoreReader reader(path.string());
  // A new reader starts at the default limit from ReadOnlyOpen.
  EXPECT_EQ(reader.readTimeLimit(), ReadOnlyOpen::readTimeLimit);
  reader.setReadTimeLimit(std::chrono::milliseconds(50));
  const StoreError error = storeErrorOf([&] {
    reader.readTransaction([](Connection& connection) {
      // The recursive CTE counts without end, so step only returns when the time limit interrupts
      // it.
      Statement endless = connection.prepare(
          "WITH RECURSIVE c(x) AS (VALUES(1) UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
      endless.step();
    });
  });
  // The error carries the limit in seconds: 50 ms gives 0.05.
  EXPECT_EQ(error, StoreError::queryTimedOut(0.05)) << error.what();
  // No deadline is left on the connection after the timeout, so a later statement is not cut short
  // by a stale one.
  EXPECT_FALSE(reader.connection().deadline().has_value());
  reader.setReadTimeLimit(ReadOnlyOpen::readTimeLimit);
  // With the default limit restored, summary succeeds, which shows the reader still works after
  // the interrupted transaction.
  EXPECT_EQ(reader.summary().schemaVersion, 9);
}

TEST(StoreReaderOpenTest, OpensEverySupportedVersionWithItsLimits) {
  // Opens versions 1 to 9, passing false to the fixture's third argument for odd versions and true
  // for even ones, so both settings get opened.
  for (int64_t version = 1; version <= 9; ++version) {
    SCOPED_TRACE(version);
    TempDir folder;
    const auto path = folder / "quillmere.sqlite";
    createDatabase(path, version, version % 2 == 0);
    StoreReader reader(path.string());
    EXPECT_EQ(reader.path(), path.string());
    EXPECT_EQ(reader.openMode(), ReadOnlyOpen::Mode::shared);
    EXPECT_EQ(reader.queryTimeLimitSeconds(), 3.0);
    sqlite3* handle = reader.connection().handle();
    // sqlite3_limit with -1 only reads the current value: no attached databases, 16777216 bytes
    // per string or blob, and 100000 bytes of SQL text.
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, -1), 0);
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1), 16777216);
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, -1), 100000);
    EXPECT_EQ(reader.summary().schemaVersion, version);
  }
}

TEST(StoreReaderOpenTest, AttachingAnotherDatabaseFails) {
  TempDir folder;
  createDatabase(folder / "quillmere.sqlite", 9);
  StoreReader reader((folder / "quillmere.sqlite").string());
  const std::string other = (folder / "other.sqlite").string();
  // ATTACH fails because the attached-database limit is 0, and the file it names is never created.
  const StoreError error = storeErrorOf([&] { reader.connection().execute("ATTACH '" + other + "' AS other"); });
  EXPECT_EQ(error.sqliteCode(), SQLITE_ERROR) << error.what();
  EXPECT_NE(std::string(error.what()).find("too many attached databases"), std::string::npos) << error.what();
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST(StoreReaderOpenTest, ClosedReaderAnswersNothing) {
  TempDir folder;
  createDatabase(folder / "quillmere.sqlite", 9);
  StoreReader reader((folder / "quillmere.sqlite").string());
  // After close, isOpen is false and every question fails with the closed error.
  reader.close();
  EXPECT_FALSE(reader.isOpen());
  const StoreError error = storeErrorOf([&] { reader.summary(); });
  EXPECT_EQ(error, StoreError::closed());
  EXPECT_STREQ(error.what(), "the database is closed");
}

TEST(StoreReaderTransactionTest, FailedCommitKeepsTheResultAndFailedBodyKeepsItsError) {
  TempDir folder;
  auto writer = createDatabase(folder / "quillmere.sqlite", 9);
  reader_fixtures::insertSample(*writer, 1000, 60);
  StoreReader reader((folder / "quillmere.sqlite").string());

  // The body ends the transaction itself, so the reader's COMMIT fails.
  const int64_t count = reader.readTransaction([](Connection& connection) {
    Statement statement = connection.prepare("SELECT count(*) FROM sample");
    statement.step();
    const int64_t value = statement.int64(0);
    connection.execute("COMMIT");
    return value;
  });
  // The single sample row is counted and returned even though the reader's own COMMIT then failed.
  EXPECT_EQ(count, 1);

  // A throwing body's exception passes out unchanged, not wrapped in a StoreError.
  EXPECT_THROW(reader.readTransaction([](Connection&) -> int { throw std::runtime_error("body failed"); }),
               std::runtime_error);
  // An autocommit value of 1 means no transaction is left open after either failure.
  EXPECT_EQ(sqlite3_get_autocommit(reader.connection().handle()), 1);
  EXPECT_EQ(reader.summary().sampleCount, 1);
}

TEST(StoreReaderTransactionTest, BodyReadsOneSnapshotWhileTheCollectorWrites) {
  TempDir folder;
  auto writer = createDatabase(folder / "quillmere.sqlite", 9, true);
  reader_fixtures::insertSample(*writer, 1000, 60);
  StoreReader reader((folder / "quillmere.sqlite").string());
  const auto counts = reader.readTransaction([&](Connection& connection) {
    auto count = [&] {
      Statement statement = connection.prepare("SELECT count(*) FROM sample");
      statement.step();
      return statement.int64(0);
    };
    const int64_t before = count();
    // The writer adds a second sample while the read transaction is open; the second count still
    // sees the snapshot taken at the first read.
    reader_fixtures::insertSample(*writer, 1060, 60);
    return std::pair{before, count()};
  });
  EXPECT_EQ(counts.first, 1);
  EXPECT_EQ(counts.second, 1);
  // A new read after the transaction sees both rows.
  EXPECT_EQ(reader.summary().sampleCount, 2);
}

}  // namespace store_reader_test
