#include "core/findings/FindingsDataCache.h"

#include <utility>

std::optional<FindingsDataCache::Entry> FindingsDataCache::take(const SnapshotWorkers::State& state) {
  std::optional<Entry> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(entry_);
  }
  if (taken && !(taken->state == state)) {
    // Freed outside the lock: the data may be large.
    taken.reset();
  }
  return taken;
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
