/*
 * Shared helpers for the storage tests: they open a scratch database, build one at an older schema
 * version by replaying the migration scripts, dump or query a connection, run the sqlite3 shell in
 * a child process, and catch a StoreError. The query helpers and buildAtVersion work on a
 * Connection the caller keeps. openWritable hands back a shared one. runSqliteCommand touches only
 * the path. buildAtVersion always starts from script 1, so it expects a file with no schema yet.
 */
#include "tests/core/storage/StorageFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/storage/CollectorSchema.h"
#include "core/storage/Statement.h"

namespace storage_fixtures {

std::shared_ptr<Connection> openWritable(const std::string& path) {
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // Test files need no durability; skipping the syncs keeps the suite fast.
  connection->execute("PRAGMA synchronous = OFF");
  return connection;
}

void buildAtVersion(Connection& connection, int64_t version) {
  const auto& scripts = CollectorSchema::schemaMigrations();
  // Step n runs the script at index n-1. With version 0 no step runs. A version past the number of
  // scripts makes at() throw std::out_of_range.
  for (int64_t step = 1; step <= version; ++step) {
    connection.execute("BEGIN IMMEDIATE");
    connection.execute(scripts.at(static_cast<size_t>(step - 1)));
    // The identity, the version and COMMIT go in the same execute call as the end of the
    // transaction opened above. Each step therefore commits its script and its version together:
    // version 3 leaves three commits, ending at user_version 3.
    connection.execute("PRAGMA application_id = " + std::to_string(CollectorSchema::applicationID) +
                       "; PRAGMA user_version = " + std::to_string(step) + "; COMMIT");
  }
}

std::string schemaDump(Connection& connection) {
  Statement statement = connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
  std::string dump;
  while (statement.step()) {
    dump += "-- " + statement.text(0) + " " + statement.text(1) + " (" + statement.text(2) + ")\n";
    // Rows with NULL sql, such as automatic indexes, get a placeholder, so text() is only read for
    // stored SQL.
    dump += statement.isNull(3) ? std::string("(no SQL)") : statement.text(3);
    dump += "\n\n";
  }
  return dump;
}

std::string queryText(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.text(0) : std::string();
}

int64_t queryInt(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  // With no row the result is 0, so 0 can mean either an empty result or a real zero.
  return statement.step() ? statement.int64(0) : 0;
}

int runSqliteCommand(const std::string& path, const std::string& sql) {
  const pid_t child = fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    // The child points stdin and stdout at /dev/null, so the shell neither waits for input nor
    // writes into the test output. stderr stays for diagnostics. If /dev/null cannot be opened,
    // the streams are inherited.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    execlp("sqlite3", "sqlite3", "-batch", path.c_str(), sql.c_str(), static_cast<char*>(nullptr));
    // This line is reached only when exec fails, for example when sqlite3 is not on PATH. 127 is
    // the shell's not-found status. _exit skips the copied parent's atexit handlers and stdio
    // buffers.
    _exit(127);
  }
  int status = 0;
  // The wait is retried when a signal interrupts it. Any other wait failure gives -1, as does a
  // child ended by a signal.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StoreError thrownBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const StoreError& error) {
    return error;
  }
  ADD_FAILURE() << "nothing thrown";
  return StoreError::closed();
}

}  // namespace storage_fixtures
