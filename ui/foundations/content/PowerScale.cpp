#include "ui/foundations/content/PowerScale.h"

#include <cmath>

namespace PowerScale {

double maximum(const std::vector<double>& values, std::optional<double> reference, double floor) {
  // Only "smaller than" replaces the running largest value, so a NaN at the
  // front stays (and then reads as nothing to show) while a later one is
  // skipped.
  double largest = values.empty() ? 0 : values.front();
  for (double value : values) {
    if (largest < value) {
      largest = value;
    }
  }
  if (reference && !(largest > *reference)) {
    largest = *reference;
  }
  // Without a reference, nothing above zero (NaN included) gives a top of 0;
  // with one, even a negative reference is scaled and rounded.
  double top = 0;
  if (reference || largest > 0) {
    const double scaled = largest * 1.15;
    const double step = scaled > 50 ? 25 : 5;
    top = step * std::ceil(scaled / step);
  }
  return floor > top ? floor : top;
}

}  // namespace PowerScale
