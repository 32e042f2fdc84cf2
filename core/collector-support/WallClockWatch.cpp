/*
 * Turns each record timestamp and wall clock into at most one event per change of state; isBehind
 * is the only state kept between calls.
 */
#include "core/collector-support/WallClockWatch.h"

#include <cmath>

#include "core/collector-support/TimestampSequence.h"
#include "base/Numeric.h"

std::optional<WallClockWatch::Event> WallClockWatch::observe(int64_t timestamp, int64_t tolerance, double wallClock) {
  if (!std::isfinite(wallClock) || wallClock < 0 || wallClock >= static_cast<double>(TimestampSequence::maximumSeconds)) {
    return std::nullopt;
  }
  // Saturating, so extreme timestamps cannot overflow: timestamp 1000 and wall clock 990.4 give
  // lag 10.
  const int64_t lag = Numeric::saturatingSubtract(timestamp, static_cast<int64_t>(std::floor(wallClock)));
  if (isBehind) {
    if (lag <= 0) {
      isBehind = false;
      return Event::caughtUp();
    }
    return std::nullopt;
  }
  if (lag > tolerance) {
    isBehind = true;
    return Event::wentBack(lag);
  }
  return std::nullopt;
}
