#pragma once

#include <string>
#include <vector>

#include "core/recording/IntervalRecord.h"

// Where the collector keeps the records it could not write when it stops on
// a damaged database: a new database of their own next to the damaged one,
// which every reader of the collector database can open.
namespace UnwrittenRecords {

// The side file's path for records whose first timestamp is `firstTimestamp`:
// the database's folder, its name without the extension, "-unwritten-", the
// timestamp, and its extension; "-2", "-3", … before the extension while
// something is at that path.
std::string sideFilePath(const std::string& databasePath, int64_t firstTimestamp);

// Writes the records (not empty) into a new side file and returns its path.
// Throws StoreError when that fails; a side file that could not be written
// whole is removed again.
std::string keep(const std::string& databasePath, const std::vector<IntervalRecord>& records);

}  // namespace UnwrittenRecords
