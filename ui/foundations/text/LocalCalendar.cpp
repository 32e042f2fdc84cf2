/*
 * Date arithmetic works in ticks of Date's own duration: whole unix seconds are scaled by
 * ticksPerSecond, local-day questions go to the TimeZone in whole seconds, and any sub-second
 * ticks are carried past it. Every product and sum goes through Numeric's saturating helpers.
 */
#include "ui/foundations/text/LocalCalendar.h"

#include "base/Numeric.h"

namespace LocalCalendar {

namespace {

constexpr int64_t ticksPerSecond = std::chrono::duration_cast<Date::duration>(std::chrono::seconds(1)).count();

Date fromTicks(int64_t ticks) { return Date(Date::duration(ticks)); }

}  // namespace

Date dateFromWholeSeconds(int64_t seconds) { return fromTicks(Numeric::saturatingMultiply(seconds, ticksPerSecond)); }

Date addingSeconds(Date date, int64_t seconds) {
  return fromTicks(
      Numeric::saturatingAdd(date.time_since_epoch().count(), Numeric::saturatingMultiply(seconds, ticksPerSecond)));
}

Date startOfDay(Date date, const TimeZone& zone) {
  return dateFromWholeSeconds(zone.startOfLocalDay(wholeUnixSeconds(date)));
}

Date addingDays(Date date, int64_t days, const TimeZone& zone) {
  const int64_t whole = wholeUnixSeconds(date);
  // The ticks below the whole second, which the zone never sees: a date at 100.25 s has whole 100
  // and a fraction of 0.25 s, which is added back after the zone has moved 100.
  const Date::duration fraction = date - dateFromWholeSeconds(whole);
  return fromTicks(Numeric::saturatingAdd(
      dateFromWholeSeconds(zone.addingLocalDays(whole, days)).time_since_epoch().count(), fraction.count()));
}

bool sameDay(Date a, Date b, const TimeZone& zone) { return startOfDay(a, zone) == startOfDay(b, zone); }

}  // namespace LocalCalendar
