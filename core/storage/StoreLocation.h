#pragma once

#include <map>
#include <string>
#include <string_view>

// Where the programs keep their files by default, the one rule the app, the
// collector and the command-line tool share (XDG Base Directory):
//   <data home>/Quillmere/quillmere.sqlite   the database (user.sqlite beside it)
//   <state home>/Quillmere/quillmered.log    the collector's log
// The data home is $XDG_DATA_HOME when it is absolute, else <home>/.local/share;
// the state home $XDG_STATE_HOME, else <home>/.local/state. Earlier versions kept
// the database in <home>/Library/Application Support/Quillmere: while only that
// one exists, it is the default (StoreMove moves it once).
namespace StoreLocation {

inline constexpr std::string_view environmentVariable = "QUILLMERE_DB";
inline constexpr std::string_view dataHomeVariable = "XDG_DATA_HOME";
inline constexpr std::string_view stateHomeVariable = "XDG_STATE_HOME";
inline constexpr std::string_view folderName = "Quillmere";
inline constexpr std::string_view databaseFileName = "quillmere.sqlite";
inline constexpr std::string_view logFileName = "quillmered.log";
// The user-state database and the folder of capture files, beside the database.
inline constexpr std::string_view userStateFileName = "user.sqlite";
inline constexpr std::string_view capturesFolderName = "captures";

// <data home>/Quillmere and <state home>/Quillmere. Pure: no file is looked at.
std::string dataFolder(const std::map<std::string, std::string>& environment, const std::string& home);
std::string logFolder(const std::map<std::string, std::string>& environment, const std::string& home);
std::string logPath(const std::map<std::string, std::string>& environment, const std::string& home);

// A path written as "~/.local/state/…" (as the bundled service's log is), with
// $XDG_STATE_HOME in place of "~/.local/state" when that is set and absolute;
// any other path unchanged.
std::string withStateHome(const std::string& path, const std::map<std::string, std::string>& environment);

// The database's place now, and the place earlier versions used. Pure.
std::string currentDatabasePath(const std::map<std::string, std::string>& environment, const std::string& home);
std::string previousDatabasePath(const std::string& home);

// The default database: the previous place while a file is there and none at
// the current place, else the current place. Ignores QUILLMERE_DB.
std::string defaultDatabasePath(const std::map<std::string, std::string>& environment, const std::string& home);

// A non-empty QUILLMERE_DB, unchanged; otherwise the default database.
std::string databasePath(const std::map<std::string, std::string>& environment, const std::string& home);

// QUILLMERE_DB, XDG_DATA_HOME and XDG_STATE_HOME of this process, where set.
std::map<std::string, std::string> processEnvironment();

// databasePath for this process's environment and the current user's home folder.
std::string databasePath();

// Why a database option (the programs' `--db`, the app's `--user-db`) given
// without a path (none after it, an empty one, or "--db=") is refused, in the
// same words by every program: "--db needs the path of a database".
std::string pathNeeded(std::string_view option);

}  // namespace StoreLocation
