#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/recording/IntervalRecord.h"
#include "core/storage/RollupSpan.h"

// Collector databases for usage reports and timelines, written by the store
// writer from interval records, with tier rows rolled up from its minute rows.
namespace usage_fixtures {

ProcessGroup app(const std::string& name, std::optional<std::string> bundleID = std::nullopt,
                 GroupOwner owner = GroupOwner::user);

// A 60-second sample at ts: 20 % CPU, 8 GiB used, pressure 1, no battery.
IntervalRecord minute(int64_t ts);
// The same on battery (or charging) at `percent`, draining `watts`.
IntervalRecord onBattery(int64_t ts, double percent, double watts = 10);

ProcessRecord process(int32_t pid, const std::string& name, std::optional<ProcessGroup> group, double cpuSeconds,
                      double energyJoules, uint64_t footprintBytes = 0, uint64_t diskWrittenBytes = 0);
GroupRecord appTotal(const ProcessGroup& group, double cpuSeconds, double energyJoules,
                     std::optional<uint64_t> footprintBytes = std::nullopt);

// Gives the record app totals (no quiet apps) with these apps.
void withAppTotals(IntervalRecord& record, std::vector<GroupRecord> groups);
// Gives the record power data with the display on or off and these blockers.
void withPower(IntervalRecord& record, double asleepSeconds, bool displayOn,
               std::vector<SleepBlocker> blockers = {});

// Writes the records with the store writer (creating the database).
void write(const std::string& path, const std::vector<IntervalRecord>& records);

// Moves the minute rows of (start, end] into one tier row of (start, end],
// with their diagnostic reports, as maintenance would; the battery reading
// before start seeds the drop.
void rollUp(const std::string& path, RollupTier tier, int64_t start, int64_t end);

// Runs SQL on the database (to make rows the writer never makes).
void execute(const std::string& path, const std::string& sql);

// Expects the JSON text (one-space indents, keys in written order) to equal
// the golden file tests/fixtures/reader/<name>. With QUILLMERE_WRITE_GOLDEN
// set in the environment the file is written instead, for review.
void expectGolden(const nlohmann::ordered_json& json, const std::string& name);

}  // namespace usage_fixtures
