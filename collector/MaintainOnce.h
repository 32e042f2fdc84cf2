#pragma once

#include <string>

#include "collector/Collector.h"
#include "core/storage/StoreWriter.h"

// quillmered --maintain-once: the whole maintenance of the database at once,
// under the collector lock that start-up took, with the same steps the
// running collector takes an hour apart; then compaction, a truncated
// write-ahead log, and three log lines on what it did and the sizes before
// and after.
namespace MaintainOnce {

// Pause limit for readers blocking a checkpoint between two steps.
inline constexpr double pauseLimitSeconds = 10.0;
// Busy timeout of the final truncating checkpoint.
inline constexpr int finalCheckpointBusyTimeoutMs = 1000;

// Runs the pass on the open writer of `databasePath` and closes it. Uses
// the services' clocks and log (readings are not taken). Returns the exit
// status: 0, or on a failure 65 for a file that is not ours or too new (0
// with `agent`) and 74 otherwise.
int run(StoreWriter& writer, const std::string& databasePath, bool agent, const CollectorServices& services);

}  // namespace MaintainOnce
