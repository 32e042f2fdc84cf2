#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/CollectorRequest.h"
#include "desktop/LaunchJob.h"
#include "ui/foundations/collector/CollectorController.h"

// The one-shot "--collector <request>": one request against the controller,
// a report of eight lines (and a line each for a database folder of another
// user, a collector a script installed, each file an uninstall touched and
// an error: reportLines) and an exit status.
namespace CollectorCommand {

// Switches the app's login item off, for the uninstall requests: the path of
// the entry it removed, none when there was none.
using LoginItemRemoval = std::function<std::optional<std::string>()>;

// What a request came to beyond the controller's own record: why it left the
// collector as it was although the controller recorded no error.
struct Outcome {
  std::optional<std::string> unperformed;
  // Why the database cannot be read, as Settings and the tool say it ("<path>
  // is not a Quillmere database."); none for a database that reads or is not
  // there yet.
  std::optional<std::string> databaseProblem;
  // The login item's entry that an uninstall removed.
  std::optional<std::string> removedLoginItem;
};

// "running, pid 812, runs 3, last exit -": absent values as "-".
std::string jobSummary(const LaunchJob& job);
// The state's case name, with ": " and the exit code or "-" for `stopped` and
// ": " and the reason for `unavailable` and `startedOutside`.
std::string stateDebugText(const CollectorState& state);
// The report of the controller's current facts, state and error, a line on
// a database that cannot be read (Outcome::databaseProblem), a line on a
// database folder (or one above it) of another user (DatabaseFolderOwner), a line
// for each file an uninstall removed, moved to the Trash or left in place
// (UninstalledFile::line), the login item's entry first; the error line holds
// the controller's error, else why the request was not performed.
// Each line is escaped as LineEscapes::escaped writes it, whatever the paths
// and errors it quotes hold.
std::vector<std::string> reportLines(const CollectorController& controller, const Outcome& outcome = {});
// 1 when the controller holds an error, the request was not performed or the
// report says that an uninstall left a file in place, else 0.
int32_t exitStatus(const CollectorController& controller, const Outcome& outcome = {});

// The status of a "--collector" without a request it knows (EX_USAGE).
inline constexpr int32_t mistypedRequestStatus = 64;
// Writes the "--collector" warning, naming the eight requests, to `fd` and
// returns mistypedRequestStatus.
int32_t refuseMistypedRequest(int fd);

// Why the request leaves the collector as it was in the state it met, though
// the controller records no error then: "start" of a collector that cannot
// be used or that the user switched off, "check" of one that cannot be used,
// "pause" and "resume" where the app's own service runs no collector
// (CollectorState::unmanagedReason).
std::optional<std::string> unperformedReason(CollectorRequest request, const CollectorState& before);

// Refreshes, then performs the request, noting in `outcome` when it did not
// and what keeps the database from being read once it ended.
// An uninstall that its plan refuses (a collector records that Quillmere may
// not stop) leaves the login item too.
Task perform(CollectorRequest request, CollectorController& controller, LoginItemRemoval loginItem,
             Outcome& outcome);

}  // namespace CollectorCommand

// Performs the request, prints the report on standard output and calls
// `done` with the exit status.
void runCollectorRequest(CollectorRequest request, CollectorController& controller,
                         std::function<void(int32_t status)> done);
