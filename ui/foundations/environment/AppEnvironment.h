#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "base/TimeZone.h"

// A moment in time, as the app's models pass it around (system clock,
// nanoseconds since the epoch).
using Date = std::chrono::system_clock::time_point;

// The clock and calendar that every model and presentation builder asks
// instead of the system, so that tests and preview data can show the whole app
// at one fixed moment in a chosen time zone.
//
// The calendar is the Gregorian calendar on the zone's local clock: days start
// at TimeZone::startOfLocalDay, and day and hour arithmetic goes through the
// zone. Copies share the same `now` function.
struct AppEnvironment {
  // The current moment. May be called from any thread.
  std::function<Date()> now;
  // The calendar of all day, hour and weekday arithmetic.
  TimeZone calendar = TimeZone::utc();

  AppEnvironment(std::function<Date()> now, TimeZone calendar)
      : now(std::move(now)), calendar(std::move(calendar)) {}

  // The system clock, read on every call, and the process's current zone.
  static AppEnvironment system();
  // A clock that always answers `moment`.
  static AppEnvironment fixed(Date moment, TimeZone calendar);

  // The calendar's time zone.
  const TimeZone& timeZone() const { return calendar; }
};

// Unix seconds of a date, with the fraction.
double unixSeconds(Date date);
// Unix seconds of a date rounded down to a whole second (also before 1970).
int64_t wholeUnixSeconds(Date date);
// The date of unix seconds; values beyond the clock's range are clamped to it
// and NaN is the epoch.
Date dateFromUnixSeconds(double seconds);
// Seconds from `earlier` to `later` (negative when `later` is earlier),
// exact to the nanosecond for dates less than about 104 days apart; the
// difference saturates instead of overflowing.
double secondsBetween(Date later, Date earlier);
