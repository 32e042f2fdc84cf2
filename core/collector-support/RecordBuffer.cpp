/*
 * Pending records live in a vector with a count of appends since the last write attempt. append
 * trims the oldest beyond capacity, isDue compares the count with flushEvery, and written or
 * failure reset it; failure also drops one refused record.
 */
#include "core/collector-support/RecordBuffer.h"

#include <algorithm>
#include <optional>

#include "base/Numeric.h"
#include "core/storage/StoreError.h"

RecordBuffer::RecordBuffer(int64_t flushEvery, int64_t capacity)
    : capacity(std::max<int64_t>(capacity, 1)), flushEvery(std::max<int64_t>(flushEvery, 1)) {}

int64_t RecordBuffer::append(IntervalRecord record) {
  records.push_back(std::move(record));
  // The saturating add keeps the count from overflowing when no attempt resets it for a long time.
  sinceLastAttempt = Numeric::saturatingAdd(sinceLastAttempt, int64_t{1});
  // Example: capacity 120 and 121 records give excess 1, so the oldest record is erased and 1 is
  // returned.
  const int64_t limit = std::max<int64_t>(capacity, 1);
  const int64_t count = static_cast<int64_t>(records.size());
  if (count <= limit) {
    return 0;
  }
  const int64_t excess = count - limit;
  records.erase(records.begin(), records.begin() + excess);
  return excess;
}

bool RecordBuffer::isDue() const { return !records.empty() && sinceLastAttempt >= flushEvery; }

void RecordBuffer::written() {
  records.clear();
  sinceLastAttempt = 0;
}

RecordBuffer::Failure RecordBuffer::failure(const std::exception& error) {
  sinceLastAttempt = 0;
  // Only a StoreError can name a refused timestamp; any other exception leaves every record in
  // place.
  const auto* storeError = dynamic_cast<const StoreError*>(&error);
  if (storeError == nullptr) {
    return Failure::kept();
  }
  std::optional<int64_t> refused;
  if (const auto* conflicting = storeError->as<StoreError::ConflictingRecord>()) {
    refused = conflicting->timestamp;
  } else if (const auto* invalid = storeError->as<StoreError::InvalidRecord>()) {
    refused = invalid->timestamp;
  }
  if (!refused) {
    return Failure::kept();
  }
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const IntervalRecord& record) { return record.timestamp == *refused; });
  if (found == records.end()) {
    return Failure::kept();
  }
  records.erase(found);
  return Failure::discarded(*refused);
}

int64_t RecordBuffer::discard(int64_t notNewerThan) {
  // remove_if moves the kept records forward in order and leaves the removed ones at the tail,
  // which the erase below drops.
  const auto kept = std::remove_if(records.begin(), records.end(),
                                   [&](const IntervalRecord& record) { return record.timestamp <= notNewerThan; });
  const int64_t removed = static_cast<int64_t>(records.end() - kept);
  records.erase(kept, records.end());
  return removed;
}
