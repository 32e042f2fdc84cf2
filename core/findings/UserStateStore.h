#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"
#include "core/storage/Connection.h"
#include "core/storage/DatabaseIdentity.h"

// The user-state database "user.sqlite": what the user, or an agent working
// for the user, decided about findings (status changes and notes under each
// finding's id) and the records of process captures. It is the only code that
// touches that file. The app and the command-line tool use it at the same
// time, so every write is one IMMEDIATE transaction under a busy timeout and
// every read sees one snapshot, within ReadOnlyOpen::readTimeLimit. A store
// is opened for one job; its connection closes when the store goes away.
// Every operation throws StoreError.
class UserStateStore {
 public:
  // "QMUS".
  static constexpr int64_t applicationID = 0x514D5553;
  static constexpr int64_t schemaVersion = 1;
  // What a user-state database says about itself, for the checks that
  // refuse another program's file (WriterOpenCheck).
  static const DatabaseIdentity::Expected& identity();

  // A read-only store, or none when no file exists at the path. The file is
  // opened read-only, as readers of the collector database open it, so a
  // file this process may not write is read all the same. An empty file or
  // empty database gives a store without schema, whose reads are empty. A
  // file of another program or of a newer schema is refused before anything
  // is created beside it. So is a file of another user (the file a link
  // leads to), who could have put it beside the user's database to mark
  // findings resolved (DatabasePathCheck::notOwnToRead, isNotOwnFile knows
  // the refusal): for root, one of the owner of `databasePath`, the
  // collector database the notes go with, is read.
  static std::unique_ptr<UserStateStore> openExisting(const std::string& path,
                                                      const std::string& databasePath = {});

  // A writable store; the folder (0700), the file (0600) and the schema are
  // created when missing. A file that is not a user-state database, is of a
  // newer schema, cannot be written or is damaged (cut short, or failing
  // SQLite's quick check) is refused with the collector database's checks
  // before anything is written to it.
  static std::unique_ptr<UserStateStore> openOrCreate(const std::string& path);

  ~UserStateStore();
  UserStateStore(const UserStateStore&) = delete;
  UserStateStore& operator=(const UserStateStore&) = delete;

  // Records a status (and, when given, a note with the same time, author and
  // source) in one write; the author and note are checked and normalised
  // first, and a refusal writes nothing.
  FindingStatusChange setStatus(FindingStatus status, const FindingReference& finding, int64_t at,
                                std::string_view author, std::string_view source,
                                const std::optional<std::string>& note = std::nullopt);

  // Records a note; returns it with its row id.
  FindingNote addNote(const FindingReference& finding, std::string_view text, int64_t at, std::string_view author,
                      std::string_view source);

  // Summaries (latest change, note count and time, earlier resolution) of
  // the findings that have any user state, by finding id.
  std::map<std::string, FindingUserRecord> userRecords(const std::vector<FindingReference>& findings);

  // The ids the findings take of the records stored for their rule and
  // subject (IdAdoption), by their own id; only findings anchored on the
  // hour before their period are looked up.
  std::map<std::string, std::string> adoptedIDs(const std::vector<FindingReference>& findings);

  // The full record of one finding with its newest `noteLimit` notes. The
  // earlier resolution is looked up for `current` when given, else for the
  // stored reference.
  FindingUserRecord userRecord(const std::string& id, const std::optional<FindingReference>& current,
                               int64_t noteLimit);

  // Records a capture unless `limit` captures already lie after `since`;
  // the count and the insert are one transaction. Returns the row id.
  std::optional<int64_t> reserveCapture(int64_t at, int32_t pid, int64_t seconds,
                                        const std::optional<std::string>& findingID, const std::string& file,
                                        int64_t limit, int64_t since);
  void setCaptureBytes(int64_t id, int64_t bytes);
  // The captures with `at` after `since`: their number, and their times ascending.
  int64_t captureCount(int64_t since);
  std::vector<int64_t> captureTimes(int64_t since);

  // The file's user_version (0 when it gives no row).
  int64_t userVersion();

  const std::string& path() const { return path_; }
  const std::shared_ptr<Connection>& connection() const { return connection_; }
  // False only for an empty database opened by openExisting.
  bool hasSchema() const { return hasSchema_; }

 private:
  UserStateStore(std::string path, std::shared_ptr<Connection> connection, bool hasSchema);

  template <typename Body>
  auto writeTransaction(Body body);
  template <typename Body>
  auto readTransaction(Body body);

  std::string path_;
  std::shared_ptr<Connection> connection_;
  bool hasSchema_ = false;
};
