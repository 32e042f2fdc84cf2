#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/TimeZone.h"
#include "core/findings/EpisodeOrigins.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingsConfiguration.h"
#include "core/findings/FindingsData.h"

// Running sums of a series: sums[0] is 0 and sums[k + 1] is sums[k] plus
// value k, so the sum of values first…last is sums[last + 1] − sums[first].
struct Prefix {
  std::vector<double> sums{0.0};

  Prefix() = default;
  // The additions run left to right.
  explicit Prefix(const std::vector<double>& values);

  // The sum of values first…last (both included).
  double sum(size_t first, size_t last) const { return sums[last + 1] - sums[first]; }

  friend bool operator==(const Prefix&, const Prefix&) = default;
};

// One app's totals over a run of samples.
struct AppSum {
  double cpuSeconds = 0;
  double energyJoules = 0;
  double diskWrittenBytes = 0;
  // The next four count only samples with app totals (an absent task count
  // as 0).
  double tasksStarted = 0;
  double cpuWithTotals = 0;
  double energyWithTotals = 0;
  // CPU time of the app's processes that were not recorded one by one.
  double unlistedCpuSeconds = 0;
  // Samples in which the app has a row, and those of them with app totals.
  int64_t samples = 0;
  int64_t samplesWithTotals = 0;
  // Sample indexes; the summing functions leave them absent.
  std::optional<size_t> firstSample;
  std::optional<size_t> lastSample;

  friend bool operator==(const AppSum&, const AppSum&) = default;
};

// App index (into the data's apps) to its sums, ascending by index.
using AppSums = std::map<size_t, AppSum>;

// What every rule receives: the data, the thresholds, the time zone of local
// days, and per-sample recording segments, local day starts and running sums
// of recorded seconds. Built once per evaluation and never changed. It refers
// to the data it was built from, which must outlive it.
//
// Sample k stands for the interval from its timestamp minus its
// intervalSeconds (exclusive) to its timestamp (inclusive). A segment is a
// maximal run of samples recorded without a gap; a day a maximal run of
// samples with the same local day start. Index arguments are sample indexes
// of the data, and a run first…last includes both ends; an index outside the
// samples is a programming error.
struct RuleContext {
  const FindingsData& data;
  FindingsConfiguration configuration;
  TimeZone timeZone;
  // Per sample: its segment number (0 for sample 0, one more at each gap).
  std::vector<size_t> segment;
  // Per sample: the unix time at which its local day begins; a sample ending
  // exactly at local midnight belongs to the day before.
  std::vector<int64_t> dayStart;
  Prefix recordedPrefix;
  // Where the runs open at the data's first sample began, read before it.
  EpisodeOrigins origins;

  RuleContext(const FindingsData& data, FindingsConfiguration configuration, TimeZone timeZone,
              EpisodeOrigins origins = {});
  // The context keeps a reference: it is never built from a temporary.
  RuleContext(FindingsData&&, FindingsConfiguration, TimeZone, EpisodeOrigins = {}) = delete;

  // The span of samples first…last: from the start of the first sample's
  // interval to the last timestamp; ongoing when last is the newest sample.
  FindingPeriod period(size_t first, size_t last) const;
  // The same for a run within one local day, for the rules that judge day by
  // day: it starts no earlier than that day, so a finding of a day reads as
  // that day even where the day's first sample began just before midnight.
  FindingPeriod dayPeriod(size_t first, size_t last) const;
  // The anchor of a finding's id for a run (see EpisodeOrigins) whose first
  // sample that met its condition is `first`: where the run `before` began,
  // when that run goes on into `first` (no gap between, and every sample
  // before `first` within `tolerance` seconds of its last met one), else the
  // start of first's interval.
  int64_t runAnchor(const std::optional<RunBefore>& before, size_t first, double tolerance) const;

  // Battery energy drawn in the run: intervalSeconds × discharge over the
  // samples on battery with a discharge reading (negative or NaN counts 0).
  double batteryEnergyJoules(size_t first, size_t last) const;

  // The summed fall of the battery percentage, pairs across a recording gap
  // left out, the pair before `first` included; none when no sample of the
  // run has a percentage.
  std::optional<double> batteryPercentDrop(size_t first, size_t last) const;

  // The time-weighted average CPU percent and the recorded seconds of the run
  // (0 and the recorded seconds when those are not above 0).
  std::pair<double, double> averageCpuPercent(size_t first, size_t last) const;

  // Each local day: its start and the closed range of its sample indexes.
  std::vector<std::pair<int64_t, std::pair<size_t, size_t>>> days() const;

  // Per-app sums over the samples first…last, or over exactly the listed ones.
  AppSums appSums(size_t first, size_t last) const;
  AppSums appSums(const std::vector<size_t>& samples) const;

  // Up to `limit` apps with energy above 0, largest first (ties by name),
  // each with its share of the total energy when that is above 0.
  std::vector<FindingApp> relatedAppsByEnergy(const AppSums& sums, size_t limit, const std::string& role,
                                              const std::string& unit) const;
  // The same by cores: CPU seconds ÷ `seconds`.
  std::vector<FindingApp> relatedAppsByCores(const AppSums& sums, double seconds, size_t limit,
                                             const std::string& role, const std::string& unit) const;

 private:
  void addSample(AppSums& sums, size_t sample) const;
  std::vector<FindingApp> relatedApps(std::vector<std::pair<size_t, double>> values, size_t limit,
                                      const std::string& role, const std::string& unit) const;
};
