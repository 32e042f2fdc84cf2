/*
 * Builds per-sample arrays once in the constructor: a segment number, the start of the local day,
 * and running sums of recorded seconds. The query methods then answer from those arrays and the
 * referenced data: periods, battery drain, average CPU, day ranges and per-app totals. addSample
 * walks each sample's rows through the data's rowStart offsets. relatedApps ranks apps by any
 * value that the two public wrappers supply.
 */
#include "core/findings/RuleContext.h"

#include <algorithm>
#include <cmath>

#include "base/Numeric.h"

// sums already holds the leading 0 from its member initializer, so values {2, 3} give {0, 2, 5}
// and sum(1, 1) is 5 − 2 = 3.
Prefix::Prefix(const std::vector<double>& values) {
  sums.reserve(values.size() + 1);
  double total = 0;
  for (double value : values) {
    total += value;
    sums.push_back(total);
  }
}

RuleContext::RuleContext(const FindingsData& data, FindingsConfiguration configuration, TimeZone timeZone,
                         EpisodeOrigins origins)
    : data(data), configuration(std::move(configuration)), timeZone(std::move(timeZone)), origins(std::move(origins)) {
  const auto& samples = data.samples;
  segment.reserve(samples.size());
  dayStart.reserve(samples.size());
  // The leading 0 is already present, so one push per sample leaves the running total through
  // sample k at sums[k + 1].
  recordedPrefix.sums.reserve(samples.size() + 1);

  std::optional<std::pair<int64_t, int64_t>> day;  // start and next day's start
  double recorded = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    const FindingsData::Sample& sample = samples[k];
    if (k == 0) {
      segment.push_back(0);
    } else {
      // The gap is the time from the previous timestamp to the start of this sample's interval.
      // With a previous timestamp of 100, this timestamp 160 and interval 60, the gap is 0; with
      // interval 30 it is 30, and a new segment opens only if maxGapSeconds < 30. The member is
      // read through this-> because the parameter of the same name has been moved from.
      const double gap = static_cast<double>(sample.timestamp) - sample.intervalSeconds -
                         static_cast<double>(samples[k - 1].timestamp);
      segment.push_back(this->configuration.maxGapSeconds < gap ? segment.back() + 1 : segment.back());
    }

    // A sample ending exactly at local midnight belongs to the day before.
    const int64_t t = Numeric::saturatingSubtract(sample.timestamp, 1);
    // The day bounds are recomputed only when t leaves the cached [start, next start) range, so a
    // run of samples in one day calls the time zone once.
    if (!day || t < day->first || t >= day->second) {
      const int64_t start = this->timeZone.startOfLocalDay(t);
      day = std::pair{start, this->timeZone.addingLocalDays(start, 1)};
    }
    dayStart.push_back(day->first);

    recorded += sample.intervalSeconds;
    recordedPrefix.sums.push_back(recorded);
  }
}

FindingPeriod RuleContext::period(size_t first, size_t last) const {
  const auto& samples = data.samples;
  FindingPeriod period;
  // The interval start can be fractional, so it is floored, then clamped to fit int64.
  period.start = Numeric::clampToInt64(
      std::floor(static_cast<double>(samples[first].timestamp) - samples[first].intervalSeconds));
  period.end = samples[last].timestamp;
  period.ongoing = last + 1 == samples.size();
  period.recordedSeconds = recordedPrefix.sum(first, last);
  return period;
}

int64_t RuleContext::runAnchor(const std::optional<RunBefore>& before, size_t first, double tolerance) const {
  // Taking before's origin needs two things: no gap between sample 0 and first, and the sample
  // just before first no more than tolerance seconds after before's lastMet. When first is 0, the
  // gap check alone decides.
  if (before && segment[first] == segment[0] &&
      (first == 0 || static_cast<double>(data.samples[first - 1].timestamp - before->lastMet) <= tolerance)) {
    return before->origin;
  }
  return period(first, first).start;
}

FindingPeriod RuleContext::dayPeriod(size_t first, size_t last) const {
  FindingPeriod day = period(first, last);
  // Clamping moves a day's first sample that began before midnight to the day start, and never
  // moves the start later than that.
  day.start = std::max(day.start, dayStart[first]);
  return day;
}

double RuleContext::batteryEnergyJoules(size_t first, size_t last) const {
  double joules = 0;
  for (size_t k = first; k <= last; ++k) {
    const FindingsData::Sample& sample = data.samples[k];
    if (sample.onBattery == true && sample.dischargeWatts) {
      // fmax turns a NaN discharge into 0.
      joules += sample.intervalSeconds * std::fmax(*sample.dischargeWatts, 0.0);
    }
  }
  return joules;
}

std::optional<double> RuleContext::batteryPercentDrop(size_t first, size_t last) const {
  const auto& samples = data.samples;
  bool known = false;
  double drop = 0;
  for (size_t k = first; k <= last; ++k) {
    const std::optional<double>& current = samples[k].batteryPercent;
    known = known || current.has_value();
    // known is set before this skip, so a run whose only percentage is at sample 0 yields 0, not
    // none. For first > 0, the pair (first − 1, first) is counted.
    if (k == 0 || !current) {
      continue;
    }
    const std::optional<double>& previous = samples[k - 1].batteryPercent;
    // Rises count 0 through fmax, and a pair split by a gap is skipped, so charging across a gap
    // adds nothing.
    if (previous && segment[k] == segment[k - 1]) {
      drop += std::fmax(*previous - *current, 0.0);
    }
  }
  if (!known) {
    return std::nullopt;
  }
  return drop;
}

std::pair<double, double> RuleContext::averageCpuPercent(size_t first, size_t last) const {
  const double recorded = recordedPrefix.sum(first, last);
  // Written as !(recorded > 0) so that NaN takes this branch as well as zero.
  if (!(recorded > 0)) {
    return {0.0, recorded};
  }
  double weighted = 0;
  for (size_t k = first; k <= last; ++k) {
    weighted += data.samples[k].cpuPercent * data.samples[k].intervalSeconds;
  }
  return {weighted / recorded, recorded};
}

std::vector<std::pair<int64_t, std::pair<size_t, size_t>>> RuleContext::days() const {
  std::vector<std::pair<int64_t, std::pair<size_t, size_t>>> result;
  for (size_t k = 0; k < dayStart.size(); ++k) {
    // Only neighbours are compared, so a day start that reappears after a different one opens a
    // second entry.
    if (result.empty() || result.back().first != dayStart[k]) {
      result.push_back({dayStart[k], {k, k}});
    } else {
      result.back().second.second = k;
    }
  }
  return result;
}

void RuleContext::addSample(AppSums& sums, size_t sample) const {
  const bool totals = data.samples[sample].hasAppTotals;
  // rowStart holds one more entry than there are samples; the rows of sample s are rowStart[s] up
  // to rowStart[s + 1].
  for (size_t r = data.rowStart[sample]; r < data.rowStart[sample + 1]; ++r) {
    const FindingsData::Row& row = data.rows[r];
    // operator[] inserts a zeroed AppSum the first time an app appears.
    AppSum& sum = sums[row.app];
    sum.cpuSeconds += row.usage.cpuSeconds;
    sum.energyJoules += row.usage.energyJoules;
    sum.diskWrittenBytes += row.usage.diskWrittenBytes;
    sum.samples += 1;
    if (totals) {
      sum.samplesWithTotals += 1;
      sum.energyWithTotals += row.usage.energyJoules;
      // If listed CPU exceeds the app's total, the excess counts 0 rather than a negative amount.
      sum.unlistedCpuSeconds += std::fmax(row.usage.cpuSeconds - row.usage.listedCpuSeconds, 0.0);
      sum.tasksStarted += row.usage.tasksStarted.value_or(0.0);
      sum.cpuWithTotals += row.usage.cpuSeconds;
    }
  }
}

AppSums RuleContext::appSums(size_t first, size_t last) const {
  AppSums sums;
  for (size_t k = first; k <= last; ++k) {
    addSample(sums, k);
  }
  return sums;
}

AppSums RuleContext::appSums(const std::vector<size_t>& samples) const {
  AppSums sums;
  for (size_t k : samples) {
    addSample(sums, k);
  }
  return sums;
}

std::vector<FindingApp> RuleContext::relatedApps(std::vector<std::pair<size_t, double>> values, size_t limit,
                                                 const std::string& role, const std::string& unit) const {
  double total = 0;
  for (const auto& entry : values) {
    total += entry.second;
  }
  // The total is taken before filtering, so shares are of the sum over every entry. The filter
  // also drops NaN values.
  std::erase_if(values, [](const auto& entry) { return !(entry.second > 0); });
  std::stable_sort(values.begin(), values.end(), [this](const auto& a, const auto& b) {
    if (a.second != b.second) {
      return a.second > b.second;
    }
    // For values {A: 5, B: 5, C: 7}, the order is C, then A before B by name.
    return data.apps[a.first].name < data.apps[b.first].name;
  });
  if (values.size() > limit) {
    values.resize(limit);
  }
  std::vector<FindingApp> apps;
  apps.reserve(values.size());
  for (const auto& [app, value] : values) {
    const ProcessGroup& group = data.apps[app];
    FindingApp related;
    related.role = role;
    related.name = group.name;
    related.bundleID = group.bundleID;
    related.value = value;
    related.unit = unit;
    // When the total is not above 0, share stays unset.
    if (total > 0) {
      related.share = value / total;
    }
    apps.push_back(std::move(related));
  }
  return apps;
}

std::vector<FindingApp> RuleContext::relatedAppsByEnergy(const AppSums& sums, size_t limit, const std::string& role,
                                                         const std::string& unit) const {
  std::vector<std::pair<size_t, double>> values;
  values.reserve(sums.size());
  for (const auto& [app, sum] : sums) {
    values.emplace_back(app, sum.energyJoules);
  }
  return relatedApps(std::move(values), limit, role, unit);
}

std::vector<FindingApp> RuleContext::relatedAppsByCores(const AppSums& sums, double seconds, size_t limit,
                                                        const std::string& role, const std::string& unit) const {
  std::vector<std::pair<size_t, double>> values;
  values.reserve(sums.size());
  for (const auto& [app, sum] : sums) {
    // For example, 1800 CPU seconds over seconds = 3600 gives 0.5 cores.
    values.emplace_back(app, sum.cpuSeconds / seconds);
  }
  return relatedApps(std::move(values), limit, role, unit);
}
