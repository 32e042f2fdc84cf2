#pragma once

#include <cstdint>
#include <exception>
#include <variant>
#include <vector>

#include "core/recording/IntervalRecord.h"

// The collector's interval records that are not written yet, oldest first.
// It decides when a write is due, keeps at most `capacity` records through a
// write outage (dropping the oldest), and after a failed write either keeps
// everything for the next try or discards the one record the store refused.
struct RecordBuffer {
  // What a failed write did to the buffer.
  struct Failure {
    // The store refused the record with this timestamp; it was removed.
    struct Discarded {
      int64_t timestamp = 0;
      friend bool operator==(const Discarded&, const Discarded&) = default;
    };
    // Every record stays for the next write.
    struct Kept {
      friend bool operator==(const Kept&, const Kept&) = default;
    };

    std::variant<Discarded, Kept> value;

    static Failure discarded(int64_t timestamp) { return Failure{Discarded{timestamp}}; }
    static Failure kept() { return Failure{Kept{}}; }

    friend bool operator==(const Failure&, const Failure&) = default;
  };

  inline static constexpr int64_t defaultCapacity = 120;

  int64_t capacity = defaultCapacity;
  int64_t flushEvery = 1;
  std::vector<IntervalRecord> records;
  // Records appended since the last write attempt.
  int64_t sinceLastAttempt = 0;

  // An empty buffer; either value below 1 is raised to 1.
  explicit RecordBuffer(int64_t flushEvery, int64_t capacity = defaultCapacity);

  // Appends a record and returns how many of the oldest records it dropped
  // to stay within the capacity.
  int64_t append(IntervalRecord record);

  // Records are present and at least `flushEvery` arrived since the last attempt.
  bool isDue() const;

  // After a successful write: no records (the list keeps its storage), and
  // the count since the last attempt starts again.
  void written();

  // After a failed write: the count since the last attempt starts again; a
  // record the store refused by its timestamp (`conflictingRecord`,
  // `invalidRecord`) is removed, the first one with that timestamp.
  Failure failure(const std::exception& error);

  // Removes every record whose timestamp is at most `timestamp`, keeping the
  // order of the others; returns how many it removed.
  int64_t discard(int64_t notNewerThan);

  friend bool operator==(const RecordBuffer&, const RecordBuffer&) = default;
};
