#pragma once

#include <map>
#include <string>

// The one-time move of the default database from the place earlier versions
// used (~/Library/Application Support/Quillmere) to the current one
// (StoreLocation). It runs at start-up of the collector and of the app, for
// the default database only.
namespace StoreMove {

struct Outcome {
  enum class Kind {
    // No file at the previous place.
    nothing,
    // A database at both places: the current one is used, the previous one
    // is left where it is, unread.
    leftAside,
    moved,
    // The previous files stay in use where they are.
    keptInPlace,
  };
  Kind kind = Kind::nothing;
  // The database to use from now on.
  std::string databasePath;
  // One line for the log, naming the files; empty for `nothing`.
  std::string logLine;
};

// When a database is at the previous place and one at the current place too,
// the previous one is left aside with a line that names both. When it is at
// the previous place and none at the current place:
// takes the collector's lock of the previous database (kept in place while
// another process holds it), makes sure its write-ahead log is written into
// it, and renames it, the user-state database "user.sqlite" (with its -wal and
// -shm), the captures and Agent folders and the pause marker to the current
// folder (mode 0700). Nothing is overwritten and nothing removed: a file that is not a
// SQLite database, a rename that fails or a name taken at the current place
// keeps the files in place. Never throws.
Outcome moveDefaultFiles(const std::map<std::string, std::string>& environment, const std::string& home);

}  // namespace StoreMove
