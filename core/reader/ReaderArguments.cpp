/*
 * Validates the reader's period, row limit and bucket length, each failure throwing
 * invalidArgument before any read begins.
 */
#include "core/reader/ReaderArguments.h"

#include <limits>

#include "core/storage/StoreError.h"

namespace {

constexpr int64_t secondsPerDay = 86400;

}  // namespace

namespace ReaderArguments {

void checkPeriod(int64_t since, int64_t until) {
  if (since < 0 || since >= until) {
    throw StoreError::invalidArgument("the period needs 0 <= since < until");
  }
}

void checkLimit(int64_t limit) {
  if (limit < 0) {
    throw StoreError::invalidArgument("limit must not be negative");
  }
}

void checkBucketSeconds(int64_t bucketSeconds, int64_t since, int64_t until) {
  if (bucketSeconds <= 0) {
    throw StoreError::invalidArgument("bucketSeconds must be positive");
  }
  constexpr int64_t largest = std::numeric_limits<int64_t>::max();
  // 0 <= since < until, so the difference cannot overflow.
  const int64_t period = until - since;
  // Rounds up to whole days: 90000 seconds gives 2 days, or 172800 seconds, while exactly 86400
  // gives 1 day.
  const int64_t days = period / secondsPerDay + (period % secondsPerDay != 0 ? 1 : 0);
  // Saturates at the largest int64 instead of letting the product overflow.
  const int64_t roundedPeriod = days > largest / secondsPerDay ? largest : days * secondsPerDay;
  // Every bucket ends at most bucketSeconds after a start no later than until.
  if (bucketSeconds > roundedPeriod || bucketSeconds > largest - until) {
    throw StoreError::invalidArgument("bucketSeconds must not exceed the period rounded up to whole days");
  }
}

}  // namespace ReaderArguments
