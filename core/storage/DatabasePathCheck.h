#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "core/storage/StoreError.h"

// What stands at a database path, looked at before anything opens it. SQLite
// reads a folder as a disk I/O error and waits for ever to open a named pipe
// that has no writer, so the reader, the writer and the collector ask here
// first. Links are followed (for writing, only the user's own): a link to a
// folder counts as a folder.
namespace DatabasePathCheck {

// The files SQLite keeps beside a database, by the suffix of their names: the
// rollback journal, the write-ahead log and its index.
inline constexpr std::array<std::string_view, 3> companionSuffixes{"-journal", "-wal", "-shm"};

enum class Use {
  reading,
  writing,
};

// The problem with the path for this use, or none. A path longer than SQLite
// opens a database by (its full form, links resolved, with room for the
// "-journal" beside it) gives `fileSystem` with ENAMETOOLONG and "its full
// path is 600 bytes long, more than the 504 bytes the database library
// accepts" (tooLong), whatever is there. A folder, a named pipe, a
// socket or a device gives `fileSystem` with the path and a sentence such as
// "is a folder, not a database file"; a path behind a folder this process may
// not enter gives `fileSystem` with "cannot be reached: Permission denied on
// the folder " and that folder; an existing file this process may not read
// (or one of its companions) gives `fileSystem` with that file's path,
// "cannot be read: " and the system's text, and for writing one it may not
// write "cannot be written: " and the system's text. A companion that is not
// a regular file (a symbolic link, a named pipe, a folder), which SQLite must
// not open (it would wait for ever on a named pipe), gives `fileSystem` with
// that file's path and what it is (notKeptBeside), also while nothing is at
// the path yet. For writing, the file and each companion there must belong
// to the user this process runs as (notOwnFile): SQLite would write into
// another user's companion, which its owner may read. Another user's link at
// the path is refused for writing before anything else, and another user's
// file before what this user may read and write is asked. For reading,
// another user's file or link at the path is refused where others could
// have put it there (notOwnDatabase). For reading, a
// companion must belong to this user or to the database file's owner (root
// reads another user's database with the companions that user made), else
// it is refused as notOwnToRead says, with companionReadText. The
// companions are looked for beside the file a link leads to, where SQLite
// keeps them.
// Nothing else at the path (or a path that cannot be examined for another
// reason) is no problem here: the reader reports a missing database, the
// writer creates one, and the open reports the rest.
std::optional<StoreError> problem(const std::string& path, Use use);

// What refuses a file kept beside a database (a companion, a lock file) by
// its status as lstat or fstat gives it: for a symbolic link `fileSystem`
// with ELOOP and "is a symbolic link; " + `whyNotALink` ("is a symbolic link
// of another user (uid 65534); …" for another user's); for anything else
// but a regular file `fileSystem` with EINVAL and "is not a regular file (a
// named pipe); " + `whyNotOther`, naming what it is; for writing, a regular
// file or a link of another user as notOwnFile says; otherwise none.
std::optional<StoreError> notKeptBeside(const std::string& path, const struct stat& status, Use use,
                                        std::string_view whyNotALink, std::string_view whyNotOther);

inline constexpr std::string_view notOwnFileText = "belongs to another user";
// What follows the owner where a reader refuses a companion:
// "belongs to another user (uid 65534); " and this.
inline constexpr std::string_view companionReadText =
    "Quillmere reads the files SQLite keeps beside a database only where they are the user's own or the database "
    "owner's";
inline constexpr std::string_view notOwnLinkText = "is a symbolic link of another user";
// Why a companion is refused as what it is (notKeptBeside's reasons).
inline constexpr std::string_view companionLinkText =
    "SQLite does not follow links for the files it keeps beside a database";
inline constexpr std::string_view companionKindText = "SQLite keeps only regular files beside a database";

// The owner rule of every file Quillmere writes (root included): none for a
// file of the effective user; otherwise `fileSystem` with EPERM and
// "belongs to another user (uid 65534); Quillmere writes only the files of
// the user it runs as", or for a link (its status as lstat gives it) "is a
// symbolic link of another user (uid 65534); …": such a link is not
// followed to write.
std::optional<StoreError> notOwnFile(const std::string& path, const struct stat& status);
// Whether the error is that refusal, of a file or of a link.
bool isNotOwnFile(const StoreError& error);

// The owner rule of a file Quillmere reads on the user's behalf where another
// user could have put it (in a folder open to all): none for a file
// notOwnFile accepts, nor, for root, for a file of `readFor` (the owner of the
// database root reads); otherwise `fileSystem` with EPERM and "belongs to
// another user (uid 65534); " + `consequence`, which isNotOwnFile knows.
std::optional<StoreError> notOwnToRead(const std::string& path, const struct stat& status,
                                       std::optional<uid_t> readFor, std::string_view consequence);

// What follows the owner and the open folder where a reader refuses a
// database: "belongs to another user (uid 65533), and others may put files
// in /tmp; " and this.
inline constexpr std::string_view notOwnDatabaseText =
    "Quillmere reads a database from such a place only when it is the user's own";

// The owner rule of a database (or a link at its path, by the link's own
// status as lstat gives it) that Quillmere reads on the user's behalf: none
// for the user's own, nor where no one but its owner, the user and root could
// have put it at `namedPath` (FilePlace::openFolder), as root reads a user's
// database in that user's home; otherwise `fileSystem` with EPERM and
// "belongs to another user (uid 65533), and others may put files in /tmp; "
// + notOwnDatabaseText ("is a symbolic link of another user …" for a link),
// which isNotOwnFile knows. `path` is what the error names.
std::optional<StoreError> notOwnDatabase(const std::string& path, const struct stat& status,
                                         const std::string& namedPath);

// The owner rule of a companion (a file SQLite keeps beside a database), by
// its status and that of the database file beside it (none where there is
// none): for writing, only the user's own (notOwnFile); for reading, also
// the database owner's, whose collector made it (notOwnToRead with
// companionReadText). The same rule holds where SQLite opens the companion
// itself (SQLiteFileOpen).
std::optional<StoreError> companionOwner(const std::string& companion, const struct stat& status,
                                         const struct stat* database, Use use);

// Why a database that SQLite opened at `path` is used no further, now that
// the path no longer leads to the file SQLite holds open: what is there now
// as `problem` would refuse it for `use` where it is another user's file or
// link (notOwnFile for writing, notOwnDatabase for reading), such as
// "belongs to another user (uid 65533); Quillmere writes only the files of
// the user it runs as"; otherwise `fileSystem` with no system error and
// replacedText, or with nothing there movedAwayText.
StoreError notTheOpenedFile(const std::string& path, Use use);
inline constexpr std::string_view replacedText =
    "was replaced by another file while Quillmere had it open; Quillmere stops rather than mix the two files";
inline constexpr std::string_view movedAwayText =
    "was deleted or moved away while Quillmere had it open; Quillmere stops rather than use the files beside it";

// The refusal of a database path longer than SQLite opens a database by,
// as `problem` gives it; none for a path SQLite takes, or that it refuses
// for another reason (which its open reports).
std::optional<StoreError> tooLong(const std::string& path);

// Throws the problem, if any.
void require(const std::string& path, Use use);

// Makes an empty database file at the path when nothing is there: made
// exclusively, never through a link, with mode 0600. A file found there
// (made by someone else since `require`, say) is looked at again as
// `require` for writing does. No descriptor of an existing file is opened:
// closing it would drop this process's SQLite locks on it. Throws
// StoreError (`fileSystem`).
void makeIfMissing(const std::string& path);

// The path with its links resolved, which is where SQLite keeps a database's
// "-wal" and "-shm"; the path as given when it cannot be resolved.
std::string resolved(const std::string& path);

}  // namespace DatabasePathCheck
