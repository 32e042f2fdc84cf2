#include "base/ExactSum.h"

#include <cmath>
#include <utility>

void ExactSum::add(double value) {
  if (!std::isfinite(value)) {
    nonFinite_ += value;
    return;
  }
  // Each partial added to the running value leaves the rounding error of
  // that addition, kept in place of the partial when it is not zero.
  size_t kept = 0;
  for (const double partial : partials_) {
    double larger = value;
    double smaller = partial;
    if (std::fabs(larger) < std::fabs(smaller)) {
      std::swap(larger, smaller);
    }
    const double high = larger + smaller;
    const double low = smaller - (high - larger);
    if (low != 0) {
      partials_[kept++] = low;
    }
    value = high;
  }
  partials_.resize(kept);
  if (!std::isfinite(value)) {
    // The exact sum left the range of a double.
    nonFinite_ += value;
    partials_.clear();
    return;
  }
  if (value != 0) {
    partials_.push_back(value);
  }
}

void ExactSum::add(const ExactSum& other) {
  for (const double partial : other.partials_) {
    add(partial);
  }
  nonFinite_ += other.nonFinite_;
}

double ExactSum::value() const {
  // NaN compares unequal to 0 as well.
  if (nonFinite_ != 0) {
    return nonFinite_;
  }
  if (partials_.empty()) {
    return 0;
  }
  // From the largest partial down, until an addition is inexact: the sum so
  // far, rounded, with the rest below half a unit of its last place except
  // at a tie, which the next partial's sign breaks.
  size_t next = partials_.size() - 1;
  double high = partials_[next];
  double low = 0;
  while (next > 0) {
    const double larger = high;
    const double smaller = partials_[--next];
    high = larger + smaller;
    low = smaller - (high - larger);
    if (low != 0) {
      break;
    }
  }
  if (next > 0 && ((low < 0 && partials_[next - 1] < 0) || (low > 0 && partials_[next - 1] > 0))) {
    // A tie in appearance only: the partials below push it away from `high`.
    const double twice = low * 2;
    const double rounded = high + twice;
    if (twice == rounded - high) {
      high = rounded;
    }
  }
  return high;
}
