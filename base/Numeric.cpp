#include "base/Numeric.h"

#include <cmath>

namespace Numeric {

namespace {

// Clamps a finite or infinite double into [low, high] of an integer type and
// truncates it. 2^63 and 2^64 are exactly representable as doubles, so the
// comparisons below are exact.
template <typename Integer>
Integer clampTruncated(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double low = static_cast<double>(std::numeric_limits<Integer>::min());
  // max() + 1 is a power of two and exact as a double.
  constexpr double highExclusive = static_cast<double>(std::numeric_limits<Integer>::max() / 2 + 1) * 2.0;
  if (value <= low) {
    return std::numeric_limits<Integer>::min();
  }
  if (value >= highExclusive) {
    return std::numeric_limits<Integer>::max();
  }
  return static_cast<Integer>(value);
}

}  // namespace

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

int64_t clampToInt64(double value) { return clampTruncated<int64_t>(value); }

uint64_t clampToUInt64(double value) { return clampTruncated<uint64_t>(value); }

int32_t clampToInt32(double value) { return clampTruncated<int32_t>(value); }

int64_t roundToInt64(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  return clampToInt64(std::round(value));
}

}  // namespace Numeric
