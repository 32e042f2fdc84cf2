#pragma once

#include <cstdint>
#include <string>

#include "base/TimeZone.h"

// One local day as the daily tier stores it: from local midnight to the next
// local midnight (23 or 25 hours on a clock change), both ends rounded up to
// the next whole UTC hour, so that in zones with a half-hour offset the day
// covers whole hourly rows. A day's hourly rows are those starting at or
// after `start` and before `end`.
struct LocalDay {
  int64_t start = 0;
  int64_t end = 0;
  // "%04d-%02d-%02d" of the local date.
  std::string date;

  friend bool operator==(const LocalDay&, const LocalDay&) = default;
};

// The local day of `timeZone` that contains the instant t (unix seconds).
LocalDay localDay(int64_t containing, const TimeZone& timeZone);
