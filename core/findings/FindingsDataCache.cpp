#include "core/findings/FindingsDataCache.h"

#include <limits>
#include <utility>

namespace {

// Whether `later` is `earlier` after roll-ups: the same file, application id
// and schema version, with the minutes rolled up through a later time.
bool rolledOn(const SnapshotWorkers::State& earlier, const SnapshotWorkers::State& later) {
  SnapshotWorkers::State same = later;
  same.minutesRolledThrough = earlier.minutesRolledThrough;
  return same == earlier && later.minutesRolledThrough > earlier.minutesRolledThrough;
}

}  // namespace

std::optional<FindingsDataCache::Entry> FindingsDataCache::take(const SnapshotWorkers::State& state) {
  std::optional<Entry> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(entry_);
  }
  if (taken && !(taken->state == state)) {
    if (rolledOn(taken->state, state) && state.minutesRolledThrough < taken->through) {
      rollOn(*taken, state);
    } else {
      // Freed outside the lock: the data may be large.
      taken.reset();
    }
  }
  return taken;
}

void FindingsDataCache::rollOn(Entry& entry, const SnapshotWorkers::State& state) {
  const int64_t rolled = state.minutesRolledThrough;
  if (entry.data->sampleCount(entry.from, rolled) > 0) {
    constexpr int64_t end = std::numeric_limits<int64_t>::max();
    if (entry.data.use_count() > 1) {
      entry.data = std::make_shared<FindingsData>(entry.data->slice(rolled, end));
    } else {
      entry.data->narrow(rolled, end);
    }
  }
  entry.state = state;
  // What was made of the rolled-up minutes, or of the hours before the
  // first sample, is made again.
  entry.reports.clear();
  entry.evaluations.clear();
  entry.details.clear();
}

void FindingsDataCache::store(Entry entry) {
  std::optional<Entry> previous(std::move(entry));
  {
    const std::lock_guard lock(mutex_);
    previous.swap(entry_);
  }
}

bool FindingsDataCache::holdsData() const {
  const std::lock_guard lock(mutex_);
  return entry_.has_value();
}

void FindingsDataCache::clear() {
  std::optional<Entry> previous;
  {
    const std::lock_guard lock(mutex_);
    previous.swap(entry_);
  }
}
