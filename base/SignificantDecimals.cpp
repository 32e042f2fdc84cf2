/*
 * Chooses a figure's decimals from its magnitude.
 */
#include "base/SignificantDecimals.h"

#include <algorithm>
#include <cmath>

namespace Numeric {

int significantDecimals(double value) {
  const double a = std::fabs(value);
  if (a >= 9.95) {
    return 0;
  }
  if (value == 0 || !std::isfinite(value) || a >= 0.995) {
    return 1;
  }
  const double exponent = std::floor(std::log10(a));
  // For 0.042 the exponent is -2, giving 3; from 0.001 down it stops at 4.
  return static_cast<int>(std::min(1.0 - exponent, 4.0));
}

}  // namespace Numeric
