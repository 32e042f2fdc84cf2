#pragma once

#include <cstdint>

namespace MachTime {

// Kernel absolute-time units to nanoseconds: raw × numer ÷ denom (a
// denominator of 0 taken as 1). When raw × numer does not fit in 64 bits it
// is (raw ÷ denom) × numer, and the largest value when that overflows too.
constexpr uint64_t nanoseconds(uint64_t raw, uint64_t numer, uint64_t denom) {
  const uint64_t d = denom == 0 ? 1 : denom;
  uint64_t product = 0;
  if (!__builtin_mul_overflow(raw, numer, &product)) {
    return product / d;
  }
  if (__builtin_mul_overflow(raw / d, numer, &product)) {
    return UINT64_MAX;
  }
  return product;
}

}  // namespace MachTime
