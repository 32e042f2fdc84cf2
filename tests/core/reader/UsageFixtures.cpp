/*
 * Builds collector databases and checks JSON output for the reader tests. The small builders
 * assemble interval records: a fixed one-minute system sample, an optional battery, processes, app
 * totals and power data. write stores the records through the store writer. rollUp then folds a
 * span of those minute rows into one tier row inside a single transaction. execute runs any SQL on
 * a writable connection, and expectGolden compares dumped JSON with a fixture file, or rewrites
 * that file when the environment variable is set.
 */
#include "tests/core/reader/UsageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/reader/MinuteRows.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreWriter.h"
#include "core/storage/StoredRowReaders.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/TempDir.h"

namespace usage_fixtures {

ProcessGroup app(const std::string& name, std::optional<std::string> bundleID, GroupOwner owner) {
  return ProcessGroup(name, std::move(bundleID), owner, std::nullopt);
}

IntervalRecord minute(int64_t ts) {
  IntervalRecord record;
  record.timestamp = ts;
  record.intervalSeconds = 60;
  record.system.cpuPercent = 20;
  record.system.memory.usedBytes = 8589934592;
  record.system.memory.pressureLevel = 1;
  return record;
}

IntervalRecord onBattery(int64_t ts, double percent, double watts) {
  IntervalRecord record = minute(ts);
  // The two flags follow the sign of watts: 10 sets the first and clears the second, -20 does the
  // reverse, and 0 sets neither.
  record.system.battery = BatteryState{percent, watts > 0, watts < 0, watts};
  return record;
}

ProcessRecord process(int32_t pid, const std::string& name, std::optional<ProcessGroup> group, double cpuSeconds,
                      double energyJoules, uint64_t footprintBytes, uint64_t diskWrittenBytes) {
  ProcessRecord record;
  record.pid = pid;
  record.name = name;
  record.group = std::move(group);
  record.cpuSeconds = cpuSeconds;
  record.energyJoules = energyJoules;
  record.footprintBytes = footprintBytes;
  record.diskWrittenBytes = diskWrittenBytes;
  return record;
}

GroupRecord appTotal(const ProcessGroup& group, double cpuSeconds, double energyJoules,
                     std::optional<uint64_t> footprintBytes) {
  GroupRecord record;
  record.group = group;
  record.cpuSeconds = cpuSeconds;
  record.energyJoules = energyJoules;
  record.footprintBytes = footprintBytes;
  return record;
}

void withAppTotals(IntervalRecord& record, std::vector<GroupRecord> groups) {
  GroupTotals totals;
  totals.groups = std::move(groups);
  record.groupTotals = std::move(totals);
}

void withPower(IntervalRecord& record, double asleepSeconds, bool displayOn, std::vector<SleepBlocker> blockers) {
  PowerUsage power;
  power.asleepSeconds = asleepSeconds;
  // Only the on/off flag varies; the display's second field is always zero here.
  power.display = DisplayState{displayOn, 0};
  power.userIdleSeconds = 10;
  power.sleepBlockers = std::move(blockers);
  record.power = std::move(power);
}

void write(const std::string& path, const std::vector<IntervalRecord>& records) {
  StoreWriter writer(path);
  writer.append(records);
}

void rollUp(const std::string& path, RollupTier tier, int64_t start, int64_t end) {
  auto connection = reader_fixtures::openWritable(path);
  connection->execute("PRAGMA foreign_keys = ON");
  // BEGIN IMMEDIATE takes the write lock before the first read, so the seed reading, the tier
  // rows, the report copy and the delete all commit together.
  connection->execute("BEGIN IMMEDIATE");
  std::optional<double> before;
  {
    // The span is (start, end], so the newest reading at or before start lies just outside it and
    // seeds the battery drop into the first minute; with no such reading, before stays empty.
    Statement previous = connection->prepare(
        "SELECT battery_pct FROM sample WHERE ts <= ?1 AND battery_pct IS NOT NULL ORDER BY ts DESC LIMIT 1");
    previous.bindInt64(start, 1);
    if (previous.step()) {
      before = previous.real(0);
    }
  }
  MinuteTotals minutes(false, before, StoredRowReaders::loadNonUserGroupIDs(*connection));
  MinuteRows::add(minutes, *connection, start, end);
  const RollupSpan span{start, end, minutes.spanTotals()};
  writeRollupRows(*connection, tier, span,
                  tier == RollupTier::daily ? std::optional<std::string>("2024-01-01") : std::nullopt);
  const std::string suffix(tableSuffix(tier));
  // Reports with ts in (start, end] are grouped per key under period_start = start: samples counts
  // distinct timestamps, reports is summed, and first/last take the min and max.
  Statement reports = connection->prepare(
      "INSERT INTO diagnostic_report_" + suffix +
      " (period_start, name_id, kind, origin, simulator_device, coalition, samples, reports, first_report_at, "
      "last_report_at) SELECT ?1, name_id, kind, origin, simulator_device, coalition, count(DISTINCT ts), "
      "sum(reports), min(first_report_at), max(last_report_at) FROM diagnostic_report WHERE ts > ?1 AND ts <= ?2 "
      "GROUP BY name_id, kind, origin, simulator_device, coalition");
  reports.bindInt64(start, 1);
  reports.bindInt64(end, 2);
  reports.step();
  // The minute rows are deleted only after both the totals and the report copy have read them.
  Statement remove = connection->prepare("DELETE FROM sample WHERE ts > ?1 AND ts <= ?2");
  remove.bindInt64(start, 1);
  remove.bindInt64(end, 2);
  remove.step();
  connection->execute("COMMIT");
}

void execute(const std::string& path, const std::string& sql) { reader_fixtures::openWritable(path)->execute(sql); }

void expectGolden(const nlohmann::ordered_json& json, const std::string& name) {
  const std::string path = testing_support::fixturePath("reader/" + name).string();
  // One-space indents plus a trailing newline must match the golden file byte for byte.
  const std::string actual = json.dump(1) + "\n";
  if (std::getenv("QUILLMERE_WRITE_GOLDEN") != nullptr) {
    // When writing, no comparison is made, so the test passes whatever the output is.
    std::ofstream(path) << actual;
    return;
  }
  // A missing file reads as empty text, so the check fails and names the path.
  std::ifstream file(path);
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "golden file " << path;
}

}  // namespace usage_fixtures
