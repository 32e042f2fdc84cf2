#include "core/storage/CollectorSchema.h"

#include "core/storage/DatabaseIdentity.h"

namespace CollectorSchema {

int64_t verifiedSchemaVersion(Connection& connection, const std::string& path) {
  return DatabaseIdentity::verifiedSchemaVersion(connection, path, applicationID, supportedSchemaVersion);
}

std::vector<int64_t> migrate(Connection& connection, const std::string& path) {
  return DatabaseIdentity::migrate(connection, path, applicationID, schemaMigrations());
}

}  // namespace CollectorSchema
