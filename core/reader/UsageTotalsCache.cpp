/*
 * Keeps hour stretches in a mutex-guarded least-recently-used map, plus a small map of day
 * stretches, and ties both to one SnapshotWorkers::State. A lookup with another state misses
 * without dropping anything. The next store with a new state first clears every entry through
 * adopt.
 */
#include "core/reader/UsageTotalsCache.h"

UsageTotalsCache::UsageTotalsCache(size_t capacityHours) : capacity_(capacityHours) {}

// Called only with mutex_ held. An unset state_ differs from any state, so the first store after
// construction or clear adopts its state.
void UsageTotalsCache::adopt(const SnapshotWorkers::State& state) {
  if (state_ != state) {
    hours_.clear();
    uses_.clear();
    days_.clear();
    state_ = state;
  }
}

std::shared_ptr<const MinuteStretch> UsageTotalsCache::find(const SnapshotWorkers::State& state, int64_t start) {
  const std::lock_guard lock(mutex_);
  if (state_ != state) {
    return nullptr;
  }
  const auto found = hours_.find(start);
  if (found == hours_.end()) {
    return nullptr;
  }
  // splice moves the hour's node to the front of uses_ without invalidating the iterator kept in
  // its Entry.
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return found->second.hour;
}

void UsageTotalsCache::store(const SnapshotWorkers::State& state, int64_t start,
                             std::shared_ptr<const MinuteStretch> hour) {
  const std::lock_guard lock(mutex_);
  adopt(state);
  // Capacity 0 keeps nothing, but the adopt above has still dropped a previous state's entries.
  if (capacity_ == 0) {
    return;
  }
  if (const auto found = hours_.find(start); found != hours_.end()) {
    found->second.hour = std::move(hour);
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return;
  }
  // uses_.back() is the least recently found or stored hour.
  if (hours_.size() >= capacity_) {
    hours_.erase(uses_.back());
    uses_.pop_back();
  }
  uses_.push_front(start);
  hours_.emplace(start, Entry{std::move(hour), uses_.begin()});
}

std::shared_ptr<const MinuteStretch> UsageTotalsCache::findDay(const SnapshotWorkers::State& state, int64_t start) {
  const std::lock_guard lock(mutex_);
  if (state_ != state) {
    return nullptr;
  }
  const auto found = days_.find(start);
  return found == days_.end() ? nullptr : found->second;
}

void UsageTotalsCache::storeDay(const SnapshotWorkers::State& state, int64_t start,
                                std::shared_ptr<const MinuteStretch> day) {
  const std::lock_guard lock(mutex_);
  adopt(state);
  // The default 200 hours keep 200/24+1 = 9 days, and a capacity under 24 keeps no day. Eviction
  // drops the smallest start, not the least recently used day, because findDay never reorders.
  const size_t dayCapacity = capacity_ / 24 + 1;
  if (capacity_ < 24) {
    return;
  }
  days_.insert_or_assign(start, std::move(day));
  while (days_.size() > dayCapacity) {
    days_.erase(days_.begin());
  }
}

size_t UsageTotalsCache::size() const {
  const std::lock_guard lock(mutex_);
  return hours_.size();
}

void UsageTotalsCache::clear() {
  const std::lock_guard lock(mutex_);
  hours_.clear();
  uses_.clear();
  days_.clear();
  state_.reset();
}
