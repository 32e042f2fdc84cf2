#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/recording/IntervalRecord.h"
#include "core/storage/Connection.h"

// Reads stored minute rows back into complete interval records, for every
// schema version from 1 to 9.
namespace IntervalRecordLoader {

// The records of the samples with since < ts <= until, ascending by ts, each
// with its processes, app totals, sleep blockers and report counts in the
// orders of their stored form. Runs one range query per minute table on the
// caller's connection and opens no transaction: a caller that needs one
// consistent snapshot wraps the call in its own. Throws StoreError; nothing
// is returned on failure.
std::vector<IntervalRecord> loadIntervalRecords(Connection& connection, int64_t since, int64_t until);

// Appends the `diagnostic_report` rows of the period to the records that
// have a report list, given each record's position by ts, and sorts each
// record's counts. Rows of unknown kind or origin are skipped.
void attachDiagnosticReports(std::vector<IntervalRecord>& records,
                             const std::unordered_map<int64_t, size_t>& positions, Connection& connection,
                             int64_t since, int64_t until);

}  // namespace IntervalRecordLoader
