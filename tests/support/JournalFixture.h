#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One journal entry of a fixture: its fields, and its wall-clock time in
// microseconds since the epoch (the monotonic time follows it).
struct JournalFixtureEntry {
  int64_t realtimeMicroseconds = 0;
  std::map<std::string, std::string> fields;
};

// The user whose processes' core dumps the fixtures hold.
inline constexpr uint32_t coreDumpUser = 1000;

// The fields of systemd-coredump's entry for a core dump of `comm` (of
// coreDumpUser) at `dumpedAt` microseconds, with those the journal adds about the
// sender: systemd-coredump's process in its service, writing as that user.
std::map<std::string, std::string> coreDumpFields(const std::string& comm, int64_t dumpedAt);

// The entries in the journal's export format.
std::string journalExport(const std::vector<JournalFixtureEntry>& entries);

// A real journal file at `file` (its name ends in ".journal"), made from the
// entries' export form by systemd-journal-remote, or those entries added to
// it where it exists (each file numbers its own entries, as each writer of a
// journal does). Fails the test when the tool is missing or fails.
void writeJournal(const std::filesystem::path& file, const std::vector<JournalFixtureEntry>& entries);

// Now in microseconds since the epoch.
int64_t wallClockMicroseconds();

}  // namespace testing_support
