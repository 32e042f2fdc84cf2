/*
 * Runs a one-off full maintenance pass on an already open writer, in a fixed order. First the
 * file's integrity is required, then the size is taken, roll-ups run to the end, the file is
 * compacted, the write-ahead log is truncated, and the size is taken again. After the writer is
 * closed, three log lines report the result. Any exception at any step skips all of those lines
 * and becomes a single failure line and an exit status.
 */
#include "collector/MaintainOnce.h"

#include <cmath>
#include <limits>

#include "collector/MaintenanceSummaryText.h"
#include "core/collector-support/CollectorExit.h"
#include "base/CLocale.h"
#include "base/Numeric.h"
#include "base/TimeZone.h"
#include "core/reader/StoreReader.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/RetentionPolicy.h"

namespace MaintainOnce {

namespace {

// Opens a separate reader on the path and closes it explicitly before returning the summary.
StoreSummary summaryOf(const std::string& path) {
  StoreReader reader(path);
  StoreSummary summary = reader.summary();
  reader.close();
  return summary;
}

}  // namespace

int run(StoreWriter& writer, const std::string& databasePath, bool agent, const CollectorServices& services) {
  const uint64_t start = services.uptimeNs();
  try {
    // A damaged file is refused before anything is rolled up or compacted in it.
    DatabaseIdentity::requireIntact(*writer.connection());
    // Taken only after the integrity check has passed, so a damaged file is never summarised.
    const StoreSummary before = summaryOf(databasePath);
    // Floored before clamping, so 1234.9 s becomes 1234.
    const int64_t now = Numeric::clampToInt64(std::floor(services.wallClockSeconds()));
    // The maximum uint64_t as the step limit lets the pass run until nothing is left to roll up,
    // rather than stopping after a count.
    const MaintenanceSummary summary =
        writer.maintain(now, RetentionPolicy::standard, TimeZone::current(), StoreWriter::maintenanceHoursPerStep,
                        std::numeric_limits<uint64_t>::max(), pauseLimitSeconds);
    const auto compacted = writer.compact(StoreWriter::compactMinimumFreeBytes);
    // Runs after compaction, so the second summary measures the compacted file with its log
    // truncated.
    writer.checkpointTruncate(finalCheckpointBusyTimeoutMs);
    const StoreSummary after = summaryOf(databasePath);
    // Closed before any logging, so the success lines appear only once everything has succeeded.
    writer.close();

    const std::string elapsed =
        CLocale::printed("%.2f s", static_cast<double>(Numeric::counterDelta(start, services.uptimeNs())) / 1e9);
    services.log("maintenance: " + maintenanceSummaryText(summary) + " in " + elapsed);
    if (compacted) {
      services.log("compacted the database from " + std::to_string(compacted->first) + " to " +
                   std::to_string(compacted->second) + " bytes");
    }
    services.log("database: " + std::to_string(before.sizeBytes) + " bytes before, " +
                 std::to_string(after.sizeBytes) + " after, " + std::to_string(after.freeBytes) +
                 " of them free inside the file and reused before it grows");
    return 0;
  } catch (const std::exception& error) {
    // The kind of failure picks both the status and the wording of the message, together with
    // `agent`.
    const CollectorExit::StartFailure failure = CollectorExit::startFailure(error);
    services.log(CollectorExit::failureMessage(std::string("maintenance failed: ") + error.what() +
                                                   CollectorExit::setAsideAdvice(error, databasePath),
                                               failure, agent));
    return CollectorExit::status(failure, agent);
  }
}

}  // namespace MaintainOnce
