#pragma once

#include <cstdint>
#include <limits>

// Arithmetic on figures that come from outside (kernel counters, stored rows,
// the system's floating-point readings). None of it may overflow or convert
// out of range: sums saturate, differences of counters that went backwards
// are 0, and doubles are clamped before they become integers.
namespace Numeric {

// a + b, or the maximum when the sum does not fit.
constexpr uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<uint64_t>::max() : sum;
}

constexpr int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

constexpr uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return product;
}

constexpr int64_t saturatingSubtract(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) {
    return b > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return difference;
}

constexpr int64_t saturatingMultiply(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return product;
}

// Division rounding toward negative infinity, and the remainder that goes with
// it (its sign is that of b). b must not be 0; a / b must fit.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t quotient = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

constexpr int64_t floorMod(int64_t a, int64_t b) {
  const int64_t remainder = a % b;
  return (remainder != 0 && ((remainder < 0) != (b < 0))) ? remainder + b : remainder;
}

// The change of a cumulative counter: later − earlier, or 0 when it went backwards.
constexpr uint64_t counterDelta(uint64_t earlier, uint64_t later) {
  return later >= earlier ? later - earlier : 0;
}

// An unsigned count as stored in a signed 64-bit column: above the signed
// maximum it is stored as that maximum.
constexpr int64_t storedCount(uint64_t value) {
  constexpr uint64_t maximum = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(value > maximum ? maximum : value);
}

// A non-finite figure read from the system becomes 0.
double finiteOrZero(double value);

// Truncates toward zero into the integer range; NaN gives 0, values beyond
// the range give the nearest end.
int64_t clampToInt64(double value);
uint64_t clampToUInt64(double value);
int32_t clampToInt32(double value);

// Rounds half away from zero, then clamps as above.
int64_t roundToInt64(double value);

}  // namespace Numeric
