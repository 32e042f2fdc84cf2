#include "core/findings/EpisodeLookBack.h"

#include <functional>
#include <string>
#include <vector>

#include "core/findings/MemoryRules.h"
#include "core/findings/SleepRules.h"
#include "core/storage/Statement.h"
#include "core/storage/StoredRowReaders.h"

namespace EpisodeLookBack {

namespace {

// Schema versions from which the minute rows carry sleep blockers and power
// data, and from which the hourly tier exists.
constexpr int64_t blockersVersion = 4;
constexpr int64_t hourlyVersion = 6;

// Whether a row of the statement met the run's condition; its columns 0 and
// 1 are the timestamp and the interval.
using Condition = std::function<bool(const Statement&)>;

RunWalk::Rows rowsOf(Statement& statement, const Condition& met) {
  return [&statement, met]() -> std::optional<RunWalk::Step> {
    if (!statement.step()) {
      return std::nullopt;
    }
    return RunWalk::Step{statement.int64(0), statement.real(1), met(statement)};
  };
}

// A list of group ids for an IN clause, such as "(3, 17)".
std::string idList(const std::vector<int64_t>& ids) {
  std::string text = "(";
  for (size_t k = 0; k < ids.size(); ++k) {
    text += (k == 0 ? "" : ", ") + std::to_string(ids[k]);
  }
  return text + ")";
}

// One run's walk: over the minute rows `minuteSQL` (timestamp, interval, its
// condition's columns; ?1 the first sample's timestamp), then, where those
// reach back to the oldest one, over the hours of `hourSQL` (period start
// and end, 1 where the condition held in the hour; ?1 the run's origin).
std::optional<RunBefore> walkBack(Connection& connection, const FindingsData::Sample& first, int64_t version,
                                  const std::string& minuteSQL, const Condition& met, const std::string& hourSQL,
                                  double tolerance, const FindingsConfiguration& configuration) {
  const RunWalk::Step start{first.timestamp, first.intervalSeconds, true};
  Statement minutes = connection.prepare(minuteSQL);
  minutes.bindInt64(first.timestamp, 1);
  const RunWalk::Result result = RunWalk::walk(start, rowsOf(minutes, met), tolerance, configuration.maxGapSeconds);
  if (!result.run || !result.reachedOldest || version < hourlyVersion) {
    return result.run;
  }
  Statement hours = connection.prepare(hourSQL);
  hours.bindInt64(result.run->origin, 1);
  // An hour's row as a step ending at its end; any hour without the
  // condition ends the run.
  const RunWalk::Rows hourRows = [&hours]() -> std::optional<RunWalk::Step> {
    if (!hours.step()) {
      return std::nullopt;
    }
    const int64_t periodStart = hours.int64(0);
    const int64_t periodEnd = hours.int64(1);
    return RunWalk::Step{periodEnd, static_cast<double>(periodEnd - periodStart), hours.int64(2) != 0};
  };
  const RunWalk::Step oldest{result.run->origin, 0, true};
  const RunWalk::Result earlier = RunWalk::walk(oldest, hourRows, -1, configuration.maxGapSeconds);
  if (!earlier.run) {
    return result.run;
  }
  return RunBefore{earlier.run->origin, result.run->lastMet};
}

// Whether a sample of the data meets `condition` with the samples before it
// all within `tolerance` of the data's first one: only then can a run from
// before the data reach it.
bool mayContinue(const FindingsData& data, const std::function<bool(const FindingsData::Sample&)>& condition,
                 double tolerance) {
  const auto& samples = data.samples;
  for (size_t k = 0; k < samples.size(); ++k) {
    if (k > 0 && !(static_cast<double>(samples[k - 1].timestamp - samples.front().timestamp) < tolerance)) {
      return false;
    }
    if (condition(samples[k])) {
      return true;
    }
  }
  return false;
}

// The sample's readings that the sample conditions look at.
std::string sampleColumns(int64_t version) {
  return "SELECT ts, interval_s, mem_pressure_level, " +
         StoredRowReaders::columnsFrom(version, blockersVersion, "asleep_s, display_on, user_idle_s",
                                       "NULL, NULL, NULL") +
         " FROM sample WHERE ts < ?1 ORDER BY ts DESC";
}

FindingsData::Sample sampleOf(const Statement& row) {
  FindingsData::Sample sample;
  sample.timestamp = row.int64(0);
  sample.intervalSeconds = row.real(1);
  sample.memoryPressureLevel = row.int64(2);
  sample.asleepSeconds = row.optionalReal(3);
  if (!row.isNull(4)) {
    sample.displayOn = row.int64(4) != 0;
  }
  sample.userIdleSeconds = row.optionalReal(5);
  return sample;
}

std::string hourlySQL(const std::string& heldInHour) {
  return "SELECT h.period_start, h.period_end, " + heldInHour +
         " FROM sample_hourly AS h WHERE h.period_start < ?1 ORDER BY h.period_start DESC";
}

}  // namespace

EpisodeOrigins read(Connection& connection, const FindingsData& data, const FindingsConfiguration& configuration) {
  EpisodeOrigins origins;
  if (data.samples.empty()) {
    return origins;
  }
  const int64_t version = StoredRowReaders::storedSchemaVersion(connection).value_or(0);
  const FindingsData::Sample& first = data.samples.front();
  const double tolerance = configuration.dipToleranceSeconds;

  const auto unattended = [&configuration](const FindingsData::Sample& sample) {
    return SleepRules::isUnattended(sample, configuration);
  };
  if (version >= blockersVersion && mayContinue(data, unattended, tolerance)) {
    origins.unattended = walkBack(
        connection, first, version, sampleColumns(version),
        [&unattended](const Statement& row) { return unattended(sampleOf(row)); },
        hourlySQL("h.display_off_s + h.display_on_unattended_s > 0"), tolerance, configuration);
  }
  if (mayContinue(data, MemoryRules::isUnderPressure, tolerance)) {
    origins.pressure = walkBack(
        connection, first, version, sampleColumns(version),
        [](const Statement& row) { return MemoryRules::isUnderPressure(sampleOf(row)); },
        hourlySQL("h.mem_pressure_elevated_s > 0"), tolerance, configuration);
  }

  // The apps holding a system assertion in the first sample, each over the
  // ids of its groups (equal groups share one app).
  if (version < blockersVersion || !first.asleepSeconds) {
    return origins;
  }
  std::vector<size_t> holders;
  for (size_t b = data.blockerStart[0]; b < data.blockerStart[1]; ++b) {
    const FindingsData::Blocker& blocker = data.blockers[b];
    if (blocker.kind == SleepBlockerKind::system && blocker.heldSeconds > 0) {
      holders.push_back(blocker.app);
    }
  }
  if (holders.empty()) {
    return origins;
  }
  const auto groups = StoredRowReaders::loadProcessGroups(connection);
  for (size_t app : holders) {
    std::vector<int64_t> ids;
    for (const auto& [id, group] : groups) {
      if (group == data.apps[app]) {
        ids.push_back(id);
      }
    }
    if (ids.empty() || origins.sleepHeld.contains(app)) {
      continue;
    }
    const std::string heldBy = " AND b.kind = 'system' AND b.held_s > 0 AND b.group_id IN " + idList(ids) + ")";
    const std::string minuteSQL =
        "SELECT s.ts, s.interval_s, s.asleep_s IS NOT NULL AND EXISTS (SELECT 1 FROM sleep_blocker AS b WHERE b.ts = "
        "s.ts" +
        heldBy + " FROM sample AS s WHERE s.ts < ?1 ORDER BY s.ts DESC";
    const std::string heldInHour =
        "EXISTS (SELECT 1 FROM sleep_blocker_hourly AS b WHERE b.period_start = h.period_start" + heldBy;
    if (const std::optional<RunBefore> run =
            walkBack(connection, first, version, minuteSQL, [](const Statement& row) { return row.int64(2) != 0; },
                     hourlySQL(heldInHour), -1, configuration)) {
      origins.sleepHeld.emplace(app, *run);
    }
  }
  return origins;
}

}  // namespace EpisodeLookBack
