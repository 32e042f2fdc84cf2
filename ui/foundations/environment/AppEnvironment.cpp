#include "ui/foundations/environment/AppEnvironment.h"

#include <cmath>

#include "base/Numeric.h"

AppEnvironment AppEnvironment::system() {
  return AppEnvironment([] { return std::chrono::system_clock::now(); }, TimeZone::current());
}

AppEnvironment AppEnvironment::fixed(Date moment, TimeZone calendar) {
  return AppEnvironment([moment] { return moment; }, std::move(calendar));
}

double unixSeconds(Date date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}

int64_t wholeUnixSeconds(Date date) {
  return std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
}

Date dateFromUnixSeconds(double seconds) {
  using Ticks = Date::duration;
  if (std::isnan(seconds)) {
    return Date{};
  }
  // About ±292 years around the epoch fit the clock's nanoseconds.
  constexpr double limit = 9.2e9;
  if (seconds >= limit) {
    return Date::max();
  }
  if (seconds <= -limit) {
    return Date::min();
  }
  // Whole seconds and the fraction apart: a double's product with 1e9 would
  // lose the last hundreds of nanoseconds of today's dates.
  const double whole = std::floor(seconds);
  const auto fraction = std::chrono::round<Ticks>(std::chrono::duration<double>(seconds - whole));
  return Date{std::chrono::seconds(static_cast<int64_t>(whole)) + fraction};
}

double secondsBetween(Date later, Date earlier) {
  const int64_t ticks =
      Numeric::saturatingSubtract(later.time_since_epoch().count(), earlier.time_since_epoch().count());
  return std::chrono::duration<double>(Date::duration(ticks)).count();
}
