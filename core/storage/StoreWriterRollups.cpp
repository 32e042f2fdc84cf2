// The roll-ups of the store writer: whole UTC hours of minute rows into
// hourly rows, and one local day of hourly rows into a daily row. Both run
// inside a maintenance step's transaction and throw on any failure; the step
// rolls everything back, so a period is always in exactly one tier.

#include <algorithm>
#include <map>

#include "base/Numeric.h"
#include "base/TimeZone.h"
#include "core/storage/LocalDay.h"
#include "core/storage/MinuteTotals.h"
#include "core/storage/RollupSpan.h"
#include "core/storage/StoreWriter.h"
#include "core/storage/StoredRowReaders.h"

namespace {

constexpr int64_t hour = 3600;

// The start of the hour (start, start + 3600] that a minute row belongs to: a
// sample stamped exactly on the hour belongs to the hour that ends then.
int64_t hourOf(int64_t ts) {
  return Numeric::saturatingMultiply(Numeric::floorDiv(Numeric::saturatingSubtract(ts, 1), hour), hour);
}

std::optional<int64_t> firstValue(Connection& connection, const std::string& sql, int64_t parameter) {
  Statement statement = connection.prepare(sql);
  statement.bindInt64(parameter, 1);
  if (!statement.step()) {
    return std::nullopt;
  }
  return statement.optionalInt64(0);
}

void runWithRange(Connection& connection, const std::string& sql, int64_t first, int64_t second) {
  Statement statement = connection.prepare(sql);
  statement.bindInt64(first, 1);
  statement.bindInt64(second, 2);
  while (statement.step()) {
  }
}

constexpr const char* hourlyReportsSQL =
    "INSERT INTO diagnostic_report_hourly (\n"
    "    period_start, name_id, kind, origin, simulator_device, coalition, samples, reports, first_report_at,\n"
    "    last_report_at\n)\n"
    "SELECT ((ts - 1) / 3600) * 3600, name_id, kind, origin, simulator_device, coalition, count(DISTINCT ts),\n"
    "       sum(reports), min(first_report_at), max(last_report_at)\n"
    "FROM diagnostic_report WHERE ts > ?1 AND ts <= ?2\n"
    "GROUP BY 1, name_id, kind, origin, simulator_device, coalition";

constexpr const char* dailyReportsSQL =
    "INSERT INTO diagnostic_report_daily (\n"
    "    period_start, name_id, kind, origin, simulator_device, coalition, samples, reports, first_report_at,\n"
    "    last_report_at\n)\n"
    "SELECT ?1, name_id, kind, origin, simulator_device, coalition, sum(samples), sum(reports),\n"
    "       min(first_report_at), max(last_report_at)\n"
    "FROM diagnostic_report_hourly WHERE period_start >= ?1 AND period_start < ?2\n"
    "GROUP BY name_id, kind, origin, simulator_device, coalition";

// Children before the samples they hang on.
constexpr const char* minuteTables[] = {"process_usage", "group_usage", "sleep_blocker", "diagnostic_report",
                                        "sample"};

}  // namespace

void StoreWriter::failIfAskedAt(MaintenanceFailurePoint point) const {
  if (maintenanceFailurePoint_ != point) {
    return;
  }
  throw StoreError::invalidArgument(point == MaintenanceFailurePoint::afterRollupRows ? "test failure after rollup rows"
                                                                                      : "test failure after deletes");
}

std::optional<double> StoreWriter::carriedBatteryPercent(int64_t before) {
  if (isClosed()) {
    throw StoreError::closed();
  }
  for (const char* table : {"sample_hourly", "sample_daily"}) {
    Statement statement = connection_->prepare(std::string("SELECT battery_pct_last FROM ") + table +
                                               " WHERE period_start < ?1 AND battery_pct_last IS NOT NULL\n"
                                               "ORDER BY period_start DESC LIMIT 1");
    statement.bindInt64(before, 1);
    if (statement.step()) {
      return statement.optionalReal(0);
    }
  }
  return std::nullopt;
}

std::optional<MaintenanceStep> StoreWriter::rollUpMinutes(const MaintenanceProgress& progress, int64_t cutoff,
                                                          int64_t maxHours) {
  Connection& connection = *connection_;
  const int64_t rolledThrough = progress.minutesRolledThrough;
  const std::optional<int64_t> oldest =
      firstValue(connection, "SELECT min(ts) FROM sample WHERE ts > ?1", rolledThrough);
  if (!oldest) {
    return std::nullopt;
  }
  const int64_t first = hourOf(*oldest);
  const int64_t through =
      std::min(cutoff, Numeric::saturatingAdd(first, Numeric::saturatingMultiply(std::max<int64_t>(maxHours, 1), hour)));
  if (first >= through) {
    return std::nullopt;
  }

  std::optional<double> carried = carriedBatteryPercent(first);
  const std::unordered_set<int64_t> nonUser = StoredRowReaders::loadNonUserGroupIDs(connection);
  // Ascending by hour start; at most maxHours entries.
  std::map<int64_t, MinuteTotals> hours;
  int64_t samples = 0;
  StoredRowReaders::forEachSampleRow(connection, rolledThrough, through, [&](const SampleRow& row) {
    auto entry = hours.find(hourOf(row.timestamp));
    if (entry == hours.end()) {
      entry = hours.emplace(hourOf(row.timestamp), MinuteTotals(false, carried, nonUser)).first;
    }
    entry->second.add(row);
    if (row.batteryPercent) {
      carried = row.batteryPercent;
    }
    ++samples;
  });
  // Rows of an hour without a sample row count nowhere; they are deleted below.
  const auto addToHour = [&](const auto& row) {
    if (const auto entry = hours.find(hourOf(row.timestamp)); entry != hours.end()) {
      entry->second.add(row);
    }
  };
  StoredRowReaders::forEachProcessUsageRow(connection, rolledThrough, through, addToHour);
  StoredRowReaders::forEachGroupUsageRow(connection, rolledThrough, through, addToHour);
  StoredRowReaders::forEachSleepBlockerRow(connection, rolledThrough, through, addToHour);

  for (const auto& [start, minutes] : hours) {
    writeRollupRows(connection, RollupTier::hourly, RollupSpan{start, start + hour, minutes.spanTotals()},
                    std::nullopt);
  }
  runWithRange(connection, hourlyReportsSQL, rolledThrough, through);
  failIfAskedAt(MaintenanceFailurePoint::afterRollupRows);
  for (const char* table : minuteTables) {
    runWithRange(connection, std::string("DELETE FROM ") + table + " WHERE ts > ?1 AND ts <= ?2", rolledThrough,
                 through);
  }
  failIfAskedAt(MaintenanceFailurePoint::afterDeletes);
  // The minutes count as rolled up through the end of the last hour that
  // held a sample, not into the empty time after it: a wall clock that was
  // set ahead when these were aged and is right again may still record there.
  const int64_t rolledTo =
      hours.empty() ? through : std::min(through, Numeric::saturatingAdd(hours.rbegin()->first, hour));
  {
    Statement update = connection.prepare("UPDATE rollup_progress SET minutes_rolled_through = ?1 WHERE id = 1");
    update.bindInt64(rolledTo, 1);
    update.step();
  }
  return MaintenanceStep::rolledMinutes(static_cast<int64_t>(hours.size()), samples, rolledTo);
}

std::optional<MaintenanceStep> StoreWriter::rollUpDay(const MaintenanceProgress& progress, int64_t dayCutoff,
                                                      const TimeZone& timeZone) {
  Connection& connection = *connection_;
  const std::optional<int64_t> oldest = firstValue(
      connection, "SELECT min(period_start) FROM sample_hourly WHERE period_start >= ?1", progress.hoursRolledThrough);
  if (!oldest) {
    return std::nullopt;
  }
  const LocalDay day = localDay(*oldest, timeZone);
  // Only a day that ended before the cutoff, and whose minutes are all in hours.
  if (dayCutoff < day.end || progress.minutesRolledThrough < day.end) {
    return std::nullopt;
  }
  const int64_t start = std::max(day.start, progress.hoursRolledThrough);
  const std::vector<RollupSpan> spans = loadRollupSpans(connection, RollupTier::hourly, start, day.end);
  if (spans.empty()) {
    return std::nullopt;
  }
  SpanTotals total;
  for (const RollupSpan& span : spans) {
    total.merge(span.totals);
  }
  writeRollupRows(connection, RollupTier::daily, RollupSpan{start, day.end, total}, day.date);
  runWithRange(connection, dailyReportsSQL, start, day.end);
  failIfAskedAt(MaintenanceFailurePoint::afterRollupRows);
  // The hour's app, process, blocker and report rows go with it (ON DELETE
  // CASCADE; the writer's connection enforces foreign keys).
  runWithRange(connection, "DELETE FROM sample_hourly WHERE period_start >= ?1 AND period_start < ?2", start,
               day.end);
  failIfAskedAt(MaintenanceFailurePoint::afterDeletes);
  {
    Statement update = connection.prepare("UPDATE rollup_progress SET hours_rolled_through = ?1 WHERE id = 1");
    update.bindInt64(day.end, 1);
    update.step();
  }
  return MaintenanceStep::rolledDay(start, day.end, static_cast<int64_t>(spans.size()));
}
