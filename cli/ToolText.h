#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/TimeZone.h"
#include "core/collector-support/CollectorLockHolder.h"
#include "core/collector-support/CollectorPause.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingUserRecord.h"
#include "core/findings/FindingsReport.h"
#include "core/reader/QueryResult.h"
#include "core/reader/StoreReader.h"
#include "core/reader/StoreSummary.h"

// The tool's text forms, for a person or an agent reading a terminal. Texts
// from the data (names, titles, notes, query cells) are made safe to show:
// no control characters reach the terminal. Each text ends with a line feed.
namespace ToolText {

// The database's state: path, readings, tiers, size, schema, collector (by
// what holds the database's lock, none when nothing does), what is at the
// pause marker's place `markerPath` when anything is, and last what the
// check of the file for damage found and how long it took. A database of
// another user (`otherOwner`) is said to be theirs on the Database line.
std::string status(const StoreSummary& summary, const std::optional<CollectorLockHolder::Holder>& lockHolder,
                   const CollectorPause::Marker& pause,
                   const std::string& markerPath, const std::string& userStatePath, int64_t now,
                   const TimeZone& zone, const StoreReader::IntactCheck& check,
                   std::optional<uid_t> otherOwner = std::nullopt);

// One block per finding in the report's order, with its state.
std::string findings(const FindingsReport& report, const std::map<std::string, FindingState>& states,
                     const TimeZone& zone);

// One finding in full, with its status history and notes.
std::string finding(const Finding& finding, const FindingState& state, const FindingUserRecord& record,
                    const TimeZone& zone);

// A header line of column names and one line per row, tab-separated. NULL
// is "NULL"; a backslash, tab, line break, other control character or
// bidirectional control in a text is written as an escape ("\t", "\n",
// "\x1b", "\u0085", "\u2028", "\u202e").
std::string table(const QueryResult& result);

// A line for standard error: "quillmere: " and the message, whose paths,
// arguments and SQLite texts are written on the line as DisplayText::escaped
// writes them.
std::string errorLine(std::string_view message);

}  // namespace ToolText
