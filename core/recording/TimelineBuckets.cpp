/*
 * Maps instants to buckets on a zone's local clock. The constructor picks a kind: whole days for
 * multiples of 86400, a daily grid for lengths that divide a day, and a plain fixed grid
 * otherwise. Each local day is built once into constant-offset segments plus its start, and then
 * cached. Days with one offset get their boundaries by arithmetic, and days with a clock change
 * get a boundary list computed from their segments. bucketForSampleAt keeps the last bucket so
 * that runs of samples skip this work.
 */
#include "core/recording/TimelineBuckets.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/Numeric.h"

namespace {

using Numeric::floorDiv;
using Numeric::floorMod;
using Numeric::saturatingMultiply;
using Numeric::saturatingSubtract;

constexpr int64_t kDay = 86400;
// Instants beyond this are far outside what is recorded; clamping them keeps
// all day arithmetic (keys ± a few days, groups of days) free of overflow.
constexpr int64_t kInstantLimit = int64_t{1} << 40;

int64_t clampInstant(int64_t t) { return std::clamp(t, -kInstantLimit, kInstantLimit); }

// 3600 gives 24 × 3600 = 86400, true; 7000 gives 12 × 7000 = 84000, false. The positive check
// guards the division.
bool dividesDay(int64_t seconds) { return seconds > 0 && seconds * (kDay / seconds) == kDay; }

// The instant at which a clock on one of the segments shows the local time L
// of day D: the earliest such instant, a time in a forward gap mapping to the
// change and a repeated time to its first occurrence.
std::optional<int64_t> instantOfLocalTime(int64_t localTime, int64_t key,
                                          const std::vector<TimelineBuckets::Segment>& segments) {
  std::optional<int64_t> best;
  for (const auto& segment : segments) {
    // u is where localTime would fall if this offset held. Clamping to the segment start maps a
    // time skipped by a forward change onto the change. The smallest m across segments picks the
    // first of a repeated time.
    const int64_t u = key + localTime - segment.offset;
    const int64_t m = std::max(u, segment.start);
    const int64_t local = m + segment.offset;
    if (m < segment.end && local >= key && local < key + kDay && (!best || m < *best)) {
      best = m;
    }
  }
  return best;
}

}  // namespace

TimelineBuckets::TimelineBuckets(int64_t bucketSeconds, TimeZone timeZone, int64_t since)
    : TimelineBuckets(bucketSeconds, std::move(timeZone), since, false) {}

TimelineBuckets::TimelineBuckets(int64_t bucketSeconds, TimeZone timeZone, int64_t anchor, bool anchoredAtMidnight)
    : bucketSeconds_(std::max<int64_t>(bucketSeconds, 1)), timeZone_(std::move(timeZone)), kind_(Divisor{}) {
  const int64_t since = clampInstant(anchor);
  const int64_t local = since + timeZone_.offset(since);
  // The key is the local midnight in local seconds. A local time of 100000 gives key 86400 and
  // time of day 13600.
  const int64_t key = floorDiv(local, kDay) * kDay;
  const int64_t localTimeOfDay = anchoredAtMidnight ? 0 : local - key;
  if (bucketSeconds_ % kDay == 0) {
    const int64_t count = bucketSeconds_ / kDay;
    // The phase is the anchor's day number mod count, so groups start on the anchor's day. Day
    // 19000 with a count of 7 gives phase 2.
    kind_ = Days{count, anchoredAtMidnight ? 0 : floorMod(key / kDay, count)};
    timeOfDay_ = localTimeOfDay;
  } else if (dividesDay(bucketSeconds_)) {
    kind_ = Divisor{};
    // Reduced to the first grid time of any day: 13600 with 3600-second buckets gives 2800.
    timeOfDay_ = floorMod(localTimeOfDay, bucketSeconds_);
  } else {
    // The origin is the unclamped anchor, and the time of day is not used.
    kind_ = Fixed{anchor};
    timeOfDay_ = 0;
  }
}

int64_t TimelineBuckets::dayKey(int64_t t) const {
  return floorDiv(t + timeZone_.offset(t), kDay) * kDay;
}

const TimelineBuckets::Day& TimelineBuckets::day(int64_t key) {
  if (auto found = dayCache_.find(key); found != dayCache_.end()) {
    return found->second;
  }
  // Two days before to three days after: enough for the day, its neighbours
  // and any local time of it however large the offsets.
  std::vector<Segment> segments;
  const int64_t end = key + 3 * kDay;
  for (int64_t s = key - 2 * kDay; s < end;) {
    const auto change = timeZone_.nextTransition(s);
    // A transition is taken only if it lies in (s, end], so s strictly grows and the loop ends.
    const int64_t next = change && *change > s && *change <= end ? *change : end;
    segments.push_back(Segment{s, next, timeZone_.offset(s)});
    s = next;
  }
  Day built;
  // If no instant shows 00:00, the day starts at key minus the offset at key.
  built.start = instantOfLocalTime(0, key, segments).value_or(key - timeZone_.offset(key));
  const int64_t dayEnd = instantOfLocalTime(0, key + kDay, segments).value_or(built.start + kDay);
  for (const auto& segment : segments) {
    // Keeps the segments that overlap [start, next day's start); if none overlap, all five days'
    // segments stay.
    if (segment.start < dayEnd && built.start < segment.end) {
      built.segments.push_back(segment);
    }
  }
  if (built.segments.empty()) {
    built.segments = std::move(segments);
  }
  // Clearing drops every cached Day, so a reference from an earlier day() call is invalid after
  // another call; callers copy first.
  if (dayCache_.size() > kDayCacheLimit) {
    dayCache_.clear();
  }
  return dayCache_.emplace(key, std::move(built)).first->second;
}

std::optional<int32_t> TimelineBuckets::uniformOffset(int64_t key) {
  // Copies: building the next day may empty the cache.
  const Day& thisDay = day(key);
  if (thisDay.segments.size() != 1) {
    return std::nullopt;
  }
  const int32_t offset = thisDay.segments.front().offset;
  if (thisDay.start != key - offset) {
    return std::nullopt;
  }
  // thisDay is not read after this call, which may empty the cache.
  if (day(key + kDay).start != key + kDay - offset) {
    return std::nullopt;
  }
  return offset;
}

const std::vector<int64_t>& TimelineBuckets::boundaries(int64_t key) {
  if (const Day& cached = day(key); cached.boundaries) {
    return *cached.boundaries;
  }
  const std::vector<Segment> segments = day(key).segments;
  std::vector<int64_t> list;
  // Walks the local grid times of the day in order.
  for (int64_t localTime = timeOfDay_; localTime < kDay; localTime += bucketSeconds_) {
    const auto b = instantOfLocalTime(localTime, key, segments);
    if (!b) {
      break;
    }
    // Grid times inside a forward gap all map to the change. With hourly buckets and a jump from
    // 2:00 to 3:00, both 2:00 and 3:00 give the change instant, and the second is skipped.
    if (!list.empty() && list.back() >= *b) {
      continue;
    }
    list.push_back(*b);
  }
  // day() finds the entry just built above; the cache is not emptied between.
  Day& entry = dayCache_.at(key);
  entry.boundaries = std::move(list);
  return *entry.boundaries;
}

std::optional<int64_t> TimelineBuckets::lastBoundary(int64_t t, int64_t key) {
  // With one offset the whole day, the last grid time at or before t comes from arithmetic, and no
  // list is built.
  if (const auto offset = uniformOffset(key)) {
    const int64_t x = t + *offset - key;
    // t is before the day's first boundary; the caller then asks the previous day.
    if (x < timeOfDay_) {
      return std::nullopt;
    }
    // The last grid time before 86400: with time of day 2800 and 3600-second buckets,
    // floorDiv(83599, 3600) = 23 gives 85600.
    const int64_t lastGridTime = timeOfDay_ + bucketSeconds_ * floorDiv(kDay - 1 - timeOfDay_, bucketSeconds_);
    const int64_t y = timeOfDay_ + bucketSeconds_ * floorDiv(x - timeOfDay_, bucketSeconds_);
    return key + std::min(lastGridTime, y) - *offset;
  }
  const auto& list = boundaries(key);
  // upper_bound finds the first boundary after t, so the element before it is the last one at or
  // before t.
  const auto after = std::upper_bound(list.begin(), list.end(), t);
  if (after == list.begin()) {
    return std::nullopt;
  }
  return *(after - 1);
}

std::optional<int64_t> TimelineBuckets::firstBoundary(int64_t t, int64_t key) {
  if (const auto offset = uniformOffset(key)) {
    const int64_t x = t + *offset - key;
    if (x < timeOfDay_) {
      return key + timeOfDay_ - *offset;
    }
    const int64_t y = timeOfDay_ + bucketSeconds_ * (floorDiv(x - timeOfDay_, bucketSeconds_) + 1);
    // The next grid time lies in the next day, which the caller asks.
    if (y > kDay - 1) {
      return std::nullopt;
    }
    return key + y - *offset;
  }
  const auto& list = boundaries(key);
  const auto after = std::upper_bound(list.begin(), list.end(), t);
  if (after == list.end()) {
    return std::nullopt;
  }
  return *after;
}

int64_t TimelineBuckets::groupStart(int64_t key) {
  const std::vector<Segment> segments = day(key).segments;
  if (const auto start = instantOfLocalTime(timeOfDay_, key, segments)) {
    return *start;
  }
  // If the group's time of day does not exist on that day, the group starts at the next day's
  // start.
  return day(key + kDay).start;
}

TimelineBuckets::Bucket TimelineBuckets::bucketContaining(int64_t t) {
  if (const auto* fixed = std::get_if<Fixed>(&kind_)) {
    // With origin 100, 7000-second buckets and t = 50, k = floorDiv(−50, 7000) = −1 and the start
    // is −6900.
    const int64_t k = floorDiv(saturatingSubtract(t, fixed->origin), bucketSeconds_);
    const int64_t start = Numeric::saturatingAdd(fixed->origin, saturatingMultiply(k, bucketSeconds_));
    return Bucket{start, Numeric::saturatingAdd(start, bucketSeconds_)};
  }
  const int64_t instant = clampInstant(t);
  const int64_t key = dayKey(instant);
  if (std::holds_alternative<Divisor>(kind_)) {
    auto start = lastBoundary(instant, key);
    if (!start) {
      start = lastBoundary(instant, key - kDay);
    }
    auto end = firstBoundary(instant, key);
    if (!end) {
      end = firstBoundary(instant, key + kDay);
    }
    // The fallbacks are used only when neither neighbouring day yields a boundary.
    return Bucket{start.value_or(instant), end.value_or(instant + bucketSeconds_)};
  }
  const Days& days = std::get<Days>(kind_);
  // Group lengths beyond the supported range are cut to it: keys stay where
  // day arithmetic cannot overflow.
  const int64_t groupLength = std::min(saturatingMultiply(days.count, kDay), 4 * kInstantLimit);
  // Steps back to the nearest day whose number is in phase. With count 7, phase 2 and day 19005,
  // (19005 − 2) mod 7 = 5, so the group starts on day 19000.
  int64_t group = key - floorMod(key / kDay - days.phase, days.count) * kDay;
  group = std::max(group, -4 * kInstantLimit);
  int64_t start = groupStart(group);
  // On the group's first day, before its time of day, t belongs to the previous group.
  if (instant < start) {
    group -= groupLength;
    start = groupStart(group);
  }
  return Bucket{start, groupStart(group + groupLength)};
}

TimelineBuckets::Bucket TimelineBuckets::bucketForSampleAt(int64_t t) {
  // Subtracting 1 from the minimum would overflow, so that value is kept as it is.
  const int64_t covered = t == std::numeric_limits<int64_t>::min() ? t : t - 1;
  if (last_ && last_->start <= covered && covered < last_->end) {
    return *last_;
  }
  last_ = bucketContaining(covered);
  return *last_;
}

int64_t TimelineBuckets::bucketStart(int64_t t, int64_t bucketSeconds, const TimeZone& timeZone) {
  // A length below 1 gives t itself, raised to 0 if negative.
  if (bucketSeconds < 1) {
    return std::max<int64_t>(t, 0);
  }
  if (bucketSeconds % kDay != 0 && !dividesDay(bucketSeconds)) {
    const int64_t local = Numeric::saturatingAdd(t, int64_t{timeZone.offset(t)});
    // The grid follows the zone's offset at t. With offset 3600, 7000-second buckets and t =
    // 10000, the local time 13600 mod 7000 = 6600 gives a start of 3400.
    return std::max<int64_t>(saturatingSubtract(t, floorMod(local, bucketSeconds)), 0);
  }
  // Anchored at midnight: time of day 0 and phase 0, so buckets line up on local midnights.
  TimelineBuckets buckets(bucketSeconds, timeZone, t, true);
  return std::max<int64_t>(buckets.bucketContaining(t).start, 0);
}
