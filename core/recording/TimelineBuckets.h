#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/TimeZone.h"

// Cuts a period into timeline buckets that follow a zone's local clock: day
// buckets run from local midnight to local midnight (23 or 25 hours on a clock
// change), divisions of a day start on local clock times, and lengths that fit
// neither run on a fixed grid.
//
// A value with caches: each user owns its copy, and one copy is used from one
// thread at a time. The caches depend only on the zone and the day, so
// emptying them never changes a result. All times are unix seconds.
class TimelineBuckets {
 public:
  // A bucket: the half-open range [start, end).
  struct Bucket {
    int64_t start = 0;
    int64_t end = 0;
    friend bool operator==(const Bucket&, const Bucket&) = default;
  };

  // Buckets of `count` local days; a bucket starts at timeOfDay on each day
  // whose day number n has (n − phase) mod count = 0.
  struct Days {
    int64_t count = 1;
    int64_t phase = 0;
    friend bool operator==(const Days&, const Days&) = default;
  };
  // A plain grid of bucketSeconds through the instant `origin`, ignoring the zone.
  struct Fixed {
    int64_t origin = 0;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  // bucketSeconds divides a day: every local day is cut at timeOfDay,
  // timeOfDay + bucketSeconds, … up to 86399.
  struct Divisor {
    friend bool operator==(const Divisor&, const Divisor&) = default;
  };
  using Kind = std::variant<Days, Fixed, Divisor>;

  // [start, end) with the zone's offset throughout.
  struct Segment {
    int64_t start = 0;
    int64_t end = 0;
    int32_t offset = 0;
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  struct Day {
    int64_t start = 0;  // the local midnight (or the change when it is skipped)
    std::vector<Segment> segments;
    std::optional<std::vector<int64_t>> boundaries;  // divisor bucket starts of a day with a clock change
  };

  // The day cache is emptied when it already holds more than this many days.
  static constexpr size_t kDayCacheLimit = 4096;

  // Buckets of a timeline that starts at `since`: the first bucket starts
  // exactly there and later ones keep since's local clock time. A length
  // below 1 counts as 1 (callers check it first).
  TimelineBuckets(int64_t bucketSeconds, TimeZone timeZone, int64_t since);

  // The bucket with start ≤ t < end.
  Bucket bucketContaining(int64_t t);

  // The bucket of a sample stamped t, which covers the time up to t: the
  // bucket of t − 1, so a sample exactly on a boundary belongs to the bucket
  // that ends there. Consecutive samples of one bucket are answered from the
  // last result without any zone work.
  Bucket bucketForSampleAt(int64_t t);

  // The start of the bucket of length bucketSeconds that holds t, on the zone's
  // local clock anchored at local midnight (lengths that neither divide nor
  // are multiples of a day use a grid offset by the zone's offset at t). Never
  // negative, never after t (for t ≥ 0).
  static int64_t bucketStart(int64_t t, int64_t bucketSeconds, const TimeZone& timeZone);

  int64_t bucketSeconds() const { return bucketSeconds_; }
  const TimeZone& timeZone() const { return timeZone_; }
  const Kind& kind() const { return kind_; }
  int64_t timeOfDay() const { return timeOfDay_; }
  size_t cachedDays() const { return dayCache_.size(); }

 private:
  TimelineBuckets(int64_t bucketSeconds, TimeZone timeZone, int64_t anchor, bool anchoredAtMidnight);

  int64_t dayKey(int64_t t) const;
  const Day& day(int64_t key);
  std::optional<int32_t> uniformOffset(int64_t key);
  const std::vector<int64_t>& boundaries(int64_t key);
  std::optional<int64_t> lastBoundary(int64_t t, int64_t key);
  std::optional<int64_t> firstBoundary(int64_t t, int64_t key);
  int64_t groupStart(int64_t key);

  int64_t bucketSeconds_;
  TimeZone timeZone_;
  Kind kind_;
  int64_t timeOfDay_ = 0;
  std::optional<Bucket> last_;
  std::unordered_map<int64_t, Day> dayCache_;
};
