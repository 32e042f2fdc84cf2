/*
 * Writes one rolled-up span into the hourly or daily tables: a sample row and its app, process and
 * sleep-blocker child rows, all under the same period_start. It also reads spans back, each with
 * its own child maps, or with every row merged into one SpanTotals. Writing stores averages such
 * as cpu_pct and discharge_w, and reading multiplies them back by their seconds to rebuild the
 * sums. Reading adapts to the stored schema version: before tiers it returns nothing, and columns
 * a version lacks read as zeros.
 */
#include "core/storage/RollupSpan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/Numeric.h"
#include "core/storage/StoreError.h"
#include "core/storage/StoredRowReaders.h"

namespace {

// The sample-tier columns every schema version with tiers has.
constexpr const char* sampleColumns =
    "samples, first_sample_ts, last_sample_ts, interval_s, cpu_pct, on_battery_s, discharge_w,\n"
    "battery_pct_first, battery_pct_last, battery_pct_dropped_on_battery, mem_used_bytes_max,\n"
    "swap_used_bytes_max, mem_pressure_level_max, mem_pressure_elevated_s, thermal_state_max,\n"
    "total_cpu_s, total_energy_j, total_gpu_s, total_gpu_energy_j, listed_cpu_s, listed_energy_j,\n"
    "quiet_cpu_s, quiet_energy_j, quiet_apps_cpu_s, quiet_apps_energy_j, samples_with_app_totals,\n"
    "samples_with_power, interval_with_power_s, asleep_s, samples_with_display, display_off_s,\n"
    "display_on_unattended_s, samples_reports_checked";

// The system columns added in schema version 8, and what older versions read instead.
constexpr const char* systemColumns =
    "samples_with_system_groups, quiet_system_cpu_s, quiet_system_energy_j, system_energy_j, system_power_s,\n"
    "system_energy_on_battery_j, system_power_on_battery_s, gpu_utilization_pct_s, gpu_utilization_s";
// Holds one literal for each systemColumns column, nine in all, so the column offsets read by
// spanTotalsFromTierRow are the same for every version.
constexpr const char* systemColumnsBeforeVersion8 = "0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0";

constexpr int64_t firstVersionWithTiers = 6;
constexpr int64_t firstVersionWithAppFootprintSamples = 7;
constexpr int64_t firstVersionWithSystemColumns = 8;

void bindOptional(Statement& statement, const std::optional<double>& value, int index) {
  if (value) {
    statement.bindDouble(*value, index);
  } else {
    statement.bindNull(index);
  }
}

// Writers bind a missing group as 0, so a stored 0 reads back as no group.
std::optional<int64_t> groupFromStored(int64_t stored) {
  return stored == 0 ? std::nullopt : std::optional<int64_t>(stored);
}

// Numbers ?3 through ?44, which is 42 parameters: the 33 sample columns and then the 9 system
// columns. A daily row's local_date takes ?45, so the numbers 3 to 44 bind the same way in both
// tiers.
std::string insertSampleSQL(RollupTier tier) {
  const bool daily = tier == RollupTier::daily;
  std::string parameters;
  for (int index = 3; index <= 44; ++index) {
    parameters += (index == 3 ? "?" : ", ?") + std::to_string(index);
  }
  return "INSERT INTO sample_" + std::string(tableSuffix(tier)) + " (period_start, period_end, " +
         (daily ? "local_date, " : "") + sampleColumns + ", " + systemColumns + ")\nVALUES (?1, ?2, " +
         (daily ? "?45, " : "") + parameters + ")";
}

void writeSampleRow(Connection& connection, RollupTier tier, const RollupSpan& span,
                    const std::optional<std::string>& localDate) {
  const SampleAccumulator& a = span.totals.system;
  const SpanTotals& s = span.totals;
  Statement statement = connection.prepare(insertSampleSQL(tier));
  statement.bindInt64(span.start, 1);
  statement.bindInt64(span.end, 2);
  if (tier == RollupTier::daily) {
    statement.bindText(localDate.value_or(""), 45);
  }
  statement.bindInt64(a.count, 3);
  // writeRollupRows refuses a span without both timestamps before it calls this, which these
  // dereferences rely on.
  statement.bindInt64(*a.firstTimestamp, 4);
  statement.bindInt64(*a.lastTimestamp, 5);
  statement.bindDouble(a.recordedSeconds, 6);
  // Stores the average percent rather than the sum. For example, 3000 percent-seconds over 60
  // recorded seconds gives 50. With no recorded seconds it stores 0.
  statement.bindDouble(a.recordedSeconds > 0 ? a.cpuPercentSeconds / a.recordedSeconds : 0.0, 7);
  statement.bindDouble(a.onBatterySeconds, 8);
  // Stores the average discharge in watts over the time on battery, and none when the span never
  // ran on battery.
  bindOptional(statement,
               a.onBatterySeconds > 0 ? std::optional<double>(a.dischargeWattSeconds / a.onBatterySeconds)
                                      : std::nullopt,
               9);
  // A span without its own battery reading stores none, also when it was
  // seeded with the reading from before it.
  const bool hasBattery = a.firstBatteryPercent.has_value();
  bindOptional(statement, a.firstBatteryPercent, 10);
  bindOptional(statement, hasBattery ? a.lastBatteryPercent : std::nullopt, 11);
  bindOptional(statement, hasBattery ? std::optional<double>(a.batteryPercentDropped) : std::nullopt, 12);
  statement.bindInt64(Numeric::storedCount(a.maxMemUsedBytes.value_or(0)), 13);
  statement.bindInt64(Numeric::storedCount(a.maxSwapUsedBytes.value_or(0)), 14);
  statement.bindInt64(a.maxMemoryPressureLevel.value_or(0), 15);
  statement.bindDouble(a.memoryPressureElevatedSeconds, 16);
  statement.bindInt64(a.maxThermalState.value_or(0), 17);
  statement.bindDouble(s.cpuSeconds, 18);
  statement.bindDouble(s.energyJoules, 19);
  bindOptional(statement, s.gpuSeconds, 20);
  bindOptional(statement, s.gpuEnergyJoules, 21);
  statement.bindDouble(s.listedCpuSeconds, 22);
  statement.bindDouble(s.listedEnergyJoules, 23);
  statement.bindDouble(a.quietCpuSeconds, 24);
  statement.bindDouble(a.quietEnergyJoules, 25);
  statement.bindDouble(a.quietAppsCpuSeconds, 26);
  statement.bindDouble(a.quietAppsEnergyJoules, 27);
  statement.bindInt64(a.samplesWithAppTotals, 28);
  statement.bindInt64(a.samplesWithPower, 29);
  statement.bindDouble(a.awakeSecondsWithPower, 30);
  statement.bindDouble(a.asleepSeconds, 31);
  statement.bindInt64(a.samplesWithDisplay, 32);
  statement.bindDouble(a.awakeDisplayOffSeconds, 33);
  statement.bindDouble(a.awakeDisplayOnUnattendedSeconds, 34);
  statement.bindInt64(a.samplesReportsChecked, 35);
  statement.bindInt64(a.samplesWithSystemGroups, 36);
  statement.bindDouble(a.quietSystemCpuSeconds, 37);
  statement.bindDouble(a.quietSystemEnergyJoules, 38);
  statement.bindDouble(a.systemEnergyJoules, 39);
  statement.bindDouble(a.systemPowerSeconds, 40);
  statement.bindDouble(a.systemEnergyOnBatteryJoules, 41);
  statement.bindDouble(a.systemPowerOnBatterySeconds, 42);
  statement.bindDouble(a.gpuUtilizationPercentSeconds, 43);
  statement.bindDouble(a.gpuUtilizationSeconds, 44);
  statement.step();
}

void writeAppRows(Connection& connection, const std::string& suffix, const RollupSpan& span) {
  // Group order, the absent group counted as 0 and put before a real 0.
  std::vector<std::pair<std::optional<int64_t>, const AppTotal*>> apps;
  apps.reserve(span.totals.apps.size());
  for (const auto& [group, app] : span.totals.apps) {
    apps.emplace_back(group, &app);
  }
  std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
    const int64_t left = a.first.value_or(0);
    const int64_t right = b.first.value_or(0);
    return left != right ? left < right : (!a.first && b.first);
  });

  Statement statement = connection.prepare(
      "INSERT INTO app_" + suffix +
      " (\n    period_start, group_id, samples, samples_with_app_totals, cpu_s, energy_j, gpu_s, gpu_energy_j,\n"
      "    disk_written_bytes, tasks_started, unlisted_cpu_s, footprint_bytes_max, samples_with_app_footprint\n"
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  // One prepared insert serves every row: each row is bound, stepped and reset. A missing group
  // and a real group 0 both bind as 0.
  for (const auto& [group, app] : apps) {
    statement.bindInt64(span.start, 1);
    statement.bindInt64(group.value_or(0), 2);
    statement.bindInt64(app->sampleCount, 3);
    statement.bindInt64(app->samplesWithTotals, 4);
    statement.bindDouble(app->cpuSeconds, 5);
    statement.bindDouble(app->energyJoules, 6);
    bindOptional(statement, app->gpuSeconds, 7);
    bindOptional(statement, app->gpuEnergyJoules, 8);
    statement.bindInt64(saturatingInt64(app->diskWrittenBytes), 9);
    // With no sample carrying app totals there is no task count to store, so the column is NULL
    // rather than 0.
    if (app->samplesWithTotals < 1) {
      statement.bindNull(10);
    } else {
      statement.bindInt64(saturatingInt64(app->tasksStarted), 10);
    }
    statement.bindDouble(app->unlistedCpuSeconds, 11);
    statement.bindInt64(saturatingInt64(app->maxFootprintBytes), 12);
    statement.bindInt64(app->samplesWithAppFootprint, 13);
    statement.step();
    statement.reset();
  }
}

void writeProcessRows(Connection& connection, const std::string& suffix, const RollupSpan& span) {
  Statement statement = connection.prepare(
      "INSERT INTO process_" + suffix +
      " (\n    period_start, name_id, group_id, samples, cpu_s, energy_j, disk_written_bytes, footprint_bytes_max\n"
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Rows are written in the iteration order of the names map, and a missing group binds as 0, as
  // for apps.
  for (const auto& [key, usage] : span.totals.names) {
    statement.bindInt64(span.start, 1);
    statement.bindInt64(key.nameID, 2);
    statement.bindInt64(key.groupID.value_or(0), 3);
    statement.bindInt64(usage.sampleCount, 4);
    statement.bindDouble(usage.cpuSeconds, 5);
    statement.bindDouble(usage.energyJoules, 6);
    statement.bindInt64(saturatingInt64(usage.diskWrittenBytes), 7);
    statement.bindInt64(saturatingInt64(usage.maxFootprintBytes), 8);
    statement.step();
    statement.reset();
  }
}

void writeBlockerRows(Connection& connection, const std::string& suffix, const RollupSpan& span) {
  Statement statement = connection.prepare(
      "INSERT INTO sleep_blocker_" + suffix +
      " (\n    period_start, group_id, kind, samples, held_s, held_display_off_s, assertions_max, oldest_age_s_max,\n"
      "    last_seen_ts\n) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (const auto& [key, blocker] : span.totals.blockers) {
    statement.bindInt64(span.start, 1);
    statement.bindInt64(key.groupID, 2);
    statement.bindText(key.kind, 3);
    statement.bindInt64(blocker.sampleCount, 4);
    statement.bindDouble(blocker.heldSeconds, 5);
    statement.bindDouble(blocker.heldDisplayOffSeconds, 6);
    statement.bindInt64(blocker.maxAssertions, 7);
    statement.bindDouble(blocker.longestHeldSeconds, 8);
    statement.bindInt64(blocker.lastSeenAt, 9);
    statement.step();
    statement.reset();
  }
}

}  // namespace

std::string_view tableSuffix(RollupTier tier) { return tier == RollupTier::daily ? "daily" : "hourly"; }

// Zero, negative values, NaN and infinities all give 0, because NaN fails the value > 0 test. Only
// positive finite values are rounded by Numeric::roundToInt64.
int64_t saturatingInt64(double value) {
  if (!(value > 0) || !std::isfinite(value)) {
    return 0;
  }
  return Numeric::roundToInt64(value);
}

void writeRollupRows(Connection& connection, RollupTier tier, const RollupSpan& span,
                     const std::optional<std::string>& localDate) {
  const SampleAccumulator& system = span.totals.system;
  // A span with no samples would have no timestamps to store, so it is refused before any row is
  // written.
  if (system.count < 1 || !system.firstTimestamp || !system.lastTimestamp) {
    throw StoreError::invalidArgument("a rollup row needs at least one sample");
  }
  const std::string suffix(tableSuffix(tier));
  // The sample row goes first, and each child row carries the same span.start as its period_start.
  writeSampleRow(connection, tier, span, localDate);
  writeAppRows(connection, suffix, span);
  writeProcessRows(connection, suffix, span);
  writeBlockerRows(connection, suffix, span);
}

// Reads 42 columns from firstColumn on, in the order of sampleColumns and then systemColumns, as
// loadSpans selects them after period_start and period_end.
SpanTotals spanTotalsFromTierRow(const Statement& row, int firstColumn) {
  const auto column = [firstColumn](int offset) { return firstColumn + offset; };
  const auto storedUnsigned = [&](int offset) {
    // A negative stored value clamps to 0 before the cast, so it cannot wrap to a huge unsigned
    // count.
    return static_cast<uint64_t>(std::max<int64_t>(row.int64(column(offset)), 0));
  };
  SpanTotals totals;
  SampleAccumulator& a = totals.system;
  a.count = row.int64(column(0));
  a.firstTimestamp = row.optionalInt64(column(1));
  a.lastTimestamp = row.optionalInt64(column(2));
  a.recordedSeconds = row.real(column(3));
  // Rebuilds the sum from the stored average, undoing writeSampleRow. For example, cpu_pct 50 over
  // interval_s 60 gives 3000 percent-seconds.
  a.cpuPercentSeconds = row.real(column(4)) * a.recordedSeconds;
  a.onBatterySeconds = row.real(column(5));
  // The average discharge times the seconds on battery gives back the watt-seconds.
  a.dischargeWattSeconds = row.real(column(6)) * a.onBatterySeconds;
  a.firstBatteryPercent = row.optionalReal(column(7));
  a.lastBatteryPercent = row.optionalReal(column(8));
  a.batteryPercentDropped = row.real(column(9));
  a.maxMemUsedBytes = storedUnsigned(10);
  a.maxSwapUsedBytes = storedUnsigned(11);
  a.maxMemoryPressureLevel = row.int64(column(12));
  a.memoryPressureElevatedSeconds = row.real(column(13));
  a.maxThermalState = row.int64(column(14));
  totals.cpuSeconds = row.real(column(15));
  totals.energyJoules = row.real(column(16));
  totals.gpuSeconds = row.optionalReal(column(17));
  totals.gpuEnergyJoules = row.optionalReal(column(18));
  totals.listedCpuSeconds = row.real(column(19));
  totals.listedEnergyJoules = row.real(column(20));
  a.quietCpuSeconds = row.real(column(21));
  a.quietEnergyJoules = row.real(column(22));
  a.quietAppsCpuSeconds = row.real(column(23));
  a.quietAppsEnergyJoules = row.real(column(24));
  a.samplesWithAppTotals = row.int64(column(25));
  a.samplesWithPower = row.int64(column(26));
  a.awakeSecondsWithPower = row.real(column(27));
  a.asleepSeconds = row.real(column(28));
  a.samplesWithDisplay = row.int64(column(29));
  a.awakeDisplayOffSeconds = row.real(column(30));
  a.awakeDisplayOnUnattendedSeconds = row.real(column(31));
  a.samplesReportsChecked = row.int64(column(32));
  a.samplesWithSystemGroups = row.int64(column(33));
  a.quietSystemCpuSeconds = row.real(column(34));
  a.quietSystemEnergyJoules = row.real(column(35));
  a.systemEnergyJoules = row.real(column(36));
  a.systemPowerSeconds = row.real(column(37));
  a.systemEnergyOnBatteryJoules = row.real(column(38));
  a.systemPowerOnBatterySeconds = row.real(column(39));
  a.gpuUtilizationPercentSeconds = row.real(column(40));
  a.gpuUtilizationSeconds = row.real(column(41));
  return totals;
}

namespace {

// Where the child rows of loaded spans go: each span's own maps, or one
// total that every row is merged into.
class ChildSink {
 public:
  ChildSink(std::vector<RollupSpan>& spans, SpanTotals* merged) : spans_(spans), merged_(merged) {}

  // In merged mode, operator[] makes an empty total for a group the first time it is seen and
  // merges into it. In per-span mode, the row's total replaces any earlier one for that group.
  void app(size_t span, std::optional<int64_t> group, const AppTotal& app) {
    if (merged_ != nullptr) {
      merged_->apps[group].merge(app);
    } else {
      spans_[span].totals.apps.insert_or_assign(group, app);
    }
  }
  void name(size_t span, const NameKey& key, const UsageTotal& usage) {
    if (merged_ != nullptr) {
      merged_->names[key].merge(usage);
    } else {
      spans_[span].totals.names.insert_or_assign(key, usage);
    }
  }
  // The key is moved only in per-span mode, and merged mode copies it into the map.
  void blocker(size_t span, BlockerKey key, const BlockerTotal& blocker) {
    if (merged_ != nullptr) {
      merged_->blockers[key].merge(blocker);
    } else {
      spans_[span].totals.blockers.insert_or_assign(std::move(key), blocker);
    }
  }

 private:
  std::vector<RollupSpan>& spans_;
  SpanTotals* merged_;
};

std::vector<RollupSpan> loadSpans(Connection& connection, RollupTier tier, int64_t since, int64_t until,
                                  SpanTotals* merged) {
  // A database without a stored version counts as version 0, which gives no spans.
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  if (version < firstVersionWithTiers) {
    return {};
  }
  const std::string suffix(tableSuffix(tier));
  std::vector<RollupSpan> spans;
  std::unordered_map<int64_t, size_t> positionByStart;
  {
    Statement statement = connection.prepare(
        std::string("SELECT period_start, period_end, ") + sampleColumns + ",\n       " +
        StoredRowReaders::columnsFrom(version, firstVersionWithSystemColumns, systemColumns,
                                      systemColumnsBeforeVersion8) +
        " FROM sample_" + suffix + "\nWHERE period_end > ?1 AND period_end <= ?2 ORDER BY period_start");
    statement.bindInt64(since, 1);
    statement.bindInt64(until, 2);
    while (statement.step()) {
      RollupSpan span;
      span.start = statement.int64(0);
      span.end = statement.int64(1);
      span.totals = spanTotalsFromTierRow(statement, 2);
      // The merged total gains each span's sample totals in period_start order, on top of whatever
      // it already held.
      if (merged != nullptr) {
        merged->merge(span.totals);
      }
      positionByStart[span.start] = spans.size();
      spans.push_back(std::move(span));
    }
  }
  // With no spans there is no range of starts to bound the child queries, so none of them runs.
  if (spans.empty()) {
    return spans;
  }

  // The child rows are keyed by period_start first, so bounding it by the
  // loaded spans' starts reads only their rows instead of the whole tier;
  // rows of a period that was not loaded are skipped below. In period
  // order, a key's rows are merged in the order of its spans.
  const std::string join = "WHERE r.period_start >= ?1 AND r.period_start <= ?2 ORDER BY r.period_start";
  // The spans were read ordered by period_start, so the front and back hold the smallest and
  // largest start.
  const int64_t firstStart = spans.front().start;
  const int64_t lastStart = spans.back().start;
  ChildSink sink(spans, merged);
  // Walks one child query, handing each row to the span it belongs to.
  const auto forEachChild = [&](const std::string& sql, const auto& body) {
    Statement statement = connection.prepare(sql);
    statement.bindInt64(firstStart, 1);
    statement.bindInt64(lastStart, 2);
    while (statement.step()) {
      // A child row inside the range whose start matches no loaded span is skipped, for example a
      // period whose end fell outside (since, until].
      const auto position = positionByStart.find(statement.int64(0));
      if (position != positionByStart.end()) {
        body(statement, position->second);
      }
    }
  };

  forEachChild(
      std::string("SELECT r.period_start, r.group_id, r.samples, r.samples_with_app_totals, r.cpu_s, r.energy_j, "
                  "r.gpu_s,\n       r.gpu_energy_j, r.disk_written_bytes, r.tasks_started, r.unlisted_cpu_s, "
                  "r.footprint_bytes_max,\n       ") +
          StoredRowReaders::columnsFrom(version, firstVersionWithAppFootprintSamples, "r.samples_with_app_footprint",
                                        "0") +
          "\nFROM app_" +
          suffix + " AS r " + join,
      [&](const Statement& row, size_t span) {
        AppTotal app;
        app.sampleCount = row.int64(2);
        app.samplesWithTotals = row.int64(3);
        app.cpuSeconds = row.real(4);
        app.energyJoules = row.real(5);
        app.gpuSeconds = row.optionalReal(6);
        app.gpuEnergyJoules = row.optionalReal(7);
        // AppTotal holds these counts as doubles, so the stored integers are converted back.
        app.diskWrittenBytes = static_cast<double>(row.int64(8));
        app.tasksStarted = static_cast<double>(row.int64(9));
        app.unlistedCpuSeconds = row.real(10);
        app.maxFootprintBytes = static_cast<double>(row.int64(11));
        app.samplesWithAppFootprint = row.int64(12);
        sink.app(span, groupFromStored(row.int64(1)), app);
      });
  forEachChild(
      "SELECT r.period_start, r.name_id, r.group_id, r.samples, r.cpu_s, r.energy_j, r.disk_written_bytes,\n"
      "       r.footprint_bytes_max\nFROM process_" +
          suffix + " AS r " + join,
      [&](const Statement& row, size_t span) {
        UsageTotal usage;
        usage.sampleCount = row.int64(3);
        usage.cpuSeconds = row.real(4);
        usage.energyJoules = row.real(5);
        usage.diskWrittenBytes = static_cast<double>(row.int64(6));
        usage.maxFootprintBytes = static_cast<double>(row.int64(7));
        sink.name(span, NameKey{row.int64(1), groupFromStored(row.int64(2))}, usage);
      });
  forEachChild(
      "SELECT r.period_start, r.group_id, r.kind, r.samples, r.held_s, r.held_display_off_s, r.assertions_max,\n"
      "       r.oldest_age_s_max, r.last_seen_ts\nFROM sleep_blocker_" +
          suffix + " AS r " + join,
      [&](const Statement& row, size_t span) {
        BlockerTotal blocker;
        blocker.sampleCount = row.int64(3);
        blocker.heldSeconds = row.real(4);
        blocker.heldDisplayOffSeconds = row.real(5);
        blocker.maxAssertions = row.int64(6);
        blocker.longestHeldSeconds = row.real(7);
        blocker.lastSeenAt = row.int64(8);
        // A blocker's group_id is used exactly as stored, without the 0-to-none mapping that apps
        // and processes get.
        sink.blocker(span, BlockerKey{row.int64(1), row.text(2)}, blocker);
      });
  return spans;
}

}  // namespace

// Each span keeps its own child maps.
std::vector<RollupSpan> loadRollupSpans(Connection& connection, RollupTier tier, int64_t since, int64_t until) {
  return loadSpans(connection, tier, since, until, nullptr);
}

// Every span's totals and child rows are also merged into merged. It is not cleared first, so
// repeated calls add up.
std::vector<RollupSpan> loadRollupSpans(Connection& connection, RollupTier tier, int64_t since, int64_t until,
                                        SpanTotals& merged) {
  return loadSpans(connection, tier, since, until, &merged);
}
