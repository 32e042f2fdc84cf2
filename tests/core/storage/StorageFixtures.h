#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/storage/Connection.h"
#include "core/storage/StoreError.h"

namespace storage_fixtures {

// A read-write connection that creates the file when missing.
std::shared_ptr<Connection> openWritable(const std::string& path);

// Brings a new, empty file to schema version `version` the way an older
// program did: only the first `version` migration scripts, each committed
// with its identity and version.
void buildAtVersion(Connection& connection, int64_t version);

// The schema objects as text, ordered by type and name: one "-- type name
// (table)" line, then the stored SQL, for each.
std::string schemaDump(Connection& connection);

// The first column of the first row of a query, as text ("" for NULL or no row).
std::string queryText(Connection& connection, const std::string& sql);
int64_t queryInt(Connection& connection, const std::string& sql);

// Runs the sqlite3 command on `path` with `sql` in a separate process and
// returns its exit status.
int runSqliteCommand(const std::string& path, const std::string& sql);

// The StoreError that `action` throws; a test failure, and a closed-store
// error, when it throws none.
StoreError thrownBy(const std::function<void()>& action);

}  // namespace storage_fixtures
