#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/Connection.h"
#include "core/storage/SpanTotals.h"
#include "core/storage/Statement.h"

// Hourly and daily periods of the collector database: one row of
// `sample_hourly` or `sample_daily` with its app, process and sleep-blocker
// rows of the same tier, translated to and from span totals.

// The tier of rolled-up rows; selects the table suffix.
enum class RollupTier { hourly, daily };

// "hourly" or "daily".
std::string_view tableSuffix(RollupTier tier);

// One hourly or daily period: the samples with start < ts <= end.
struct RollupSpan {
  int64_t start = 0;
  int64_t end = 0;
  SpanTotals totals;

  friend bool operator==(const RollupSpan&, const RollupSpan&) = default;
};

// A figure for an integer column of a tier row: 0 unless positive and
// finite, at most 9223372036854775807, else rounded half away from zero.
int64_t saturatingInt64(double value);

// Inserts one span's rows on the connection, inside the caller's transaction.
// `localDate` is stored only in daily rows ("" when none). A span without a
// sample throws `invalidArgument` and writes nothing; any other failure
// leaves the rows inserted so far to the caller's rollback.
void writeRollupRows(Connection& connection, RollupTier tier, const RollupSpan& span,
                     const std::optional<std::string>& localDate);

// The spans of the tier whose end lies in (since, until], in ascending start
// order, each with its complete apps, names and blockers. Empty before
// schema version 6. Fields the stored version lacks read as 0.
std::vector<RollupSpan> loadRollupSpans(Connection& connection, RollupTier tier, int64_t since, int64_t until);

// The same spans merged into `merged` one after another, as SpanTotals::merge
// of each span in turn would: the spans come back with their sums but
// without apps, names or blockers, which go straight into `merged` (one map
// entry per key instead of one per key and span).
std::vector<RollupSpan> loadRollupSpans(Connection& connection, RollupTier tier, int64_t since, int64_t until,
                                        SpanTotals& merged);

// Rebuilds a span's sums from one row of the sample-tier query, reading its
// 42 columns (samples … gpu_utilization_s) from `firstColumn` on. Sums the
// tier does not store read back as 0 or none; apps, names and blockers are empty.
SpanTotals spanTotalsFromTierRow(const Statement& tierRow, int firstColumn);
