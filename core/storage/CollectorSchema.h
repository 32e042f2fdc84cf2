#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/Connection.h"
#include "core/storage/DatabaseIdentity.h"

// The collector database's layout: its identity, the migration steps that
// build schema version 9 from an empty file or any older version, and the
// identity check made on opening.
namespace CollectorSchema {

// "QMCD".
inline constexpr int64_t applicationID = 0x514D4344;
inline constexpr int64_t supportedSchemaVersion = 9;

// The nine migration scripts; entry k - 1 turns a file at version k - 1 into
// version k. Each is several statements run in one execute.
const std::vector<std::string>& schemaMigrations();

inline constexpr DatabaseIdentity::Expected identity{applicationID, supportedSchemaVersion, &schemaMigrations};

// The file's schema version, 0 for a new empty file. Throws
// `notAQuillmereDatabase` for a file of another program (or one with the
// application id at version 0, or a schema other than the steps build at its
// version), and `unsupportedSchemaVersion` for a version above 9. Writes
// nothing.
int64_t verifiedSchemaVersion(Connection& connection, const std::string& path);

// Applies the missing steps, one IMMEDIATE transaction each, and returns the
// versions applied in order. A failing step is rolled back; earlier ones stay.
std::vector<int64_t> migrate(Connection& connection, const std::string& path);

}  // namespace CollectorSchema
