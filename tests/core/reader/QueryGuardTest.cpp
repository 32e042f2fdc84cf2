/*
 * Drives the query guard through StoreReader. Each statement either runs read-only and returns its
 * rows as compact JSON, or fails with a StoreError. After every case the connection must be as it
 * was opened: autocommit, its length, column and attach limits, and the defensive flag. The
 * fixture writes a version-9 database with three samples and one badly encoded name, then opens a
 * reader on it. Further tests cover the time limit, huge and wide results, the temporary-file
 * budget, direct authorizer decisions, callbacks left after a failure, a connection's own
 * deadline, the bounded printf and format, a closed reader, and a fuzz run that must leave the
 * file byte for byte unchanged.
 */
#include "core/reader/QueryGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/CpuClock.h"
#include "tests/support/TempDir.h"

namespace query_guard_test {

// The process's resident high-water mark in bytes (VmHWM).
int64_t residentPeakBytes() {
  // Reads words until "VmHWM:" and takes the next number, which is in kilobytes. Without the line
  // it returns 0.
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}

// Starts the high-water mark afresh at the resident size now and returns it.
int64_t restartResidentPeak() {
  // Writing 5 to clear_refs resets the peak to the current resident size. The temporary stream is
  // closed at the end of this statement, before the status is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  return residentPeakBytes();
}

using testing_support::TempDir;

class QueryGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto writer = reader_fixtures::createDatabase(path(), 9);
    for (int64_t ts : {1700000060, 1700000120, 1700000180}) {
      reader_fixtures::insertSample(*writer, ts, 60);
    }
    // A name whose stored text is not valid UTF-8; the name query below expects it to come back
    // with a replacement character.
    writer->execute("INSERT INTO process_name (id, name) VALUES (1, CAST(x'41ff42' AS TEXT))");
    // The writing connection is closed before the reader opens the file.
    writer.reset();
    reader_ = std::make_unique<StoreReader>(path().string());
  }

  std::filesystem::path path() const { return folder_ / "quillmere.sqlite"; }
  StoreReader& reader() { return *reader_; }

  // The result's JSON form, or "error: " and the error's description.
  std::string outcome(std::string_view sql, int64_t maxRows = 100) {
    try {
      return JsonForm::Json(reader().query(sql, maxRows)).dump();
    } catch (const StoreError& error) {
      return std::string("error: ") + error.what();
    }
  }

  // The connection carries no trace of a guarded query.
  void expectConnectionAsOpened() {
    // A limit of -1 reads the current value without changing it.
    sqlite3* handle = reader().connection().handle();
    EXPECT_EQ(sqlite3_get_autocommit(handle), 1);
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1), StoreReader::lengthLimitBytes);
    // 2000 is SQLite's default column limit, which the connection must have again after every
    // query.
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_COLUMN, -1), columnsAsOpened_);
    EXPECT_EQ(sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, -1), 0);
    // Defensive, as every connection opens.
    int defensive = -1;
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);
  }

  TempDir folder_;
  std::unique_ptr<StoreReader> reader_;
  int columnsAsOpened_ = 2000;
};

struct QueryCase {
  std::string sql;
  std::string expected;
  // At most this many rows are returned before the result is marked truncated.
  int64_t maxRows = 100;
};

TEST_F(QueryGuardTest, StatementsAreRunOrRejectedAsTheFencesSay) {
  const std::string notAuthorized = "error: query rejected: not authorized";
  const std::string oneStatement = "error: query rejected: only one statement is allowed";
  const std::string noStatement = "error: query rejected: no statement";
  const std::string one = R"({"columns":["1"],"rows":[[1]],"truncated":false})";
  const std::vector<QueryCase> cases = {
      {"SELECT count(*) AS n FROM sample", R"({"columns":["n"],"rows":[[3]],"truncated":false})"},
      {"SELECT 1", one},
      {"SELECT 1;", one},
      {"SELECT 1; -- and a comment", one},
      {"-- first a comment\nSELECT 1 ; /* after */ ;; \n", one},
      {"SELECT 1; SELECT 2", oneStatement},
      {"SELECT 1; DELETE FROM sample", oneStatement},
      {"SELECT 1; this is not sql (", oneStatement},
      {"", noStatement},
      {" \n\t ", noStatement},
      {"-- only a comment", noStatement},
      {"/* only a comment */ ;", noStatement},
      {"PRAGMA user_version", R"({"columns":["user_version"],"rows":[[9]],"truncated":false})"},
      {"pragma Application_ID", R"({"columns":["application_id"],"rows":[[1364017988]],"truncated":false})"},
      {"PRAGMA user_version = 5", notAuthorized},
      {"PRAGMA journal_mode", R"({"columns":["journal_mode"],"rows":[["delete"]],"truncated":false})"},
      {"PRAGMA journal_mode = WAL", notAuthorized},
      {"PRAGMA query_only = 0", notAuthorized},
      {"PRAGMA writable_schema = ON", notAuthorized},
      {"PRAGMA main.page_size = 512", notAuthorized},
      {"PRAGMA TaBlE_InFo(process_name)",
       R"({"columns":["cid","name","type","notnull","dflt_value","pk"],"rows":[[0,"id","INTEGER",0,null,1],)"
       R"([1,"name","TEXT",1,null,0]],"truncated":false})"},
      {"PRAGMA quick_check", R"({"columns":["quick_check"],"rows":[["ok"]],"truncated":false})"},
      {"SELECT load_extension('/tmp/evil.so')", "error: query rejected: not authorized to use function: load_extension"},
      {"SELECT LOAD_Extension('/tmp/evil.so', 'init')",
       "error: query rejected: not authorized to use function: LOAD_Extension"},
      {"SELECT fts3_tokenizer('simple')", "error: query rejected: not authorized to use function: fts3_tokenizer"},
      // Table-valued PRAGMAs read the schema table in a way the authorizer does not allow.
      {"SELECT * FROM pragma_user_version", notAuthorized},
      {"ATTACH DATABASE ':memory:' AS other", notAuthorized},
      {"DETACH DATABASE main", notAuthorized},
      {"BEGIN", notAuthorized},
      {"BEGIN IMMEDIATE", notAuthorized},
      {"SAVEPOINT s", notAuthorized},
      {"COMMIT", notAuthorized},
      {"DELETE FROM sample", notAuthorized},
      {"WITH old AS (SELECT ts FROM sample) DELETE FROM sample WHERE ts IN old", notAuthorized},
      {"UPDATE sample SET cpu_pct = 0", notAuthorized},
      {"INSERT INTO process_name (name) VALUES ('x')", notAuthorized},
      {"CREATE TEMP TABLE t (x)", notAuthorized},
      {"CREATE TEMP VIEW v AS SELECT 1", notAuthorized},
      {"DROP TABLE sample", notAuthorized},
      {"VACUUM", "error: query rejected: the statement would change the database"},
      {"VACUUM INTO '/tmp/quillmere-copy.sqlite'", "error: query rejected: the statement would change the database"},
      {"ANALYZE", notAuthorized},
      {"REINDEX", notAuthorized},
      {"SELECT x'00ff', x'', x'01AB'", R"({"columns":["x'00ff'","x''","x'01AB'"],"rows":[["00ff","","01ab"]],)"
                                       R"("truncated":false})"},
      {"SELECT 1e999 AS a, -1e999 AS b, NULL AS c, 'text' AS d, 2.5 AS e, 9223372036854775807 AS f",
       R"({"columns":["a","b","c","d","e","f"],"rows":[["inf","-inf",null,"text",2.5,9223372036854775807]],)"
       R"("truncated":false})"},
      {"SELECT name AS n, 1 + 1 FROM process_name",
       "{\"columns\":[\"n\",\"1 + 1\"],\"rows\":[[\"A\xEF\xBF\xBD" "B\",2]],\"truncated\":false}"},
      {"SELECT ts FROM sample ORDER BY ts", R"({"columns":["ts"],"rows":[[1700000060],[1700000120]],"truncated":true})",
       2},
      {"SELECT ts FROM sample ORDER BY ts", R"({"columns":["ts"],"rows":[[1700000060],[1700000120],[1700000180]],)"
                                            R"("truncated":false})",
       3},
      {"SELECT 1", R"({"columns":["1"],"rows":[],"truncated":true})", 0},
      {"SELECT 1 WHERE 0", R"({"columns":["1"],"rows":[],"truncated":false})", 0},
      {"SELECT 1", "error: invalid argument: maxRows must not be negative", -1},
      {std::string("SELECT 1\0; DELETE FROM sample", 29), "error: query rejected: the SQL contains a NUL byte"},
      {"SELEC 1", "error: SQLite error 1: near \"SELEC\": syntax error"},
      {"SELECT * FROM no_such_table", "error: SQLite error 1: no such table: no_such_table"},
  };
  for (const QueryCase& testCase : cases) {
    SCOPED_TRACE(testCase.sql);
    EXPECT_EQ(outcome(testCase.sql, testCase.maxRows), testCase.expected);
    // Checked after every case, refusals included, so no path leaves a limit or flag changed.
    expectConnectionAsOpened();
  }
  // Nothing was written: the version is still 9 and the samples are all there.
  EXPECT_EQ(reader().summary().sampleCount, 3);
  EXPECT_EQ(reader().summary().schemaVersion, 9);
}

TEST_F(QueryGuardTest, EndlessRecursionStopsAtTheDeadline) {
  reader().setQueryTimeLimitSeconds(0.25);
  const auto started = std::chrono::steady_clock::now();
  const auto startedCpu = testing_support::threadCpuTime();
  // The recursion never ends by itself, so only the deadline stops it, and the message repeats the
  // limit as set.
  EXPECT_EQ(outcome("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r"),
            "error: query stopped after 0.25 s");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  // It ran no longer than the deadline: a loaded machine may keep it waiting
  // for a core well past it, but never running.
  EXPECT_LT(testing_support::threadCpuTime() - startedCpu, std::chrono::seconds(2));
  expectConnectionAsOpened();
}

TEST_F(QueryGuardTest, ZeroTimeLimitStopsStatementsPastTheirFirstCheck) {
  for (const double limit : {0.0, -5.0}) {
    reader().setQueryTimeLimitSeconds(limit);
    // Returns the error the query throws. If nothing is thrown it returns closed(), which is not
    // equal to queryTimedOut and so fails the check.
    const StoreError error = [&] {
      try {
        reader().query("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000) "
                       "SELECT count(*) FROM r",
                       10);
      } catch (const StoreError& thrown) {
        return thrown;
      }
      return StoreError::closed();
    }();
    // Zero and negative limits both time out, and the error carries the limit as given, -5
    // included.
    EXPECT_EQ(error, StoreError::queryTimedOut(limit));
    // Converting a cell checks the deadline too.
    EXPECT_EQ(outcome("SELECT x'0102'"), "error: query stopped after " + shortestDecimal(limit) + " s");
    // A statement without rows that ends before the first check runs.
    EXPECT_EQ(outcome("SELECT 1 WHERE 0"), R"({"columns":["1"],"rows":[],"truncated":false})");
  }
  // Infinite and NaN limits are refused with a StoreError.
  EXPECT_THROW(reader().setQueryTimeLimitSeconds(std::numeric_limits<double>::infinity()), StoreError);
  EXPECT_THROW(reader().setQueryTimeLimitSeconds(std::nan("")), StoreError);
  // A limit far beyond the clock's range is clamped, not an overflow.
  reader().setQueryTimeLimitSeconds(1e300);
  EXPECT_EQ(outcome("SELECT 7"), R"({"columns":["7"],"rows":[[7]],"truncated":false})");
}

// One huge value is stopped at the guarded length limit, at once and with
// little memory; many large values are stopped by the result cap.
TEST_F(QueryGuardTest, HugeValuesStopAtTheBoundsQuickly) {
  const std::string tooBig = "error: SQLite error 18: string or blob too big";
  const std::vector<QueryCase> statements = {
      {"SELECT randomblob(2000000000)", tooBig},
      {"SELECT zeroblob(1000000000)", tooBig},
      {"SELECT length(zeroblob(1000000000))", tooBig},
      // SQLite's printf gives NULL for a text over the limit.
      {"SELECT printf('%.*c', 2147483647, 'x') AS p", R"({"columns":["p"],"rows":[[null]],"truncated":false})"},
      {"SELECT format('%.2000000000c', 'x') AS f", R"({"columns":["f"],"rows":[[null]],"truncated":false})"},
      {"SELECT hex(randomblob(700000))", tooBig},
      {"SELECT replace(hex(zeroblob(400000)), '0', '0123456789')", tooBig},
      {"SELECT substr(replace(printf('%.*c', 900000, 'x'), 'x', 'xx'), 1, 10)", tooBig},
      {"WITH RECURSIVE r(i, s) AS (SELECT 1, 'x' UNION ALL SELECT i + 1, s || s FROM r) SELECT max(length(s)) FROM r",
       tooBig},
  };
  // A long limit, so each case below is stopped by a size bound and not by time.
  reader().setQueryTimeLimitSeconds(30);
  for (const QueryCase& testCase : statements) {
    SCOPED_TRACE(testCase.sql);
    // The peak is restarted before each case so memory growth is measured per statement; 32 MB is
    // far below the sizes requested.
    const int64_t residentBefore = restartResidentPeak();
    const auto started = testing_support::threadCpuTime();
    EXPECT_EQ(outcome(testCase.sql), testCase.expected);
    EXPECT_LT(testing_support::threadCpuTime() - started, std::chrono::seconds(5));
    EXPECT_LT(residentPeakBytes() - residentBefore, 32 * 1024 * 1024);
    expectConnectionAsOpened();
  }

  // "SELECT 0" plus columnLimit more columns gives one column past the limit.
  std::string wide = "SELECT 0";
  for (int column = 1; column <= QueryGuard::columnLimit; ++column) {
    wide += ", " + std::to_string(column);
  }
  EXPECT_EQ(outcome(wide), "error: SQLite error 1: too many columns in result set");
  expectConnectionAsOpened();

  // 40 rows of 500000-byte blobs become 1000000 hex characters each. The 16777216-byte cap is
  // passed at the seventeenth row, long before the last.
  EXPECT_EQ(outcome("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 40) "
                    "SELECT randomblob(500000) FROM r",
                    1000),
            "error: query rejected: the result would hold more than 16777216 bytes of text");
  expectConnectionAsOpened();
  // Just below the length limit is still a value.
  const QueryResult result = reader().query("SELECT zeroblob(1048576)", 1);
  // A blob comes back as hex, two characters per byte: 1048576 bytes give 2097152 zeros.
  EXPECT_EQ(std::get<std::string>(result.rows.at(0).at(0).value), std::string(2 * 1048576, '0'));
}

// The bytes on disk of this process's open files in `folder` (SQLite's
// temporary files are deleted at once and stay reachable only there).
int64_t openFileBytesIn(const std::filesystem::path& folder) {
  int64_t bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    struct stat status {};
    if (!error && target.string().starts_with(folder.string() + "/") && ::stat(entry.path().c_str(), &status) == 0) {
      bytes += static_cast<int64_t>(status.st_blocks) * 512;
    }
  }
  return bytes;
}

// A statement that sorts more than its temporary-file budget is refused when
// its files reach the budget, and they never hold more on disk; under a
// larger budget the same statement runs, and its files are gone afterwards.
TEST_F(QueryGuardTest, TemporaryFilesStayWithinTheirBudget) {
  const TempDir temporary;
  // SQLite takes its temporary folder from here before SQLITE_TMPDIR.
  sqlite3_temp_directory = sqlite3_mprintf("%s", temporary.path().c_str());
  // 3000 rows of 10 kB to sort: about 30 MB.
  const std::string sorting =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 3000) "
      "SELECT x, zeroblob(10000) || x AS b FROM c ORDER BY b";
  // The budget is 4 MB.
  const uint64_t budget = 4 * 1024 * 1024;
  // A second thread samples the temporary folder every millisecond while QueryGuard::run works
  // with the given temporary-file limit. done is set only after run returns, and the thread is
  // joined before peak is read.
  const auto watched = [&](uint64_t limit) {
    std::atomic<bool> done = false;
    std::atomic<int64_t> peak = 0;
    std::thread watcher([&] {
      while (!done) {
        peak = std::max<int64_t>(peak, openFileBytesIn(temporary.path()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::string result;
    try {
      result = JsonForm::Json(QueryGuard::run(reader().connection(), sorting, 1, 60, limit)).dump();
    } catch (const StoreError& error) {
      result = std::string("error: ") + error.what();
    }
    done = true;
    watcher.join();
    return std::pair{result, peak.load()};
  };

  const auto [refused, refusedPeak] = watched(budget);
  EXPECT_EQ(refused,
            "error: query rejected: the statement needs more than 4 MB of temporary files to sort or group its rows "
            "(narrow it with WHERE, or sort fewer or smaller values)");
  // File system blocks round each file up a little.
  EXPECT_LE(refusedPeak, static_cast<int64_t>(budget) + 64 * 1024);
  expectConnectionAsOpened();

  // Under the guard's own temporary limit the same sort completes. Its peak above 4 MB shows the
  // first refusal came from the budget, and afterwards no temporary file is left open.
  const auto [sorted, sortedPeak] = watched(QueryGuard::temporaryLimitBytes);
  EXPECT_TRUE(sorted.starts_with(R"({"columns":["x","b"],"rows":[[1,")")) << sorted.substr(0, 100);
  EXPECT_GT(sortedPeak, static_cast<int64_t>(budget));
  EXPECT_EQ(openFileBytesIn(temporary.path()), 0);
  expectConnectionAsOpened();

  // The global is freed and cleared so later tests use SQLite's default temporary folder.
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = nullptr;
}

TEST_F(QueryGuardTest, FunctionsReachingOutsideAreDeniedAndTheConnectionIsDefensive) {
  // The authorizer is called directly here, without a statement.
  QueryGuard guard(QueryGuard::deadline(1.0));
  // Function names are matched in any case.
  for (const char* name : {"load_extension", "LOAD_EXTENSION", "fts3_tokenizer", "readfile", "writefile", "edit"}) {
    EXPECT_EQ(guard.authorize(SQLITE_FUNCTION, nullptr, name), SQLITE_DENY) << name;
  }
  for (const char* name : {"hex", "randomblob", "json_extract", "printf"}) {
    EXPECT_EQ(guard.authorize(SQLITE_FUNCTION, nullptr, name), SQLITE_OK) << name;
  }
  EXPECT_FALSE(guard.allowedPragma());
  EXPECT_EQ(guard.authorize(SQLITE_PRAGMA, "page_count", "5"), SQLITE_DENY);
  EXPECT_FALSE(guard.allowedPragma());
  EXPECT_EQ(guard.authorize(SQLITE_PRAGMA, "Index_List", "sample"), SQLITE_OK);
  EXPECT_TRUE(guard.allowedPragma());
  // These actions are denied whatever their arguments.
  for (const int action : {SQLITE_ATTACH, SQLITE_DETACH, SQLITE_TRANSACTION, SQLITE_SAVEPOINT, SQLITE_INSERT,
                           SQLITE_CREATE_VTABLE, SQLITE_ANALYZE, SQLITE_REINDEX, SQLITE_ALTER_TABLE}) {
    EXPECT_EQ(guard.authorize(action, "x", "y"), SQLITE_DENY) << action;
  }

  // During the query the connection is defensive: a guarded statement sees it.
  // (The flag is read back through a function of our own, so the check runs
  // inside the query.)
  sqlite3* handle = reader().connection().handle();
  // The function reads the flag from inside the running statement, where the guard's settings
  // apply.
  sqlite3_create_function(
      handle, "defensive_now", 0, SQLITE_UTF8, nullptr,
      [](sqlite3_context* context, int, sqlite3_value**) {
        int flag = -1;
        sqlite3_db_config(sqlite3_context_db_handle(context), SQLITE_DBCONFIG_DEFENSIVE, -1, &flag);
        sqlite3_result_int(context, flag);
      },
      nullptr, nullptr);
  EXPECT_EQ(outcome("SELECT defensive_now() AS d"), R"({"columns":["d"],"rows":[[1]],"truncated":false})");
  expectConnectionAsOpened();
}

TEST_F(QueryGuardTest, NoCallbackIsLeftBehindAfterAFailure) {
  // A zero limit makes the recursive query below fail on time, after BEGIN has failed on the
  // authorizer.
  reader().setQueryTimeLimitSeconds(0);
  EXPECT_EQ(outcome("BEGIN"), "error: query rejected: not authorized");
  // Only that the query ends with some outcome; its text does not matter here.
  EXPECT_NE(outcome("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r"), "");
  // Without the authorizer a transaction may begin; without the progress
  // handler a long statement is not interrupted.
  Connection& connection = reader().connection();
  // These plain calls work only if the failed queries removed the authorizer and the progress
  // handler.
  connection.execute("BEGIN");
  Statement count = connection.prepare(
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 200000) SELECT count(*) FROM r");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 200000);
  // Committing restores autocommit before the connection is checked.
  connection.execute("COMMIT");
  expectConnectionAsOpened();
}

// A connection that carries a deadline of its own is watched by it again
// once a guarded query on it ended.
TEST_F(QueryGuardTest, TheConnectionsOwnDeadlineWatchesItAgainAfterAQuery) {
  Connection& connection = reader().connection();
  // A deadline of 0 ms has already passed when the query runs.
  const Connection::DeadlineScope deadline(connection, Connection::Deadline::after(std::chrono::milliseconds(0)));
  // The guarded query runs under its own deadline, so the passed one does not stop it.
  EXPECT_EQ(outcome("SELECT 1"), R"({"columns":["1"],"rows":[[1]],"truncated":false})");
  Statement count = connection.prepare(
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 200000) SELECT count(*) FROM r");
  try {
    count.step();
    // Reached only if step() returns instead of throwing.
    ADD_FAILURE() << "the statement ran past the connection's deadline";
  } catch (const StoreError& error) {
    EXPECT_TRUE(error.is<StoreError::QueryTimedOut>()) << error.what();
  }
}

// The reader's printf and format give what SQLite's own give, except that a
// %c precision beyond the length limit fails at once instead of running for
// seconds.
TEST_F(QueryGuardTest, BoundedFormatMatchesSQLitesOwnBelowTheLimit) {
  sqlite3* plain = nullptr;
  // An in-memory connection with SQLite's own printf and the same length limit, as the reference.
  ASSERT_EQ(sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_limit(plain, SQLITE_LIMIT_LENGTH, QueryGuard::lengthLimitBytes);
  auto plainOutcome = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(plain, sql.c_str(), -1, &statement, nullptr);
    std::string text = "(null)";
    // A missing row and a NULL both read as "(null)", matching the guarded side.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      text.assign(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    return text;
  };
  // The calls mix flags, widths, precisions and conversions with missing or NULL arguments. They
  // also include negative precisions, a precision beyond 32 bits, and IS NULL checks for
  // precisions on either side of the limit.
  for (const std::string call : {
           "printf('%5.3s|%-4d|%.*c|%%|%q|%Q|%w', 'abcdef', 42, 3, 'yz', 'it''s', NULL, 'a\"b')",
           "format('%*.*c|%,d|%!.3f|%x|%lld', -6, 4, 'x', 1234567, 2.5, 255, 9223372036854775807)",
           "printf('%.*c', -2147483648, 'x')", "printf('%.*c', -3, 'xy')", "printf('%d %s', 1)",
           "printf(NULL)", "printf('%c%c', 'a')", "printf('%.1000c', 'q')", "printf('%.*c', 4294967299, 'z')",
           "printf('%.*c', 900000, 'x') IS NULL", "printf('%.*c', 1048577, 'x') IS NULL"}) {
    SCOPED_TRACE(call);
    const QueryResult result = reader().query("SELECT " + call, 1);
    const QueryValue& value = result.rows.at(0).at(0);
    // IS NULL yields an integer, so integers are turned into text before comparing.
    const std::string text = value.isNull() ? "(null)"
                             : std::holds_alternative<int64_t>(value.value)
                                 ? std::to_string(std::get<int64_t>(value.value))
                                 : std::get<std::string>(value.value);
    EXPECT_EQ(text, plainOutcome("SELECT " + call));
  }
  sqlite3_close(plain);
}

TEST_F(QueryGuardTest, ClosedReaderFailsAsClosed) {
  reader().close();
  // After close() every query fails as closed.
  EXPECT_EQ(outcome("SELECT 1"), "error: the database is closed");
}

// Statements generated from SQL keywords, functions and fragments never
// change the database file and never crash the guard.
TEST(QueryGuardFuzzTest, GeneratedStatementsNeverChangeTheFile) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  {
    // Third argument as passed by this test; the -wal file is snapshotted below as well.
    auto writer = reader_fixtures::createDatabase(path, 9, true);
    reader_fixtures::insertSample(*writer, 1700000060, 60);
    reader_fixtures::insertSample(*writer, 1700000120, 60);
    writer->execute("INSERT INTO process_name (id, name) VALUES (1, 'kernel_task')");
  }
  // The block above has closed the writer, so these bytes are final.
  const std::string databaseBefore = testing_support::readFile(path);
  const std::string walBefore = testing_support::readFile(path.string() + "-wal");

  static const std::vector<std::string> fragments = {
      "SELECT", "FROM", "WHERE", "sample", "process_name", "sqlite_schema", "sqlite_temp_schema", "*", "ts", "name",
      "1", "-1", "0x7fffffffffffffff", "1e308", "'a'", "x'00ff'", "NULL", "(", ")", ",", ";", "=", "||", "+", "AND",
      "OR", "NOT", "PRAGMA", "user_version", "journal_mode", "writable_schema", "query_only", "table_info(sample)",
      "= 1", "= WAL", "DELETE", "INSERT INTO", "VALUES", "UPDATE", "SET", "DROP TABLE", "CREATE", "TEMP", "TABLE",
      "VIEW", "TRIGGER", "INDEX", "ATTACH", "DETACH", "DATABASE", "AS", "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT",
      "RELEASE", "VACUUM", "INTO", "ANALYZE", "REINDEX", "ALTER", "RENAME", "REPLACE", "ON CONFLICT", "RETURNING",
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 50)", "UNION ALL", "ORDER BY",
      "GROUP BY", "LIMIT", "OFFSET", "--", "/*", "*/", "randomblob(", "zeroblob(", "printf('%.*c',", "replace(",
      "hex(", "load_extension(", "fts3_tokenizer(", "readfile(", "writefile(", "edit(", "sqlite_dbpage",
      "dbstat", "pragma_table_info(", "json_each(", "fts5(", "count(*)", "max(", "substr(", "'/tmp/q.sqlite'",
      "':memory:'", "1000000000", "100000", "main", "temp", "EXPLAIN", "QUERY PLAN", "CAST(", "AS BLOB", "?",
      ":p", "@x", "$y", "CASE WHEN", "THEN", "ELSE", "END", "IN", "EXISTS", "JOIN", "USING(ts)", "USING(fts5)",
      "VIRTUAL", "IF NOT EXISTS", "schema_version", "= 99", "application_id", "SELECT * FROM sample",
      "DELETE FROM sample", "PRAGMA journal_mode=DELETE", "PRAGMA wal_checkpoint(TRUNCATE)", "PRAGMA optimize",
      "PRAGMA incremental_vacuum", "PRAGMA schema_version = 1", "VACUUM INTO '/tmp/x'"};
  // A fixed seed makes each run generate the same statements.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
  std::uniform_int_distribution<int> length(1, 14);

  StoreReader reader(path.string());
  // A short limit keeps any one generated statement from using up the run's time.
  reader.setQueryTimeLimitSeconds(0.05);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int statements = 0;
  // Up to 4000 statements or 3 seconds, whichever comes first.
  for (; statements < 4000 && std::chrono::steady_clock::now() < stop; ++statements) {
    std::string sql;
    const int count = length(random);
    for (int index = 0; index < count; ++index) {
      sql += fragments[pick(random)];
      sql += ' ';
    }
    try {
      reader.query(sql, 5);
    } catch (const StoreError&) {
      // Refusals and SQLite errors are expected; only a crash or a write is a failure.
    }
    // No statement may leave a transaction open.
    ASSERT_EQ(sqlite3_get_autocommit(reader.connection().handle()), 1) << sql;
  }
  // Fewer than 100 statements would mean the run checked too little.
  EXPECT_GT(statements, 100);
  // The reader is closed before the file bytes are compared.
  reader.close();
  EXPECT_EQ(testing_support::readFile(path), databaseBefore);
  EXPECT_EQ(testing_support::readFile(path.string() + "-wal"), walBefore);
}

}  // namespace query_guard_test
