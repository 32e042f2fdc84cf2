#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

// How the collector ends when it cannot start or go on: the sysexits statuses,
// and the --agent rule that keeps launchd from restarting a collector that
// would fail the same way again.
namespace CollectorExit {

enum class StartFailure {
  usage,    // bad arguments
  data,     // not a collector database, a newer schema, or not a database at all
  damaged,  // the collector's database is damaged
  io,       // the store cannot be opened or created, or records were left unwritten
  busy,     // another collector holds the lock, or took it over
};

// The kind of a start-up failure: the store's "not ours" errors and SQLite's
// "not a database" result are data, SQLite's "corrupt" result is damaged;
// everything else is io.
StartFailure startFailure(const std::exception& error);

// Whether SQLite found the file damaged or not a database at all (primary
// result code 11 or 26): a file that must not be written to any more.
bool isDamage(const std::exception& error);

// What a log line about a failure of the database at this path adds: for
// damage, "; " and how to set the file aside; otherwise nothing.
std::string setAsideAdvice(const std::exception& error, const std::string& databasePath);

// The words of a failure the collector cannot go on after, one that ended
// its start or its loop unforeseen: what() followed by ": " and what ran
// short when a resource did (ResourceShortage::ofErrno for a
// std::system_error; for EAGAIN, that no more threads or processes may be
// started); "out of memory" for a std::bad_alloc. Such a failure ends the
// collector with the io status.
std::string failureText(const std::exception& error);

// 64, 65, 74 (damaged and io) or 75; with `agent`, usage, data and damaged
// give 0: a damaged file fails the same way at every start.
int status(StartFailure failure, bool agent);

// Added to a failure's message exactly when --agent turned its status into 0.
inline constexpr std::string_view agentSuffix = "; exiting 0 (--agent): starting again would fail the same way";

// The message of a failure as it is logged: with agentSuffix when `agent`
// turned the failure's status into 0.
std::string failureMessage(const std::string& message, StartFailure failure, bool agent);

// Whether one of the raw arguments (program name excluded) is exactly "--agent".
bool agentRequested(const std::vector<std::string>& arguments);

}  // namespace CollectorExit
