#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/reader/MinuteStretch.h"
#include "core/reader/SnapshotWorkers.h"

// The minute totals of completed hours, kept in memory by whoever asks for
// usage reports again and again (the app refreshes them every minute), so a
// repeated report reads only the partial hours at its ends. Entries belong to
// one state of one database file: its identity, schema version and roll-up
// progress. A roll-up (which moves minute rows into hourly rows) or another
// file makes a new state and drops every entry. An hour is kept only once the
// database holds a sample after its end: timestamps only grow, so no row can
// join it later. Nothing is ever written to the database.
//
// Safe to share between readers on several threads; a store service can
// hold one across questions and hand it to each reader it opens.
class UsageTotalsCache {
 public:
  // A week and a day of hours, and the few the refresh moves on meanwhile.
  static constexpr size_t defaultCapacityHours = 200;

  explicit UsageTotalsCache(size_t capacityHours = defaultCapacityHours);
  UsageTotalsCache(const UsageTotalsCache&) = delete;
  UsageTotalsCache& operator=(const UsageTotalsCache&) = delete;

  // The hour (start, start + 3600] of a database in `state`, when kept.
  std::shared_ptr<const MinuteStretch> find(const SnapshotWorkers::State& state, int64_t start);
  // Keeps an hour; entries of another state are dropped first and the least
  // recently used hour goes when the capacity is reached.
  void store(const SnapshotWorkers::State& state, int64_t start, std::shared_ptr<const MinuteStretch> hour);

  // A whole day (start, start + 86400] of kept hours merged in order, kept
  // beside them so that a repeated report appends a few days instead of
  // every hour of them. Dropped with the hours when the state changes.
  std::shared_ptr<const MinuteStretch> findDay(const SnapshotWorkers::State& state, int64_t start);
  void storeDay(const SnapshotWorkers::State& state, int64_t start, std::shared_ptr<const MinuteStretch> day);

  // The hours kept.
  size_t size() const;
  size_t capacity() const { return capacity_; }
  void clear();

 private:
  struct Entry {
    std::shared_ptr<const MinuteStretch> hour;
    std::list<int64_t>::iterator use;
  };

  // Drops everything when the state differs from the kept one.
  void adopt(const SnapshotWorkers::State& state);

  size_t capacity_;
  mutable std::mutex mutex_;
  std::optional<SnapshotWorkers::State> state_;
  std::map<int64_t, Entry> hours_;
  // Day starts to days; the oldest goes first once as many days as the
  // capacity's hours make up (and one more) are kept.
  std::map<int64_t, std::shared_ptr<const MinuteStretch>> days_;
  // Hour starts, most recently used first.
  std::list<int64_t> uses_;
};
