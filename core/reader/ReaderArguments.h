#pragma once

#include <cstdint>

// Checks of the arguments of the reader's questions, made before the read
// transaction begins. Each throws StoreError `invalidArgument`.
namespace ReaderArguments {

// "the period needs 0 <= since < until" unless 0 <= since < until.
void checkPeriod(int64_t since, int64_t until);

// "limit must not be negative" for a negative limit.
void checkLimit(int64_t limit);

// "bucketSeconds must be positive" for 0 or less; "bucketSeconds must not
// exceed the period rounded up to whole days" for a bucket longer than that
// (a bucket end beyond the largest time refused the same way). The period
// must have passed checkPeriod.
void checkBucketSeconds(int64_t bucketSeconds, int64_t since, int64_t until);

}  // namespace ReaderArguments
