/*
 * Exercises RecordBuffer, which holds interval records between store writes. append adds a record
 * and drops the oldest beyond capacity. isDue turns true once flushEvery appends have come since
 * the last write attempt and records are present. written empties the buffer, and failure reads
 * the store's error to drop just the refused record or keep everything, restarting the attempt
 * count either way.
 */
#include "core/collector-support/RecordBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/storage/StoreError.h"

namespace record_buffer_test {

IntervalRecord record(int64_t timestamp) {
  IntervalRecord r;
  r.timestamp = timestamp;
  r.intervalSeconds = 60;
  return r;
}

std::vector<int64_t> timestamps(const RecordBuffer& buffer) {
  std::vector<int64_t> result;
  for (const IntervalRecord& r : buffer.records) {
    result.push_back(r.timestamp);
  }
  return result;
}

TEST(RecordBufferTest, ValuesBelowOneAreRaised) {
  const RecordBuffer buffer(0, -3);
  EXPECT_EQ(buffer.flushEvery, 1);
  EXPECT_EQ(buffer.capacity, 1);
  // Given only flushEvery, the capacity is 120.
  EXPECT_EQ(RecordBuffer(5).capacity, 120);
}

TEST(RecordBufferTest, KeepsTheNewestRecordsUpToItsCapacity) {
  RecordBuffer buffer(5);
  for (int64_t t = 1; t <= 120; ++t) {
    EXPECT_EQ(buffer.append(record(t)), 0);
  }
  // The 121st append returns 1, the number of records dropped from the front, so timestamp 1 goes
  // and 2 through 121 stay.
  EXPECT_EQ(buffer.append(record(121)), 1);
  ASSERT_EQ(buffer.records.size(), 120u);
  EXPECT_EQ(buffer.records.front().timestamp, 2);
  EXPECT_EQ(buffer.records.back().timestamp, 121);
  // The count keeps rising past capacity; dropping old records does not reset it.
  EXPECT_EQ(buffer.sinceLastAttempt, 121);
}

TEST(RecordBufferTest, WriteIsDueAfterFlushEveryAppendsSinceTheLastAttempt) {
  RecordBuffer buffer(3);
  buffer.sinceLastAttempt = 10;
  EXPECT_FALSE(buffer.isDue()) << "an empty buffer is never due";
  buffer.sinceLastAttempt = 0;
  buffer.append(record(1));
  buffer.append(record(2));
  EXPECT_FALSE(buffer.isDue());
  buffer.append(record(3));
  EXPECT_TRUE(buffer.isDue());

  // A failure that names no record keeps everything and waits for three more.
  EXPECT_EQ(buffer.failure(StoreError::sqlite(5, "database is locked")), RecordBuffer::Failure::kept());
  EXPECT_EQ(timestamps(buffer), (std::vector<int64_t>{1, 2, 3}));
  // The kept failure restarted the count at zero, so the three kept records alone no longer make
  // the buffer due.
  EXPECT_FALSE(buffer.isDue());
  buffer.append(record(4));
  buffer.append(record(5));
  EXPECT_FALSE(buffer.isDue());
  buffer.append(record(6));
  EXPECT_TRUE(buffer.isDue());

  buffer.written();
  EXPECT_TRUE(buffer.records.empty());
  EXPECT_EQ(buffer.sinceLastAttempt, 0);
  EXPECT_FALSE(buffer.isDue());
}

TEST(RecordBufferTest, FailureDiscardsOnlyTheRecordTheStoreRefused) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    RecordBuffer::Failure expected;
    std::vector<int64_t> remaining;
  };
  const Case cases[] = {
      {"conflicting", [] { throw StoreError::conflictingRecord(20); }, RecordBuffer::Failure::discarded(20), {10, 20, 30}},
      {"invalid", [] { throw StoreError::invalidRecord(10, "twice in the batch"); },
       RecordBuffer::Failure::discarded(10), {20, 20, 30}},
      {"refused but not buffered", [] { throw StoreError::conflictingRecord(99); }, RecordBuffer::Failure::kept(),
       {10, 20, 20, 30}},
      {"busy", [] { throw StoreError::sqlite(5, "database is locked"); }, RecordBuffer::Failure::kept(),
       {10, 20, 20, 30}},
      {"other type", [] { throw std::runtime_error("disk on fire"); }, RecordBuffer::Failure::kept(),
       {10, 20, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordBuffer buffer(1);
    // Timestamp 20 is appended twice so the cases show that a refusal naming 20 removes one
    // record, not both, leaving {10, 20, 30}.
    for (int64_t t : {10, 20, 20, 30}) {
      buffer.append(record(t));
    }
    try {
      c.thrower();
    } catch (const std::exception& error) {
      EXPECT_EQ(buffer.failure(error), c.expected);
    }
    EXPECT_EQ(timestamps(buffer), c.remaining);
    // Every outcome, kept or discarded, counts as an attempt and restarts the count.
    EXPECT_EQ(buffer.sinceLastAttempt, 0);
  }
}

TEST(RecordBufferTest, DiscardRemovesRecordsNotNewerThanATimestamp) {
  RecordBuffer buffer(5);
  for (int64_t t : {5, 9, 7, 12, 10}) {
    buffer.append(record(t));
  }
  // Timestamps 5, 9 and 7 are at or below 9, so three go; the rest keep their append order, 12
  // before 10, and are not sorted.
  EXPECT_EQ(buffer.discard(9), 3);
  EXPECT_EQ(timestamps(buffer), (std::vector<int64_t>{12, 10}));
  EXPECT_EQ(buffer.discard(4), 0);
  EXPECT_EQ(buffer.sinceLastAttempt, 5) << "discarding is no write attempt";
}

}  // namespace record_buffer_test
