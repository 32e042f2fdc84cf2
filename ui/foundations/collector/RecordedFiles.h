#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// The recorded data an uninstall moves to the Trash. A folder of Quillmere's
// own name goes whole. From any other folder only Quillmere's files go: the
// database, the files SQLite and the collector keep beside it, and the
// user-state database kept beside it with its companions; never another file
// of that folder. Pure rules over paths and lstat results.
namespace RecordedFiles {

// How what is at one of those paths stands. Only a regular file of the
// user's own moves: a link is never followed (nor moved for what it leads
// to), and another user's file or anything that is not a file stays.
enum class Standing { missing, moves, link, notAFile, otherOwner };

// The standing of what lstat gave (none: nothing there) for the user `user`.
Standing standing(const std::optional<struct stat>& status, uid_t user);

// Why a file of Quillmere's name stays: "a link", "not a file", "another
// user's file"; empty for the other standings.
std::string_view reason(Standing standing);

// The folder bears Quillmere's own name, so that all of it is Quillmere's.
bool isOwnFolder(const std::string& folder);

// The paths to look at for the database at `databasePath`, in the order the
// confirmation names them: the database, its "-journal", "-wal", "-shm",
// ".lock" and pause marker (when the marker is kept in the same folder), then
// the user-state database of that folder and its companions.
std::vector<std::string> candidates(const std::string& databasePath);

// The files as a person reads them: each name, with the companions that
// follow it given by their suffix alone ("q.sqlite and its -wal and .lock
// files; user.sqlite"). Names are the last components of the paths.
std::string compactNames(const std::vector<std::string>& paths);

}  // namespace RecordedFiles
