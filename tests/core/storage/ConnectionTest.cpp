/*
 * Tests the storage layer's Connection, Statement and StoreError wrappers over SQLite, along with
 * the saturatingUInt64 and StoreLocation helpers. Errors compare as values, so each test checks
 * both the kind and the exact code or message a failure carries. Statements hold a shared
 * reference to their connection, which the lifetime test watches through a weak pointer. Other
 * tests cover odd files: a named pipe beside a database, a name that looks like a SQLite URI, and
 * the trusted-schema and defensive settings every connection opens with.
 */
#include "core/storage/Connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/storage/SaturatingUInt64.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreLocation.h"
#include "tests/core/storage/StorageFixtures.h"
#include "tests/support/TempDir.h"

using namespace storage_fixtures;
using testing_support::TempDir;

namespace connection_test {

// Time limits print as their shortest round-trip decimal with .0 kept for whole numbers, so 0.1 +
// 0.2 shows all seventeen digits. A file-system error whose message is the errno's own text shows
// that text once; any other message gets it added in parentheses.
TEST(StoreErrorTest, DescriptionsOfEveryCase) {
  const std::pair<StoreError, std::string> cases[] = {
      {StoreError::databaseNotFound("/x/q.sqlite"), "database not found at /x/q.sqlite"},
      {StoreError::notAQuillmereDatabase("/x/q.sqlite"), "/x/q.sqlite is not a Quillmere database"},
      {StoreError::unsupportedSchemaVersion(12, 9), "database schema version 12 is newer than the supported version 9"},
      {StoreError::conflictingRecord(-5), "a different record with timestamp -5 is already stored"},
      {StoreError::invalidRecord(1700000000, "interval is negative"),
       "record 1700000000 is invalid: interval is negative"},
      {StoreError::invalidArgument("empty database path"), "invalid argument: empty database path"},
      {StoreError::queryRejected("only SELECT"), "query rejected: only SELECT"},
      {StoreError::queryTimedOut(5.0), "query stopped after 5.0 s"},
      {StoreError::queryTimedOut(0.25), "query stopped after 0.25 s"},
      {StoreError::queryTimedOut(0.1 + 0.2), "query stopped after 0.30000000000000004 s"},
      {StoreError::fileSystem("/x/q.sqlite-wal", 13, std::strerror(13)),
       std::string("/x/q.sqlite-wal: ") + std::strerror(13)},
      {StoreError::fileSystem("/x/q.sqlite", EPERM, "belongs to another user (uid 65533)"),
       "/x/q.sqlite: belongs to another user (uid 65533) (Operation not permitted)"},
      {StoreError::sqlite(21, "empty statement"), "SQLite error 21: empty statement"},
      {StoreError::closed(), "the database is closed"},
  };
  for (const auto& [error, description] : cases) {
    EXPECT_EQ(error.description(), description);
    EXPECT_STREQ(error.what(), description.c_str());
  }
  // Equality covers the kind and every field, so the same code with another message differs, and
  // so do two kinds sharing a path.
  EXPECT_EQ(StoreError::sqlite(1, "a"), StoreError::sqlite(1, "a"));
  EXPECT_NE(StoreError::sqlite(1, "a"), StoreError::sqlite(1, "b"));
  EXPECT_NE(StoreError::databaseNotFound("a"), StoreError::notAQuillmereDatabase("a"));
  EXPECT_EQ(shortestDecimal(1e-5), "1e-05");
  EXPECT_EQ(shortestDecimal(120.0), "120.0");
}

// Text with nothing to run, whitespace and comments included, fails as misuse code 21 with a fixed
// message instead of giving an empty statement.
TEST(ConnectionTest, EmptyStatementsAreMisuse) {
  TempDir dir;
  const auto connection = openWritable((dir / "db").string());
  for (const std::string text : {"", "   \n\t", "-- only a comment", "/* block */  "}) {
    const StoreError error = thrownBy([&] { connection->prepare(text); });
    EXPECT_EQ(error, StoreError::sqlite(21, "empty statement")) << "'" << text << "'";
    EXPECT_STREQ(error.what(), "SQLite error 21: empty statement");
  }
  // Only the first statement is prepared.
  Statement first = connection->prepare("SELECT 1; SELECT syntax error here");
  ASSERT_TRUE(first.step());
  EXPECT_EQ(first.int64(0), 1);
}

TEST(ConnectionTest, FailuresCarryExtendedCodesAndMessages) {
  TempDir dir;
  const auto connection = openWritable((dir / "db").string());
  // STRICT plus NOT NULL lets the test provoke each constraint failure with an exact extended
  // code.
  connection->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL) STRICT; INSERT INTO t VALUES (1, 'a')");

  StoreError error = thrownBy([&] { connection->execute("INSERT INTO t VALUES (1, 'b')"); });
  EXPECT_EQ(error, StoreError::sqlite(SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: t.id"));

  Statement insert = connection->prepare("INSERT INTO t VALUES (?1, ?2)");
  // Binders take the value first and the index second, so this binds 2 to ?1 and then NULL to ?2,
  // which the NOT NULL column refuses.
  insert.bindInt64(2, 1);
  insert.bindNull(2);
  error = thrownBy([&] { insert.step(); });
  EXPECT_EQ(error.sqliteCode(), SQLITE_CONSTRAINT_NOTNULL) << error.what();
  // A failed step does not spoil the statement.
  insert.reset();
  // After a reset ?1 is bound again to 2 and ?2 to text, so the insert completes and step returns
  // false at the end.
  insert.bindInt64(2, 1);
  insert.bindText("b", 2);
  EXPECT_FALSE(insert.step());

  error = thrownBy([&] { connection->prepare("SELEC 1"); });
  EXPECT_EQ(error.sqliteCode(), SQLITE_ERROR);
  EXPECT_NE(std::string(error.what()).find("syntax error"), std::string::npos) << error.what();

  insert.reset();
  // Index 99 is past the statement's two parameters, so binding there fails with SQLITE_RANGE.
  error = thrownBy([&] { insert.bindInt64(1, 99); });
  EXPECT_EQ(error.sqliteCode(), SQLITE_RANGE) << error.what();
  // Binding a statement that is still running is misuse.
  Statement running = connection->prepare("SELECT ?1 FROM t");
  ASSERT_TRUE(running.step());
  EXPECT_EQ(thrownBy([&] { running.bindInt64(1, 1); }).sqliteCode(), SQLITE_MISUSE);
}

TEST(ConnectionTest, OpeningInAMissingFolderCannotOpen) {
  TempDir dir;
  const StoreError error = thrownBy(
      [&] { Connection::open((dir / "missing/db.sqlite").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); });
  // A missing folder gives the primary code SQLITE_CANTOPEN along with SQLite's own message.
  EXPECT_EQ(error.sqliteCode() & 0xFF, SQLITE_CANTOPEN) << error.what();
  EXPECT_EQ(error.as<StoreError::Sqlite>()->message, "unable to open database file");
}

// A named pipe put beside a database after every check, where SQLite looks
// for a hot journal, fails the read at once instead of holding it up until
// someone writes to the pipe, naming the pipe; the pipe is left there and a
// regular file still opens.
TEST(ConnectionTest, ANamedPipeBesideADatabaseFailsAtOnce) {
  TempDir dir;
  const std::string path = (dir / "db").string();
  openWritable(path)->execute("CREATE TABLE t (v); INSERT INTO t VALUES (7)");
  ASSERT_EQ(::mkfifo((path + "-journal").c_str(), 0600), 0);
  // Read-only and read-write connections must both fail the same way, with EINVAL and the
  // journal's path.
  for (const int flags : {SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE}) {
    SCOPED_TRACE(flags);
    const StoreError error = thrownBy([&] { Connection::open(path, flags)->execute("SELECT v FROM t"); });
    EXPECT_EQ(error, StoreError::fileSystem(path + "-journal", EINVAL,
                                            "is not a regular file (a named pipe); SQLite keeps only regular files "
                                            "beside a database"))
        << error.what();
  }
  struct stat status {};
  ASSERT_EQ(::lstat((path + "-journal").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  ::unlink((path + "-journal").c_str());
  Statement read = Connection::open(path, SQLITE_OPEN_READONLY)->prepare("SELECT v FROM t");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.int64(0), 7);
}

TEST(ConnectionTest, ClosedConnectionThrowsClosedAndStatementsKeepItAlive) {
  TempDir dir;
  auto connection = openWritable((dir / "db").string());
  connection->execute("CREATE TABLE t (v); INSERT INTO t VALUES (7)");
  Statement survivor = connection->prepare("SELECT v FROM t");

  // Closing reports SQLITE_OK. After that, execute, prepare and binding a statement made earlier
  // all throw closed.
  EXPECT_EQ(connection->close(), SQLITE_OK);
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(thrownBy([&] { connection->execute("SELECT 1"); }), StoreError::closed());
  EXPECT_EQ(thrownBy([&] { connection->prepare("SELECT 1"); }), StoreError::closed());
  EXPECT_EQ(thrownBy([&] { survivor.bindInt64(1, 5); }), StoreError::closed());

  // The statement still holds the connection object after the last outside
  // reference is gone.
  auto other = openWritable((dir / "db").string());
  Statement held = other->prepare("SELECT v FROM t");
  std::weak_ptr<Connection> watch = other;
  other.reset();
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(held.step());
  EXPECT_EQ(held.int64(0), 7);
  // Replacing the statement with an empty one drops the last reference, so the connection object
  // is destroyed.
  held = Statement(nullptr, nullptr);
  EXPECT_TRUE(watch.expired());
}

// NULL reads as 0, 0.0 and empty text from the plain readers and as nullopt from the optional
// ones; true is stored as 1.
TEST(ConnectionTest, BindingAndReadingValues) {
  TempDir dir;
  const auto connection = openWritable((dir / "db").string());
  Statement statement = connection->prepare("SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7");
  statement.bindInt64(std::numeric_limits<int64_t>::min(), 1);
  statement.bindDouble(2.5, 2);
  statement.bindBool(true, 3);
  statement.bindNull(4);
  statement.bindText("", 5);
  // Ten bytes with a stray 0xFF and a cut-short three-byte sequence. Each bad part reads back as
  // the replacement character EF BF BD, while the complete four-byte sequence is kept.
  statement.bindText(std::string("a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80", 10), 6);
  std::string temporary = "transient";
  // The binding keeps its own copy, so overwriting the string afterwards still reads back
  // 'transient'.
  statement.bindText(temporary, 7);
  temporary.assign("overwritten");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.int64(0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(statement.real(1), 2.5);
  EXPECT_EQ(statement.int64(2), 1);
  EXPECT_TRUE(statement.isNull(3));
  EXPECT_EQ(statement.int64(3), 0);
  EXPECT_EQ(statement.real(3), 0.0);
  EXPECT_EQ(statement.text(3), "");
  EXPECT_EQ(statement.optionalInt64(3), std::nullopt);
  EXPECT_EQ(statement.optionalText(3), std::nullopt);
  EXPECT_FALSE(statement.isNull(4)) << "an empty text is a text, not NULL";
  EXPECT_EQ(statement.optionalText(4), std::optional<std::string>(""));
  EXPECT_EQ(statement.text(5), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80");
  EXPECT_EQ(statement.text(6), "transient");
  EXPECT_EQ(statement.optionalReal(1), 2.5);
  EXPECT_FALSE(statement.step());
}

// The optional readers tell a stored 0 of any type from NULL, also after
// reading the value as the other type.
TEST(ConnectionTest, OptionalReadersTellZerosFromNull) {
  TempDir dir;
  const auto connection = openWritable((dir / "db").string());
  // The columns are integer 0, real 0.0 and -0.0, text '0', an empty blob, NULL, 7 and 0.25; only
  // column 5 is NULL.
  Statement statement = connection->prepare("SELECT 0, 0.0, -0.0, '0', x'', NULL, 7, 0.25");
  ASSERT_TRUE(statement.step());
  for (int column = 0; column < 8; ++column) {
    const bool null = column == 5;
    // Two rounds, so every column is checked again after being read both as an integer and as a
    // real.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(statement.optionalInt64(column).has_value(), !null) << column;
      EXPECT_EQ(statement.optionalReal(column).has_value(), !null) << column;
      EXPECT_EQ(statement.isNull(column), null) << column;
    }
  }
  EXPECT_EQ(statement.optionalInt64(0), 0);
  EXPECT_EQ(statement.optionalReal(1), 0.0);
  EXPECT_EQ(statement.optionalInt64(6), 7);
  EXPECT_EQ(statement.optionalReal(6), 7.0);
  EXPECT_EQ(statement.optionalReal(7), 0.25);
}

// Debian's SQLite would take a name beginning with "file:" for a URI; here it
// stays a file name.
TEST(ConnectionTest, ANameBeginningWithFileIsAPath) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  try {
    // The current directory is restored on the way out whether or not opening throws, so later
    // tests do not run inside the temporary folder.
    openWritable("file:data.db?mode=memory")->execute("CREATE TABLE t (x)");
  } catch (...) {
    std::filesystem::current_path(previous);
    throw;
  }
  std::filesystem::current_path(previous);
  // The file on disk carries the whole string as its name, the text after the question mark
  // included.
  EXPECT_TRUE(std::filesystem::exists(dir / "file:data.db?mode=memory"));
}

// Negative values floor at 0, fractions truncate toward zero, 2^64 and above saturate at the
// maximum, and both infinities and NaN give 0; 2^53 converts exactly.
TEST(SaturatingUInt64Test, Conversions) {
  const std::pair<double, uint64_t> cases[] = {
      {-1.0, 0},
      {0.0, 0},
      {1.9, 1},
      {18446744073709551616.0, std::numeric_limits<uint64_t>::max()},
      {1e300, std::numeric_limits<uint64_t>::max()},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0},
      {9007199254740992.0, 9007199254740992u},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(saturatingUInt64(value), expected) << value;
  }
}

TEST(StoreLocationTest, DatabasePath) {
  const std::string fallback = "/nonexistent/ann/.local/share/Quillmere/quillmere.sqlite";
  // With no override the path is HOME/.local/share/Quillmere/quillmere.sqlite, whether or not HOME
  // ends in a slash. An empty QUILLMERE_DB counts as unset, and an absolute XDG_DATA_HOME replaces
  // HOME/.local/share.
  EXPECT_EQ(StoreLocation::databasePath({}, "/nonexistent/ann"), fallback);
  EXPECT_EQ(StoreLocation::databasePath({}, "/nonexistent/ann/"), fallback);
  EXPECT_EQ(StoreLocation::databasePath({{"QUILLMERE_DB", ""}}, "/nonexistent/ann"), fallback);
  EXPECT_EQ(StoreLocation::databasePath({{"XDG_DATA_HOME", "/data/"}}, "/nonexistent/ann"),
            "/data/Quillmere/quillmere.sqlite");
  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  EXPECT_EQ(StoreLocation::databasePath({{"XDG_DATA_HOME", "data"}}, "/nonexistent/ann"), fallback);
  EXPECT_EQ(StoreLocation::logPath({}, "/nonexistent/ann"), "/nonexistent/ann/.local/state/Quillmere/quillmered.log");
  EXPECT_EQ(StoreLocation::logPath({{"XDG_STATE_HOME", "/state"}}, "/h"), "/state/Quillmere/quillmered.log");
  // withStateHome rewrites only the default log path under ~/.local/state, and only when
  // XDG_STATE_HOME is set; any other path comes back unchanged.
  EXPECT_EQ(StoreLocation::withStateHome("~/.local/state/Quillmere/quillmered.log", {{"XDG_STATE_HOME", "/s"}}),
            "/s/Quillmere/quillmered.log");
  EXPECT_EQ(StoreLocation::withStateHome("~/.local/state/Quillmere/quillmered.log", {}),
            "~/.local/state/Quillmere/quillmered.log");
  EXPECT_EQ(StoreLocation::withStateHome("~/elsewhere.log", {{"XDG_STATE_HOME", "/s"}}), "~/elsewhere.log");
  // A set QUILLMERE_DB is returned as written, with no tilde expansion and no resolving against
  // HOME.
  EXPECT_EQ(StoreLocation::databasePath({{"QUILLMERE_DB", "~/q.sqlite"}}, "/nonexistent/ann"), "~/q.sqlite");
  EXPECT_EQ(StoreLocation::databasePath({{"QUILLMERE_DB", "relative.db"}, {"HOME", "/x"}}, "/nonexistent/ann"),
            "relative.db");
  EXPECT_EQ(StoreLocation::environmentVariable, "QUILLMERE_DB");
}

// Every connection distrusts the schema of the file it opens and keeps
// SQLite's defensive mode: the schema cannot be written behind SQLite's back.
TEST(ConnectionTest, EveryConnectionOpensWithSQLitesGuardsForForeignFiles) {
  TempDir dir;
  const auto connection = openWritable((dir / "q.sqlite").string());
  int trusted = -1;
  int defensive = -1;
  // Passing -1 reads the setting without changing it.
  sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
  sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  EXPECT_EQ(trusted, 0);
  EXPECT_EQ(defensive, 1);
  // Even with writable_schema on, defensive mode blocks the edit, and the stored CREATE text stays
  // as it was.
  connection->execute("CREATE TABLE t (x); PRAGMA writable_schema = ON");
  const StoreError error = thrownBy([&] { connection->execute("UPDATE sqlite_schema SET sql = 'x' WHERE name = 't'"); });
  EXPECT_TRUE(error.is<StoreError::Sqlite>()) << error.what();
  EXPECT_EQ(queryText(*connection, "SELECT sql FROM sqlite_schema WHERE name = 't'"), "CREATE TABLE t (x)");
}

}  // namespace connection_test
