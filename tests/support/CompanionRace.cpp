/*
 * Plants a write-ahead log and its index, made as another user, beside a database at the moment
 * SQLite first opens it. forgedCompanions makes their bytes by writing `sql` to a private copy in
 * WAL mode with automatic checkpoints off. CompanionRace puts a hook into
 * SQLiteFileOpen::setBeforeOpen that writes those bytes once, to "-wal" and "-shm", and its
 * destructor takes the hook out again. The object and the hook share the fired flag through a
 * shared_ptr.
 */
#include "tests/support/CompanionRace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/Connection.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/SQLiteFileOpen.h"
#include "tests/support/TempDir.h"

namespace testing_support {

namespace {

// Makes the file exclusively, as another user would, when nothing is there.
void makeAsOtherUser(const std::string& path, const std::string& bytes) {
  // O_EXCL with O_NOFOLLOW makes the open fail on any file or link already there, which is left
  // untouched. The fchmod after the write sets 0666 whatever the umask took away, and the fchown
  // needs root.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return;
  }
  (void)!::write(descriptor, bytes.data(), bytes.size());
  (void)::fchmod(descriptor, 0666);
  (void)::fchown(descriptor, otherUserID, otherUserID);
  ::close(descriptor);
}

}  // namespace

ForgedCompanions forgedCompanions(const std::filesystem::path& database, const std::string& sql) {
  const TempDir theirs;
  const std::filesystem::path copy = theirs / "q.sqlite";
  std::filesystem::copy_file(database, copy);
  const auto connection = Connection::open(copy.string(), SQLITE_OPEN_READWRITE);
  // wal_autocheckpoint = 0 keeps the new rows in the log instead of merging them into the copy, so
  // "-wal" holds them when it is read below.
  connection->execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;" + sql);
  // Read while the connection holds them, before it merges and removes them.
  return {readFile(copy.string() + "-wal"), readFile(copy.string() + "-shm")};
}

CompanionRace::CompanionRace(const std::filesystem::path& database, ForgedCompanions forged)
    : happened_(std::make_shared<bool>(false)) {
  // The prefix is the path as DatabasePathCheck::resolved gives it, and the hook compares the
  // paths SQLite opens against that form, not against `database` as passed.
  const std::string real = DatabasePathCheck::resolved(database.string());
  SQLiteFileOpen::setBeforeOpen([real, forged = std::move(forged), happened = happened_](const std::string& path) {
    // starts_with matches the database and any file named after it, such as "-wal", so whichever
    // of them is opened first fires the hook. Every later open passes through.
    if (*happened || !path.starts_with(real)) {
      return;
    }
    *happened = true;
    makeAsOtherUser(real + "-wal", forged.wal);
    makeAsOtherUser(real + "-shm", forged.shm);
  });
}

CompanionRace::~CompanionRace() { SQLiteFileOpen::setBeforeOpen(nullptr); }

bool CompanionRace::happened() const { return *happened_; }

}  // namespace testing_support
