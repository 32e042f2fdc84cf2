/*
 * Hands out strictly increasing second stamps from a wall clock. next rounds the clock with
 * wholeSeconds, and followBack and continueAfter switch a ceiling on and off. While the ceiling is
 * set, next stays below it, and ending that raises last to resumeAfter.
 */
#include "core/collector-support/TimestampSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

int64_t TimestampSequence::wholeSeconds(double wallClock) {
  if (wallClock >= static_cast<double>(maximumSeconds)) {
    return maximumSeconds;
  }
  // Below 9e18 the floored value fits.
  return wallClock > 0 ? static_cast<int64_t>(std::floor(wallClock)) : 0;
}

bool TimestampSequence::endsFollowing(double wallClock) const {
  return ceiling && (wholeSeconds(wallClock) >= *ceiling || (last && *last >= *ceiling - 1));
}

int64_t TimestampSequence::next(double wallClock) {
  const int64_t candidate = wholeSeconds(wallClock);
  if (ceiling) {
    if (endsFollowing(wallClock)) {
      // For example, with resumeAfter 500 and last 120, last becomes 500 and the code below
      // returns 501 unless the clock is already later.
      last = std::max(last.value_or(resumeAfter), resumeAfter);
      ceiling.reset();
    } else {
      const int64_t result = last && *last >= candidate ? *last + 1 : candidate;
      last = result;
      return result;
    }
  }
  int64_t result = candidate;
  if (last && *last >= candidate) {
    result = *last == std::numeric_limits<int64_t>::max() ? *last : *last + 1;
  }
  last = result;
  return result;
}

void TimestampSequence::followBack(int64_t below, int64_t ceilingStamp) {
  resumeAfter = std::max(last.value_or(below), resumeAfter);
  last = below;
  ceiling = ceilingStamp;
}

void TimestampSequence::continueAfter(int64_t newest) {
  last = newest;
  ceiling.reset();
}
