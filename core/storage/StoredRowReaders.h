#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/sampling/ProcessGroup.h"
#include "core/sampling/SimulatorDevice.h"
#include "core/storage/Connection.h"
#include "core/storage/StoredRows.h"

// Readers of the collector database's minute tier for every schema version
// from 1 to 9. Each reads "PRAGMA user_version" first and selects a literal
// NULL for every column its version lacks, so one row mapping serves all.
// Walkers stream the rows with ts > since and ts <= until, in ascending ts
// order, to a closure; a throw from the closure stops the walk and is thrown
// on. All failures are StoreErrors.
namespace StoredRowReaders {

// Name id to name.
std::unordered_map<int64_t, std::string> loadProcessNames(Connection& connection);
// Group id to group, with its device; empty before version 2.
std::unordered_map<int64_t, ProcessGroup> loadProcessGroups(Connection& connection);
// Upper-cased UDID to device; empty before version 9.
std::unordered_map<std::string, SimulatorDevice> loadSimulatorDevices(Connection& connection);
// Ids of the system and other-user groups; empty before version 8.
std::unordered_set<int64_t> loadNonUserGroupIDs(Connection& connection);

void forEachSampleRow(Connection& connection, int64_t since, int64_t until,
                      const std::function<void(const SampleRow&)>& body);
void forEachProcessUsageRow(Connection& connection, int64_t since, int64_t until,
                            const std::function<void(const ProcessUsageRow&)>& body);
// No rows before version 3.
void forEachGroupUsageRow(Connection& connection, int64_t since, int64_t until,
                          const std::function<void(const GroupUsageRow&)>& body);
// The same rows with only what energy tallies read: ts, name id, group id
// and energy of a process row; ts, group id, energy and GPU energy of an app
// row. The other fields are left at zero or none; fewer columns read make a
// long scan cheaper.
void forEachProcessEnergyRow(Connection& connection, int64_t since, int64_t until,
                             const std::function<void(const ProcessUsageRow&)>& body);
// No rows before version 3.
void forEachGroupEnergyRow(Connection& connection, int64_t since, int64_t until,
                           const std::function<void(const GroupUsageRow&)>& body);
// No rows before version 4.
void forEachSleepBlockerRow(Connection& connection, int64_t since, int64_t until,
                            const std::function<void(const BlockerRow&)>& body);

// The stored schema version, or none when the pragma returns no row.
std::optional<int64_t> storedSchemaVersion(Connection& connection);

// The select-list text of columns the database has from schema version
// `firstVersion` on: `columns` when `version` is that or newer, else
// `absent`, the same number of constants (by default one NULL).
std::string columnsFrom(int64_t version, int64_t firstVersion, std::string_view columns,
                        std::string_view absent = "NULL");

}  // namespace StoredRowReaders
