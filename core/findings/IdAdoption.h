#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingUserRecord.h"

// How a finding keeps the id its statuses and notes were left under when the
// hour its problem began in is rolled up. A problem that began before the
// data a period reads is anchored where it began (EpisodeLookBack): in the
// minute rows while they reach that, and once the collector has rolled them
// up into hours, on the start of the hour it began in. Its id changes then,
// once, while the user's records stay under the minute-exact one. So a
// finding anchored on an hour takes the id of a stored record of its rule and
// subject anchored where its beginning may lie: from an hour before that
// hour's start (the interval of the first sample rolled into an hour may
// begin before it) to the finding's period start. Of several such records
// the one anchored latest is taken: of runs of one rule and subject that
// began in that span, only the last can still go on. A finding anchored
// inside its period (its anchor is its period start) is never given another
// id, nor is one whose own id has a record.
namespace IdAdoption {

// An id that has a record in the user-state database, with the period start
// stored with it; the id's anchor never lies after that.
struct StoredID {
  std::string id;
  int64_t periodStart = 0;

  friend bool operator==(const StoredID&, const StoredID&) = default;
};

// The start of the hour before the finding's period that its id is anchored
// on, when the finding is of a kind that the look-back anchors (a sleep
// assertion held by an app, awake and unattended time, the machine's memory
// pressure); searched back as far as the collector keeps hourly rows.
std::optional<int64_t> anchorHour(const FindingReference& finding);

// The id the finding takes of `stored` (ids with records of its rule and
// subject), by the rules above; none when it keeps its own.
std::optional<std::string> adoptedID(const FindingReference& finding, const std::vector<StoredID>& stored);

// Gives each finding the id `adopted` holds for its own, and each link to it
// from another finding the same; an id that another finding of the list has
// already is not given. Returns the ids given, by the findings' own.
std::map<std::string, std::string> rename(std::vector<Finding>& findings,
                                          const std::map<std::string, std::string>& adopted);

}  // namespace IdAdoption
