#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// sender told by the journal's own fields). Throws only what a visitor throws.
class JournalFollower {
 public:
  virtual ~JournalFollower() = default;

  // Says of an entry handed out whether it counts towards the read's limit.
  using Visitor = std::function<bool(const JournalEntry&)>;

  // The first call makes the baseline (entries already there are never
  // handed out) and hands out nothing; each later call hands the entries
  // added since to `visit`, oldest first, until `limit` of them counted or
  // `maxEntries` were handed out (the rest follow in the next calls), so
  // that entries that do not count take no place among those that do. Each
  // entry is handed out once, whatever files hold it: the journal's files of
  // several writers (each numbering its own entries) are read as one, in the
  // order of their entries' times, and an entry that two files hold alike
  // counts as one. An entry written after a later one was handed out comes
  // too late for that order and may not be handed out (never twice). False
  // when no journal file can be read.
  virtual bool read(size_t limit, size_t maxEntries, const Visitor& visit) = 0;
};

// The local journals this user may read: the user's own and, where the user
// may read it, the system's.
std::unique_ptr<JournalFollower> localJournal();

// The journal files in one folder, or the given journal files.
std::unique_ptr<JournalFollower> journalInFolder(const std::string& folder);
std::unique_ptr<JournalFollower> journalFiles(const std::vector<std::string>& files);

}  // namespace platform
