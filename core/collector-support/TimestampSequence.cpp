#include "core/collector-support/TimestampSequence.h"

#include <cmath>
#include <limits>

int64_t TimestampSequence::next(double wallClock) {
  int64_t candidate = 0;
  if (wallClock >= static_cast<double>(maximumSeconds)) {
    candidate = maximumSeconds;
  } else if (wallClock > 0) {
    // Below 9e18 the floored value fits.
    candidate = static_cast<int64_t>(std::floor(wallClock));
  }
  int64_t result = candidate;
  if (last && *last >= candidate) {
    result = *last == std::numeric_limits<int64_t>::max() ? *last : *last + 1;
  }
  last = result;
  return result;
}
