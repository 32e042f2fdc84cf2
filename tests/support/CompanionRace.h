#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// The owner of the companions another user makes (not the unprivileged user
// tests run programs as).
inline constexpr unsigned otherUserID = 65533;

// A write-ahead log and its index that another user made from their own
// copy of `database` (in a folder of their own) with `sql` written to it and
// not yet merged: beside the user's file, SQLite would read their rows as
// the user's.
struct ForgedCompanions {
  std::string wal;
  std::string shm;
};
ForgedCompanions forgedCompanions(const std::filesystem::path& database, const std::string& sql);

// Another user in a folder open to all who watches for the user's first
// open of `database` and at that moment makes its "-wal" and "-shm" (owned
// by otherUserID, mode 0666, holding `forged`'s bytes): after every check
// Quillmere makes before the open, before SQLite opens either itself.
// Companions already there are left as they are. Fires once, at SQLite's
// first open in this process of the database or of a file beside it; needs
// root. Stops watching when it goes away (the files stay).
class CompanionRace {
 public:
  explicit CompanionRace(const std::filesystem::path& database, ForgedCompanions forged = {});
  ~CompanionRace();
  CompanionRace(const CompanionRace&) = delete;
  CompanionRace& operator=(const CompanionRace&) = delete;

  // Whether the companions were made.
  bool happened() const;

 private:
  std::shared_ptr<bool> happened_;
};

}  // namespace testing_support
