/*
 * Binds the shared schema check and migration runner to the collector's application id, supported
 * version 9 and its migration steps.
 */
#include "core/storage/CollectorSchema.h"

#include "core/storage/DatabaseIdentity.h"

namespace CollectorSchema {

int64_t verifiedSchemaVersion(Connection& connection, const std::string& path) {
  return DatabaseIdentity::verifiedSchemaVersion(connection, path, identity);
}

std::vector<int64_t> migrate(Connection& connection, const std::string& path) {
  return DatabaseIdentity::migrate(connection, path, identity);
}

}  // namespace CollectorSchema
