#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/RuleContext.h"

// Memory: an app's memory growing hour after hour, and the machine short of
// memory (kernel pressure or growing swap). Rules are pure functions of the
// context: they never throw and keep no state.
namespace MemoryRules {

// One app's memory in one clock hour.
struct HourPeak {
  // (timestamp − 1) / 3600: a sample ending exactly on the hour belongs to
  // the hour before.
  int64_t hour = 0;
  // The largest footprint seen in the hour, in bytes.
  double peak = 0;
  // The first and the last sample that contributed.
  size_t first = 0;
  size_t last = 0;
  // Recorded seconds of the contributing samples, at most 3600.
  double coveredSeconds = 0;
  // The kernel's footprint of the whole app, else the sum of its recorded
  // processes.
  bool fromKernel = false;
  // The pids of the sample that set the peak, ascending and distinct; empty
  // for a kernel figure.
  std::vector<int32_t> processes;

  friend bool operator==(const HourPeak&, const HourPeak&) = default;
};

// A machine-wide candidate: samples lower…upper (both included).
struct SystemEpisode {
  size_t lower = 0;
  size_t upper = 0;
  bool byPressure = false;
  bool bySwap = false;

  friend bool operator==(const SystemEpisode&, const SystemEpisode&) = default;
};

// One finding per app and run of consecutive hours in which the app's hourly
// peak footprint kept growing; app by app in ascending index, in time order
// within an app.
std::vector<Finding> growthFindings(const RuleContext& context);

// One finding per machine-wide episode of memory pressure or swap growth, in
// time order.
std::vector<Finding> pressureFindings(const RuleContext& context);

// The steps, open for tests.

// Each app's hour peaks in hour order, keeping only hours recorded for at
// least `memoryGrowthMinHourSeconds`. An hour with both kinds of figures is
// a kernel hour unless its processes figures covered strictly more seconds.
std::map<size_t, std::vector<HourPeak>> hourPeaks(const RuleContext& context);

// For each neighbouring pair of the run: |A ∩ B| / |A ∪ B| of their pids, or
// 1 when either is a kernel peak or has no pids.
std::vector<double> processOverlaps(const std::vector<HourPeak>& run);

// The finding of a growing run of one app (`hours` between its first and last peak).
Finding growthFinding(const RuleContext& context, size_t app, const std::vector<HourPeak>& peaks, int64_t hours);

// Whether a sample was under memory pressure: level 2 (warning) or above.
bool isUnderPressure(const FindingsData::Sample& sample);

// Samples under pressure (level ≥ 2) with dips of at most
// `dipToleranceSeconds`, within one segment, holding at least
// `pressureMinSeconds` under pressure.
std::vector<SystemEpisode> pressureEpisodes(const RuleContext& context);

// Swap that grew by at least `swapGrowthBytes` in steps of more than 64 MiB,
// each within `swapQuietSeconds` of the last, within one segment.
std::vector<SystemEpisode> swapEpisodes(const RuleContext& context);

// Pressure and swap episodes ordered by start and merged where they overlap
// or touch within one segment.
std::vector<SystemEpisode> joinedEpisodes(const RuleContext& context);

// Up to three apps whose footprint grew by at least 64 MiB in samples lo…hi
// over the 30 minutes before, largest growth first.
std::vector<FindingApp> growingApps(const RuleContext& context, size_t lo, size_t hi);

Finding pressureFinding(const RuleContext& context, size_t lo, size_t hi, bool byPressure, bool bySwap);

}  // namespace MemoryRules
