#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "ui/foundations/services/FolderListing.h"

// The recorded data an uninstall moves to the Trash. The default data folder
// goes whole while it holds nothing but Quillmere's own files (its folder
// name alone proves nothing: anyone may call a folder "Quillmere"). From any
// other folder, and from that one when anything else lies in it, only
// Quillmere's files go: the
// database, the files SQLite and the collector keep beside it, the
// user-state database the app reads and the one kept beside the database,
// each with its companions; never another file of their folders. Pure rules
// over paths and lstat results.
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

// Why the default data folder stays while its files of Quillmere's go one
// by one: it is another user's folder (made there before the user's own).
inline constexpr std::string_view anotherUsersFolder = "another user's folder";

// The collector's log files in the log folder `folder`: the log, which the
// collector trims in place and never rotates.
std::vector<std::string> logFiles(const std::string& folder);

// Every one of `entries`, those of the log folder, is one of the collector's
// log files there and would move on its own, a file of the user's (none at
// all counts too): only then does that folder go whole.
bool holdsOnlyLogFiles(const std::vector<FolderListing::Entry>& entries, uid_t user);

// What becomes of an entry of the default data folder by the name of the
// agent's or the captures' folder, or of the collector's log, while that
// folder does not go whole. Each is judged on its own, whatever lies beside
// it: one of its own kind (a folder of the user's own, for the two folders,
// whatever it holds; a file of the user's own, for the log) goes to the
// Trash on its own, as it would with the folder; any other stays, said to,
// for `reason`: "a link", "another user's folder", "another user's file",
// "not a folder" (for the log, as `reason` says).
struct NamedEntry {
  enum class Fate { otherName, movesAsFile, movesAsFolder, stays };
  Fate fate = Fate::otherName;
  std::string_view reason;
  friend bool operator==(const NamedEntry&, const NamedEntry&) = default;
};

// The fate of `entry` for the user `user`; otherName for any other name, and
// for an entry that cannot be examined.
NamedEntry namedEntry(const FolderListing::Entry& entry, uid_t user);

// Every one of `entries`, those of `folder`, is Quillmere's own there as the
// files going one by one would be judged: a file that `candidates` names in
// that folder for these databases, or the collector's log, each a file of
// the user's own (never a link or another user's file), or the agent's or
// the captures' folder, a folder of the user's own. Whether the databases
// among them are Quillmere's is the caller's to judge.
bool holdsOnlyOwnFiles(const std::vector<FolderListing::Entry>& entries, const std::string& folder,
                       const std::string& databasePath, const std::string& userStatePath, uid_t user);

// `path` lies inside `folder`, at any depth (lexically).
bool isInside(const std::string& path, const std::string& folder);

// The user-state database kept beside the database at `databasePath`.
std::string userStateBeside(const std::string& databasePath);

// The database at `path` and its "-journal", "-wal" and "-shm".
std::vector<std::string> withCompanions(const std::string& path);

// `path` is the database `main` or one of those companions.
bool isFileOf(const std::string& path, const std::string& main);

// The paths to look at for the database at `databasePath` and the
// user-state database at `userStatePath`, in the order the confirmation names
// them: the database, its "-journal", "-wal", "-shm", ".lock" and pause
// marker (when the marker is kept in the same folder), then the user-state
// database and its companions, then the user-state database beside the
// database and its companions when that is another file. Each path once.
std::vector<std::string> candidates(const std::string& databasePath, const std::string& userStatePath);

// The files as a person reads them: each name, with the companions that
// follow it given by their suffix alone ("q.sqlite and its -wal and .lock
// files; user.sqlite"). Names are the last components of the paths.
std::string compactNames(const std::vector<std::string>& paths);

}  // namespace RecordedFiles
