/*
 * Turns a summed double into uint64_t; non-finite or non-positive values give zero.
 */
#include "core/storage/SaturatingUInt64.h"

#include <cmath>

#include "base/Numeric.h"

uint64_t saturatingUInt64(double value) {
  if (!std::isfinite(value) || value <= 0.0) {
    return 0;
  }
  return Numeric::clampToUInt64(value);
}
