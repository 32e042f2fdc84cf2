/*
 * Feeds one range's minute rows into a single accumulation, one reader pass per row kind, so the
 * order of the passes is what matters.
 */
#include "core/reader/MinuteRows.h"

#include "core/storage/StoredRowReaders.h"

namespace MinuteRows {

void add(MinuteTotals& totals, Connection& connection, int64_t since, int64_t until) {
  // Samples go first, because a ts's process and app rows count by whether that ts's sample had
  // app totals.
  StoredRowReaders::forEachSampleRow(connection, since, until, [&](const SampleRow& row) { totals.add(row); });
  StoredRowReaders::forEachProcessUsageRow(connection, since, until,
                                           [&](const ProcessUsageRow& row) { totals.add(row); });
  StoredRowReaders::forEachGroupUsageRow(connection, since, until,
                                         [&](const GroupUsageRow& row) { totals.add(row); });
  StoredRowReaders::forEachSleepBlockerRow(connection, since, until,
                                           [&](const BlockerRow& row) { totals.add(row); });
}

}  // namespace MinuteRows
