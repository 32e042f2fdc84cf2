// The battery questions of the store reader: status, draw history and usage
// attribution. They read the minute rows only.

#include <algorithm>
#include <optional>
#include <string>

#include "base/Numeric.h"
#include "core/reader/BatteryForecast.h"
#include "core/reader/BatteryUsageTotals.h"
#include "core/reader/ReaderArguments.h"
#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"
#include "core/storage/StoredRowReaders.h"

namespace {

// The draw history's lookback: 14 days.
constexpr int64_t drawHistoryLookbackSeconds = BatteryForecast::usualWindowDays * 86400;
// Once the charge stood more than this many points lower at an older sample,
// the battery was charged in between: that sample belongs to an earlier run.
constexpr double chargeRiseTolerance = 0.5;

// A stored on-battery flag counts only when it is 1.
bool storedOnBattery(const Statement& row, int column) { return !row.isNull(column) && row.int64(column) == 1; }

// A lookback start that stays in range for any `at`.
int64_t lookbackStart(int64_t at, int64_t seconds) { return Numeric::saturatingSubtract(at, seconds); }

Statement prepareLookback(Connection& connection, const std::string& sql, int64_t at, int64_t seconds) {
  Statement statement = connection.prepare(sql);
  statement.bindInt64(lookbackStart(at, seconds), 1);
  statement.bindInt64(at, 2);
  return statement;
}

// One row of the battery status walk, newest first.
struct StatusRow {
  int64_t timestamp = 0;
  bool onBattery = false;
  std::optional<double> percent;
};

std::optional<StatusRow> nextStatusRow(Statement& statement) {
  if (!statement.step()) {
    return std::nullopt;
  }
  return StatusRow{statement.int64(0), storedOnBattery(statement, 1), statement.optionalReal(2)};
}

}  // namespace

BatteryStatus StoreReader::batteryStatus(int64_t at) {
  return readTransaction([at](Connection& connection) {
    Statement rows = prepareLookback(
        connection, "SELECT ts, on_battery, battery_pct FROM sample WHERE ts > ?1 AND ts <= ?2 ORDER BY ts DESC", at,
        batteryStatusLookbackSeconds);
    const std::optional<StatusRow> newest = nextStatusRow(rows);
    if (!newest) {
      return BatteryStatus::noBattery;
    }
    BatteryStatus status;
    status.isOnBattery = newest->onBattery;
    if (!newest->percent) {
      return status;
    }
    status.hasBattery = true;

    std::optional<StatusRow> runEnd = newest;
    while (runEnd && !runEnd->onBattery) {
      runEnd = nextStatusRow(rows);
    }
    if (!runEnd) {
      return status;
    }

    // The run grows back while the older samples are on battery and the
    // charge did not stand lower before than after (a charge in between
    // ends it). Samples without a percentage are not compared.
    StatusRow oldest = *runEnd;
    while (const std::optional<StatusRow> older = nextStatusRow(rows)) {
      if (!older->onBattery) {
        break;
      }
      if (oldest.percent && older->percent && *older->percent + chargeRiseTolerance < *oldest.percent) {
        break;
      }
      oldest = *older;
    }
    status.latestRunStart = oldest.timestamp;
    status.latestRunEnd = runEnd->timestamp;
    return status;
  });
}

BatteryDrawHistory StoreReader::batteryDrawHistory(int64_t at) {
  return readTransaction([at](Connection& connection) {
    // The whole machine's draw is recorded from version 8 on; before that
    // the battery's discharge is the draw.
    const bool hasSystemPower = StoredRowReaders::storedSchemaVersion(connection).value_or(0) >= 8;
    Statement rows = prepareLookback(connection,
                                     std::string("SELECT on_battery, battery_pct, interval_s, discharge_w, ") +
                                         (hasSystemPower ? "system_power_w" : "NULL") +
                                         "\nFROM sample WHERE ts > ?1 AND ts <= ?2 ORDER BY ts DESC",
                                     at, drawHistoryLookbackSeconds);

    double recentSeconds = 0;
    double recentJoules = 0;
    double usualSeconds = 0;
    double usualJoules = 0;
    // The latest run, newest first: it ends at the first sample off battery
    // or at a charge in between.
    bool inRecentRun = true;
    std::optional<double> newerPercent;
    while (rows.step()) {
      const bool onBattery = storedOnBattery(rows, 0);
      const std::optional<double> percent = rows.optionalReal(1);
      const double interval = rows.real(2);
      // A recorded system draw is the draw, even when it is not usable.
      const std::optional<double> draw = rows.isNull(4) ? rows.optionalReal(3) : rows.optionalReal(4);
      const bool drawUsable = draw && *draw > 0 && interval > 0;

      if (onBattery && drawUsable) {
        usualSeconds += interval;
        usualJoules += interval * *draw;
      }
      if (!inRecentRun) {
        continue;
      }
      if (!onBattery) {
        inRecentRun = false;
        continue;
      }
      if (percent) {
        if (newerPercent && *percent + chargeRiseTolerance < *newerPercent) {
          inRecentRun = false;
          continue;
        }
        newerPercent = percent;
      }
      if (recentSeconds < BatteryForecast::recentWindowSeconds && drawUsable) {
        const double seconds = std::min(BatteryForecast::recentWindowSeconds - recentSeconds, interval);
        recentSeconds += seconds;
        recentJoules += seconds * *draw;
      }
    }

    BatteryDrawHistory history;
    history.recentSeconds = recentSeconds;
    history.usualSeconds = usualSeconds;
    if (recentSeconds > 0) {
      history.recentWatts = recentJoules / recentSeconds;
    }
    if (usualSeconds > 0) {
      history.usualWatts = usualJoules / usualSeconds;
    }
    return history;
  });
}

BatteryUsage StoreReader::batteryUsage(int64_t since, int64_t until) {
  ReaderArguments::checkPeriod(since, until);
  return readTransaction([since, until](Connection& connection) {
    BatteryUsageTotals totals;
    // Samples first: the usage passes keep only rows of samples on battery.
    StoredRowReaders::forEachSampleRow(connection, since, until,
                                       [&totals](const SampleRow& row) { totals.addSample(row); });
    // Only the stretches on battery are read, in ts order as one pass would.
    for (const auto& [after, through] : totals.onBatteryPeriods) {
      StoredRowReaders::forEachGroupEnergyRow(connection, after, through,
                                             [&totals](const GroupUsageRow& row) { totals.addGroupUsage(row); });
    }
    for (const auto& [after, through] : totals.onBatteryPeriods) {
      StoredRowReaders::forEachProcessEnergyRow(
          connection, after, through, [&totals](const ProcessUsageRow& row) { totals.addProcessUsage(row); });
    }
    return totals.usage(since, until, StoredRowReaders::loadProcessGroups(connection),
                        StoredRowReaders::loadProcessNames(connection));
  });
}
