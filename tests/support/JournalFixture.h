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

// The entries in the journal's export format.
std::string journalExport(const std::vector<JournalFixtureEntry>& entries);

// A real journal file at `file` (its name ends in ".journal"), made from the
// entries' export form by systemd-journal-remote. Fails the test when the
// tool is missing or fails.
void writeJournal(const std::filesystem::path& file, const std::vector<JournalFixtureEntry>& entries);

// Now in microseconds since the epoch.
int64_t wallClockMicroseconds();

}  // namespace testing_support
