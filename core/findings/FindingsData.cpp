/*
 * Stores the samples the findings rules run over in flat arrays: each sample owns a run of
 * app-usage rows, sleep blockers and diagnostic report counts, and each row a run of process ids,
 * found through offset lists. An offset list for N owners holds N + 1 ascending entries, and owner
 * i's items lie from entry i up to entry i + 1, so sample i's rows are rowStart[i]…rowStart[i + 1]
 * − 1. Apps are interned once and named by index. Besides appending, the data can be narrowed to a
 * window and widened back, trimmed by keepOnly() and restored, sliced into a copy, or have a
 * window's contents replaced; every window holds the samples above its start and at most its end.
 */
#include "core/findings/FindingsData.h"

#include <algorithm>
#include <stdexcept>

// An absent listedCpuSeconds is taken as all of cpuSeconds; the process ids are moved into the
// usage's own list.
FindingsData::AppUsage::AppUsage(double cpuSeconds, double energyJoules, double diskWrittenBytes,
                                 std::optional<double> tasksStarted, std::optional<double> listedCpuSeconds,
                                 std::optional<double> footprintBytes, std::vector<int32_t> processIDs,
                                 std::optional<double> appFootprintBytes)
    : AppFigures{cpuSeconds,   energyJoules, diskWrittenBytes, tasksStarted, listedCpuSeconds.value_or(cpuSeconds),
                 footprintBytes, appFootprintBytes},
      processIDs(std::move(processIDs)) {}

// try_emplace proposes the next free index and only a new group takes it: the first group gets 0,
// a second distinct one 1, and the first again gets 0, so apps and appIndex stay in step.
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
  // Equal timestamps are refused too; the check comes before any change, so a throw leaves the
  // data as it was.
  if (!samples.empty() && sample.timestamp <= samples.back().timestamp) {
    throw std::invalid_argument("samples must be appended in ascending timestamp order");
  }
  samples.push_back(sample);
  for (const auto& [group, usage] : usages) {
    rows.push_back(Row{internApp(group), usage});
    processIDs.insert(processIDs.end(), usage.processIDs.begin(), usage.processIDs.end());
    processStart.push_back(processIDs.size());
  }
  // One end entry per sample in each sample-level list, pushed even when the sample has no items,
  // so an empty run shows as two equal entries.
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

// Makes room for `extra` more items, with `slack` beyond them where the list
// has to move: growing by the vector's own rule would double the room of
// lists that hold most of the data.
template <typename Item>
void makeRoom(std::vector<Item>& items, size_t extra, size_t slack) {
  // Example: 800 items with room for 805 and 10 to add reserve 910 when the slack is 100; when the
  // room already suffices nothing is reserved.
  if (items.capacity() - items.size() < extra) {
    items.reserve(items.size() + extra + slack);
  }
}

// Appends `later` to `into` and an offset list's entries shifted by `shift`.
// Appends come again and again (each refresh's new minutes): a list that
// moves gets an eighth more room.
template <typename Item>
void appendShifted(std::vector<Item>& into, std::vector<Item>&& later, std::vector<size_t>& starts,
                   const std::vector<size_t>& laterStarts) {
  // The first entry of laterStarts, 0, stands for where `later` begins, which is the end entry
  // `starts` already holds, so it is skipped and the rest are shifted. Example: 5 items with
  // starts ending in 5 and laterStarts {0, 2, 3} gain entries 7 and 8. This needs `starts` to end
  // at into.size() and `later`'s offsets to count from 0.
  const size_t shift = into.size();
  makeRoom(into, later.size(), into.size() / 8);
  into.insert(into.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  makeRoom(starts, laterStarts.size(), starts.size() / 8);
  for (size_t index = 1; index < laterStarts.size(); ++index) {
    starts.push_back(laterStarts[index] + shift);
  }
}

// Throws when a row or blocker of `other` names an app beyond `appCount`.
void checkApps(const FindingsData& other, size_t appCount) {
  for (const FindingsData::Row& row : other.rows) {
    if (row.app >= appCount) {
      throw std::invalid_argument("the later data name an app this data lacks");
    }
  }
  for (const FindingsData::Blocker& blocker : other.blockers) {
    if (blocker.app >= appCount) {
      throw std::invalid_argument("the later data name an app this data lacks");
    }
  }
}

}  // namespace

void FindingsData::appendLater(FindingsData&& later) {
  // `later`'s apps and simulator devices are not merged: its rows and blockers are taken as
  // indices into this data's apps, which checkApps bounds by count only.
  if (!later.samples.empty() && !samples.empty() && later.samples.front().timestamp <= samples.back().timestamp) {
    throw std::invalid_argument("the later data must start after the last sample");
  }
  checkApps(later, apps.size());
  makeRoom(samples, later.samples.size(), samples.size() / 8);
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
  // Example: starts {0, 3, 3, 7} with first 1 and end 3 copy items 3…6 and give offsets {0, 0, 4},
  // end − first + 1 entries for end − first owners.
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
  // partition_point needs ascending timestamps, which append and the joins keep; after(t) is the
  // index of the first sample later than t.
  const auto after = [&samples](int64_t timestamp) {
    return static_cast<size_t>(std::partition_point(samples.begin(), samples.end(),
                                                    [timestamp](const FindingsData::Sample& sample) {
                                                      return sample.timestamp <= timestamp;
                                                    }) -
                               samples.begin());
  };
  const size_t first = after(from);
  // Example: with samples at 10, 20 and 30, from 10 until 30 gives 1…3, samples 20 and 30; from 25
  // until 15 gives 2…2, an empty window, since the end is raised to the start.
  return {first, std::max(first, after(until))};
}

// Moves the items of the entries from `end` on of an offset list into `into`,
// their offsets counted from the first.
template <typename Item>
void takeTail(std::vector<Item>& items, std::vector<size_t>& starts, size_t end, std::vector<Item>& into,
              std::vector<size_t>& intoStarts) {
  // Example: starts {0, 3, 5, 9} with end 2 move items 5…8 out with offsets {0, 4}, leaving starts
  // {0, 3, 5}, whose last entry still closes the last owner kept.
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
  // The taken offsets keep their values; the entries left lose the first `first` and are lowered
  // by base. Example: starts {0, 3, 5, 9} with first 2 take items 0…4 and offsets {0, 3, 5},
  // leaving {0, 4}.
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
  // earlierStarts ends at earlier.size(), where the first entry left here lands once raised by the
  // shift, so that last entry is dropped. Example: 5 earlier items with offsets {0, 3, 5} put
  // before starts {0, 4} give {0, 3, 5, 9}.
  const size_t shift = earlier.size();
  makeRoom(items, earlier.size(), 0);
  makeRoom(starts, earlierStarts.size() - 1, 0);
  items.insert(items.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
  for (size_t& start : starts) {
    start += shift;
  }
  starts.insert(starts.begin(), earlierStarts.begin(), earlierStarts.end() - 1);
}

// Moves the entries of an offset list before `first` into `earlier` and
// those after `end` into `later`; the offsets keep their values.
void splitOffsets(std::vector<size_t>& starts, size_t first, size_t end, std::vector<size_t>& earlier,
                  std::vector<size_t>& later) {
  // The end − first + 1 entries first…end stay, their values not lowered, so they still point into
  // the untouched item lists.
  later.assign(starts.begin() + static_cast<std::ptrdiff_t>(end) + 1, starts.end());
  starts.resize(end + 1);
  earlier.assign(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first));
  starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first));
}

// Puts what splitOffsets() moved back around the entries left.
void joinOffsets(std::vector<size_t>& starts, std::vector<size_t>&& earlier, std::vector<size_t>&& later) {
  starts.insert(starts.begin(), earlier.begin(), earlier.end());
  starts.insert(starts.end(), later.begin(), later.end());
}

// Replaces the items of the entries first…end − 1 of an offset list by
// `replacement`, whose offsets `replacementStarts` count from 0, and those
// entries' offsets by its; the offsets after them shift by what the items
// gained or lost. The list and its offsets grow only by that.
template <typename Item>
void replaceRange(std::vector<Item>& items, std::vector<size_t>& starts, size_t first, size_t end,
                  std::vector<Item>&& replacement, const std::vector<size_t>& replacementStarts) {
  // Example: starts {0, 2, 5, 6}, first 1, end 2 and 4 replacement items with offsets {0, 4}:
  // items 2…4 give way to the four, the last entry becomes 6 − 3 + 4 = 7, and entries 1…2 become
  // {2, 6}, giving {0, 2, 6, 7}.
  const size_t begin = starts[first];
  const size_t removed = starts[end] - begin;
  const size_t added = replacement.size();
  if (added > removed) {
    makeRoom(items, added - removed, 0);
  }
  const auto at = items.begin() + static_cast<std::ptrdiff_t>(begin);
  items.erase(at, at + static_cast<std::ptrdiff_t>(removed));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(begin), std::make_move_iterator(replacement.begin()),
               std::make_move_iterator(replacement.end()));
  for (size_t index = end + 1; index < starts.size(); ++index) {
    // Subtracting first keeps the unsigned arithmetic from wrapping, since every later entry is at
    // least begin + removed.
    starts[index] = starts[index] - removed + added;
  }
  const size_t entries = end - first + 1;
  // The count of entries may change: for process ids a range of rows can be replaced by a
  // different number of rows.
  if (replacementStarts.size() > entries) {
    makeRoom(starts, replacementStarts.size() - entries, 0);
  }
  starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(first),
               starts.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  std::vector<size_t> shifted;
  shifted.reserve(replacementStarts.size());
  for (const size_t start : replacementStarts) {
    shifted.push_back(start + begin);
  }
  starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(first), shifted.begin(), shifted.end());
}

// Whether `other` lists these apps, or the first of them, in the same order.
bool sharesApps(const std::vector<ProcessGroup>& apps, const std::vector<ProcessGroup>& other) {
  // `other` may list fewer apps, as long as each index it has names the same group here.
  return other.size() <= apps.size() && std::equal(other.begin(), other.end(), apps.begin());
}

}  // namespace

FindingsData::OutOfReach FindingsData::keepOnly(int64_t from, int64_t until) {
  // Only samples and the three sample-level offset lists are cut; rows, blockers, reports and
  // process ids stay in place and the kept offsets keep their values, so the items of cut samples
  // remain but no kept sample reaches them. restore() puts the cut parts back.
  const auto [first, end] = sampleRange(samples, from, until);
  OutOfReach outOfReach;
  outOfReach.later.assign(samples.begin() + static_cast<std::ptrdiff_t>(end), samples.end());
  samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(end), samples.end());
  outOfReach.earlier.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
  splitOffsets(rowStart, first, end, outOfReach.earlierRowStart, outOfReach.laterRowStart);
  splitOffsets(blockerStart, first, end, outOfReach.earlierBlockerStart, outOfReach.laterBlockerStart);
  splitOffsets(reportStart, first, end, outOfReach.earlierReportStart, outOfReach.laterReportStart);
  return outOfReach;
}

void FindingsData::restore(OutOfReach&& outOfReach) {
  // Both parts go back at their ends, the reverse of keepOnly(); the offsets were never changed,
  // so nothing is shifted.
  samples.insert(samples.begin(), outOfReach.earlier.begin(), outOfReach.earlier.end());
  samples.insert(samples.end(), outOfReach.later.begin(), outOfReach.later.end());
  joinOffsets(rowStart, std::move(outOfReach.earlierRowStart), std::move(outOfReach.laterRowStart));
  joinOffsets(blockerStart, std::move(outOfReach.earlierBlockerStart), std::move(outOfReach.laterBlockerStart));
  joinOffsets(reportStart, std::move(outOfReach.earlierReportStart), std::move(outOfReach.laterReportStart));
}

void FindingsData::replaceSamples(int64_t after, int64_t through, FindingsData&& replacement) {
  const auto [first, end] = sampleRange(samples, after, through);
  // Only timestamps must match; the other sample fields are taken from the replacement.
  const bool sameSamples =
      end - first == replacement.samples.size() &&
      std::equal(replacement.samples.begin(), replacement.samples.end(),
                 samples.begin() + static_cast<std::ptrdiff_t>(first),
                 [](const Sample& x, const Sample& y) { return x.timestamp == y.timestamp; });
  if (!sameSamples) {
    throw std::invalid_argument("the replacement must hold the samples it replaces");
  }
  if (!sharesApps(apps, replacement.apps)) {
    throw std::invalid_argument("the replacement must list these data's apps");
  }
  checkApps(replacement, apps.size());
  std::copy(replacement.samples.begin(), replacement.samples.end(),
            samples.begin() + static_cast<std::ptrdiff_t>(first));
  // The pids go by rows, so before the rows' offsets change.
  replaceRange(processIDs, processStart, rowStart[first], rowStart[end], std::move(replacement.processIDs),
               replacement.processStart);
  // The replacement's sample-level offset lists have end − first + 1 entries, since its sample
  // count matched.
  replaceRange(rows, rowStart, first, end, std::move(replacement.rows), replacement.rowStart);
  replaceRange(blockers, blockerStart, first, end, std::move(replacement.blockers), replacement.blockerStart);
  replaceRange(reports, reportStart, first, end, std::move(replacement.reports), replacement.reportStart);
}

void FindingsData::prependEarlier(FindingsData&& earlier) {
  if (!earlier.samples.empty() && !samples.empty() && earlier.samples.back().timestamp >= samples.front().timestamp) {
    throw std::invalid_argument("the later data must start after the last sample");
  }
  if (!sharesApps(apps, earlier.apps)) {
    throw std::invalid_argument("the later data name an app this data lacks");
  }
  checkApps(earlier, apps.size());
  makeRoom(samples, earlier.samples.size(), 0);
  samples.insert(samples.begin(), earlier.samples.begin(), earlier.samples.end());
  // putHead needs this data's offset lists to start at 0 and earlier's to end at their item
  // counts.
  putHead(processIDs, processStart, std::move(earlier.processIDs), earlier.processStart);
  putHead(rows, rowStart, std::move(earlier.rows), earlier.rowStart);
  putHead(blockers, blockerStart, std::move(earlier.blockers), earlier.blockerStart);
  putHead(reports, reportStart, std::move(earlier.reports), earlier.reportStart);
}

size_t FindingsData::sampleCount(int64_t from, int64_t until) const {
  const auto [first, end] = sampleRange(samples, from, until);
  // Samples with from < timestamp ≤ until; 0 when until is not after from.
  return end - first;
}

FindingsData::SetAside FindingsData::narrow(int64_t from, int64_t until) {
  const auto [first, end] = sampleRange(samples, from, until);
  SetAside setAside;
  FindingsData& later = setAside.later;
  // The tail goes first, so `first` and rowStart[first] still index the head afterwards; taking
  // the head first would move the entries that `end` points at.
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
  // Between this and widen(), this data holds only the window's samples, each offset list counting
  // from 0.
  return setAside;
}

void FindingsData::widen(SetAside&& setAside) {
  FindingsData& later = setAside.later;
  // The later part is appended with shifted offsets and the earlier one put in front, the reverse
  // of narrow(); no app is checked here.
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
  // The apps, their index and the simulator devices are copied whole, so the rows' app indices
  // stay valid, and the offsets are counted from 0, so the copy stands on its own.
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
