#include "core/findings/FindingsData.h"

#include <algorithm>
#include <stdexcept>

FindingsData::AppUsage::AppUsage(double cpuSeconds, double energyJoules, double diskWrittenBytes,
                                 std::optional<double> tasksStarted, std::optional<double> listedCpuSeconds,
                                 std::optional<double> footprintBytes, std::vector<int32_t> processIDs,
                                 std::optional<double> appFootprintBytes)
    : AppFigures{cpuSeconds,   energyJoules, diskWrittenBytes, tasksStarted, listedCpuSeconds.value_or(cpuSeconds),
                 footprintBytes, appFootprintBytes},
      processIDs(std::move(processIDs)) {}

size_t FindingsData::internApp(const ProcessGroup& group) {
  const auto [entry, inserted] = appIndex.try_emplace(group, apps.size());
  if (inserted) {
    apps.push_back(group);
  }
  return entry->second;
}

void FindingsData::append(const Sample& sample, const std::vector<std::pair<ProcessGroup, AppUsage>>& usages,
                          const std::vector<SleepBlocker>& sampleBlockers,
                          const std::vector<DiagnosticReportCount>& sampleReports) {
  if (!samples.empty() && sample.timestamp <= samples.back().timestamp) {
    throw std::invalid_argument("samples must be appended in ascending timestamp order");
  }
  samples.push_back(sample);
  for (const auto& [group, usage] : usages) {
    rows.push_back(Row{internApp(group), usage});
    processIDs.insert(processIDs.end(), usage.processIDs.begin(), usage.processIDs.end());
    processStart.push_back(processIDs.size());
  }
  rowStart.push_back(rows.size());
  for (const SleepBlocker& blocker : sampleBlockers) {
    blockers.push_back(
        Blocker{internApp(blocker.group), blocker.kind, blocker.heldSeconds, blocker.assertionCount, blocker.oldestAgeSeconds});
  }
  blockerStart.push_back(blockers.size());
  reports.insert(reports.end(), sampleReports.begin(), sampleReports.end());
  reportStart.push_back(reports.size());
}

namespace {

// Appends `later` to `into` and an offset list's entries shifted by `shift`.
template <typename Item>
void appendShifted(std::vector<Item>& into, std::vector<Item>&& later, std::vector<size_t>& starts,
                   const std::vector<size_t>& laterStarts) {
  const size_t shift = into.size();
  into.insert(into.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  for (size_t index = 1; index < laterStarts.size(); ++index) {
    starts.push_back(laterStarts[index] + shift);
  }
}

}  // namespace

void FindingsData::appendLater(FindingsData&& later) {
  if (!later.samples.empty() && !samples.empty() && later.samples.front().timestamp <= samples.back().timestamp) {
    throw std::invalid_argument("the later data must start after the last sample");
  }
  for (const Row& row : later.rows) {
    if (row.app >= apps.size()) {
      throw std::invalid_argument("the later data name an app this data lacks");
    }
  }
  for (const Blocker& blocker : later.blockers) {
    if (blocker.app >= apps.size()) {
      throw std::invalid_argument("the later data name an app this data lacks");
    }
  }
  samples.insert(samples.end(), later.samples.begin(), later.samples.end());
  appendShifted(processIDs, std::move(later.processIDs), processStart, later.processStart);
  appendShifted(rows, std::move(later.rows), rowStart, later.rowStart);
  appendShifted(blockers, std::move(later.blockers), blockerStart, later.blockerStart);
  appendShifted(reports, std::move(later.reports), reportStart, later.reportStart);
}

namespace {

// The items of samples first…end − 1 of an offset list, with their offsets
// counted from the first.
template <typename Item>
void copyRange(const std::vector<Item>& items, const std::vector<size_t>& starts, size_t first, size_t end,
               std::vector<Item>& into, std::vector<size_t>& intoStarts) {
  const size_t base = starts[first];
  into.assign(items.begin() + static_cast<std::ptrdiff_t>(base),
              items.begin() + static_cast<std::ptrdiff_t>(starts[end]));
  intoStarts.clear();
  intoStarts.reserve(end - first + 1);
  for (size_t index = first; index <= end; ++index) {
    intoStarts.push_back(starts[index] - base);
  }
}

// The indices of the first sample after `from` and of the first after
// `until` (never before the first).
std::pair<size_t, size_t> sampleRange(const std::vector<FindingsData::Sample>& samples, int64_t from,
                                      int64_t until) {
  const auto after = [&samples](int64_t timestamp) {
    return static_cast<size_t>(std::partition_point(samples.begin(), samples.end(),
                                                    [timestamp](const FindingsData::Sample& sample) {
                                                      return sample.timestamp <= timestamp;
                                                    }) -
                               samples.begin());
  };
  const size_t first = after(from);
  return {first, std::max(first, after(until))};
}

// Moves the items of the entries from `end` on of an offset list into `into`,
// their offsets counted from the first.
template <typename Item>
void takeTail(std::vector<Item>& items, std::vector<size_t>& starts, size_t end, std::vector<Item>& into,
              std::vector<size_t>& intoStarts) {
  const size_t base = starts[end];
  into.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(base)),
              std::make_move_iterator(items.end()));
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(base), items.end());
  intoStarts.clear();
  for (size_t index = end; index < starts.size(); ++index) {
    intoStarts.push_back(starts[index] - base);
  }
  starts.resize(end + 1);
}

// Moves the items of the entries before `first` of an offset list into
// `into`; the offsets left are counted from the first item left.
template <typename Item>
void takeHead(std::vector<Item>& items, std::vector<size_t>& starts, size_t first, std::vector<Item>& into,
              std::vector<size_t>& intoStarts) {
  const size_t base = starts[first];
  into.assign(std::make_move_iterator(items.begin()),
              std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(base)));
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(base));
  intoStarts.assign(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first) + 1);
  starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first));
  for (size_t& start : starts) {
    start -= base;
  }
}

// Puts what takeHead() took back in front. Items and offsets go back into the
// room they left.
template <typename Item>
void putHead(std::vector<Item>& items, std::vector<size_t>& starts, std::vector<Item>&& earlier,
             const std::vector<size_t>& earlierStarts) {
  const size_t shift = earlier.size();
  items.insert(items.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
  for (size_t& start : starts) {
    start += shift;
  }
  starts.insert(starts.begin(), earlierStarts.begin(), earlierStarts.end() - 1);
}

}  // namespace

size_t FindingsData::sampleCount(int64_t from, int64_t until) const {
  const auto [first, end] = sampleRange(samples, from, until);
  return end - first;
}

FindingsData::SetAside FindingsData::narrow(int64_t from, int64_t until) {
  const auto [first, end] = sampleRange(samples, from, until);
  SetAside setAside;
  FindingsData& later = setAside.later;
  later.samples.assign(std::make_move_iterator(samples.begin() + static_cast<std::ptrdiff_t>(end)),
                       std::make_move_iterator(samples.end()));
  samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(end), samples.end());
  // The pids go by rows, so before the rows' offsets change.
  takeTail(processIDs, processStart, rowStart[end], later.processIDs, later.processStart);
  takeTail(rows, rowStart, end, later.rows, later.rowStart);
  takeTail(blockers, blockerStart, end, later.blockers, later.blockerStart);
  takeTail(reports, reportStart, end, later.reports, later.reportStart);

  FindingsData& earlier = setAside.earlier;
  earlier.samples.assign(std::make_move_iterator(samples.begin()),
                         std::make_move_iterator(samples.begin() + static_cast<std::ptrdiff_t>(first)));
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
  takeHead(processIDs, processStart, rowStart[first], earlier.processIDs, earlier.processStart);
  takeHead(rows, rowStart, first, earlier.rows, earlier.rowStart);
  takeHead(blockers, blockerStart, first, earlier.blockers, earlier.blockerStart);
  takeHead(reports, reportStart, first, earlier.reports, earlier.reportStart);
  return setAside;
}

void FindingsData::widen(SetAside&& setAside) {
  FindingsData& later = setAside.later;
  samples.insert(samples.end(), later.samples.begin(), later.samples.end());
  appendShifted(processIDs, std::move(later.processIDs), processStart, later.processStart);
  appendShifted(rows, std::move(later.rows), rowStart, later.rowStart);
  appendShifted(blockers, std::move(later.blockers), blockerStart, later.blockerStart);
  appendShifted(reports, std::move(later.reports), reportStart, later.reportStart);

  FindingsData& earlier = setAside.earlier;
  samples.insert(samples.begin(), earlier.samples.begin(), earlier.samples.end());
  putHead(processIDs, processStart, std::move(earlier.processIDs), earlier.processStart);
  putHead(rows, rowStart, std::move(earlier.rows), earlier.rowStart);
  putHead(blockers, blockerStart, std::move(earlier.blockers), earlier.blockerStart);
  putHead(reports, reportStart, std::move(earlier.reports), earlier.reportStart);
}

FindingsData FindingsData::slice(int64_t from, int64_t until) const {
  const auto [first, end] = sampleRange(samples, from, until);
  FindingsData part;
  part.simulatorDevices = simulatorDevices;
  part.apps = apps;
  part.appIndex = appIndex;
  part.samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(first),
                      samples.begin() + static_cast<std::ptrdiff_t>(end));
  copyRange(processIDs, processStart, rowStart[first], rowStart[end], part.processIDs, part.processStart);
  copyRange(rows, rowStart, first, end, part.rows, part.rowStart);
  copyRange(blockers, blockerStart, first, end, part.blockers, part.blockerStart);
  copyRange(reports, reportStart, first, end, part.reports, part.reportStart);
  return part;
}
