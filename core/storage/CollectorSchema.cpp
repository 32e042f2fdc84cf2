#include "core/storage/CollectorSchema.h"

#include "core/storage/Statement.h"

namespace CollectorSchema {

namespace {

// The integer of a one-row query, or 0 when it returns no row.
int64_t singleInteger(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.int64(0) : 0;
}

}  // namespace

int64_t verifiedSchemaVersion(Connection& connection, const std::string& path) {
  const int64_t version = singleInteger(connection, "PRAGMA user_version");
  const int64_t identity = singleInteger(connection, "PRAGMA application_id");
  if (version != 0) {
    if (identity != applicationID) {
      throw StoreError::notAQuillmereDatabase(path);
    }
  } else if (identity != 0 || singleInteger(connection, "SELECT count(*) FROM sqlite_schema") != 0) {
    // Only a file without schema objects and without the identity is new.
    throw StoreError::notAQuillmereDatabase(path);
  }
  // A negative version has no step to continue from: refused before anything
  // is written, like a newer one.
  if (version > supportedSchemaVersion || version < 0) {
    throw StoreError::unsupportedSchemaVersion(version, supportedSchemaVersion);
  }
  return version;
}

std::vector<int64_t> migrate(Connection& connection, const std::string& path) {
  const std::vector<std::string>& migrations = schemaMigrations();
  std::vector<int64_t> applied;
  while (true) {
    // Also catches a connection closed between two steps.
    connection.execute("BEGIN IMMEDIATE");
    try {
      // Read inside the write transaction: a step that another connection
      // applied meanwhile is never applied twice.
      const int64_t version = verifiedSchemaVersion(connection, path);
      if (version >= supportedSchemaVersion) {
        connection.execute("COMMIT");
        return applied;
      }
      const int64_t next = version + 1;
      connection.execute(migrations[static_cast<size_t>(version)]);
      connection.execute("PRAGMA application_id = " + std::to_string(applicationID) + ";\nPRAGMA user_version = " +
                         std::to_string(next) + ";\nCOMMIT");
      applied.push_back(next);
    } catch (...) {
      try {
        connection.execute("ROLLBACK");
      } catch (const StoreError&) {
        // The step's own error is the one that matters.
      }
      throw;
    }
  }
}

}  // namespace CollectorSchema
