#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One entry of the system's journal, reduced to the fields the report rules
// read (MESSAGE_ID, MESSAGE, COREDUMP_COMM, COREDUMP_EXE, COREDUMP_TIMESTAMP,
// COREDUMP_UID, and the fields the journal sets itself about the sender: _TRANSPORT, _COMM,
// _SYSTEMD_UNIT, _UID), with its wall-clock time.
struct JournalEntry {
  std::map<std::string, std::string> fields;
  // Microseconds since the epoch (UTC).
  int64_t realtimeMicroseconds = 0;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// Follows a journal from the moment it is first read: hands out the entries
// that name a core dump and come from systemd-coredump, come from the kernel,
// or come from systemd-oomd's service, added after the previous read (the
// sender told by the journal's own fields). Never throws.
class JournalFollower {
 public:
  virtual ~JournalFollower() = default;

  // The first call makes the baseline (entries already there are never
  // handed out) and gives an empty list; each later call gives the entries
  // added since, oldest first, at most `limit` (the rest follow in the next
  // calls). None when no journal file can be read.
  virtual std::optional<std::vector<JournalEntry>> read(size_t limit) = 0;
};

// The local journals this user may read: the user's own and, where the user
// may read it, the system's.
std::unique_ptr<JournalFollower> localJournal();

// The journal files in one folder, or the given journal files.
std::unique_ptr<JournalFollower> journalInFolder(const std::string& folder);
std::unique_ptr<JournalFollower> journalFiles(const std::vector<std::string>& files);

}  // namespace platform
