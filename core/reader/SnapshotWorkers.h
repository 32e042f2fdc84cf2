#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/HelperThreads.h"
#include "core/storage/Connection.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/ReadOnlyOpen.h"

// Long scans split by ts range over a few read-only connections at once.
// Each extra connection reads in a snapshot of its own, so it is used only
// when that snapshot shows the same database as the caller's: the same file,
// schema version and roll-up progress. The collector only appends minute rows
// in ts order and removes them only by rolling them up, which advances the
// roll-up progress, so two such snapshots hold the same minute rows up to the
// newest one the caller's snapshot has. Work that an extra connection could
// not do (it failed to open, saw another state or failed) is done again on
// the caller's connection, so the result never depends on the extra ones.
namespace SnapshotWorkers {

// What a snapshot must agree on.
struct State {
  std::optional<FileIdentity> file;
  int64_t applicationID = 0;
  int64_t schemaVersion = 0;
  int64_t minutesRolledThrough = 0;

  friend bool operator==(const State&, const State&) = default;
};

// The state seen by a connection inside its read transaction; `file` is the
// identity of the file the connection was opened on.
State read(Connection& connection, std::optional<FileIdentity> file);

// How many connections a scan uses at most: the cores this process may run
// on, never more than eight.
int defaultConnections();

// The number of connections for a scan asked for `requested`: that many
// when it is 1 or more; for 0 (automatic), connectionsForLoad() of the
// machine's load and the cores this process may run on. The load is the
// average over the last minute, or the tasks ready to run right now where
// fewer: the average lags a minute behind, and would keep counting the cores
// of a build that just ended busy.
int connectionsFor(int requested);

// The tasks ready to run other than the reader itself, from the text of
// /proc/loadavg ("0.52 0.58 0.59 3/467 12345": the 3); none where the text
// is not of that form.
std::optional<int> otherRunnableTasks(std::string_view loadavg);

// The idle cores of a machine of `cores` cores under `load` (a core counts
// as busy once the load keeps it busy half of the time), at most eight and
// at least 1. On a busy machine extra threads only wait for a core, and the
// slowest of them decides when the answer is ready.
int connectionsForLoad(double load, int cores);

// Where and how extra connections read, for a scan inside a read transaction
// whose snapshot `state` describes.
struct Setup {
  std::string path;
  ReadOnlyOpen::Mode mode = ReadOnlyOpen::Mode::shared;
  State state;
  int connections = 1;
};

// How many parts a scan over `connections` connections is cut into: a few
// per connection, so that one on a slow or busy core holds up the answer by
// a small part only.
inline constexpr size_t tasksPerConnection = 4;
size_t tasksFor(int connections);

// Periods after < ts <= through.
using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// Cuts ascending, disjoint periods into at most `parts` lists of about equal
// total length, in order; no list is empty.
std::vector<Ranges> split(const Ranges& ranges, size_t parts);

// Runs every task on `connection` (inside the caller's read transaction,
// described by `state`) and on up to `connections` - 1 extra read-only
// connections to `path`, one thread each; each connection takes the next
// task left as soon as it is free, so tasks may run in any order. A task
// must be runnable again from the start on another connection; one whose
// connection was unusable or that threw is run again on `connection`
// afterwards, whose errors are thrown. With `connections` 1 every task runs
// on `connection`, one after the other, and so do those left by the threads
// that could not be started (`start` starts them). The extra connections stop at `connection`'s
// deadline.
void run(Connection& connection, const State& state, const std::string& path, ReadOnlyOpen::Mode mode,
         int connections, const std::vector<std::function<void(Connection&)>>& tasks,
         const HelperThreads::Start& start = HelperThreads::startThread);
// The same over `parallel`'s connections, or on `connection` alone when
// there is none.
void run(Connection& connection, const Setup* parallel, const std::vector<std::function<void(Connection&)>>& tasks);

}  // namespace SnapshotWorkers
