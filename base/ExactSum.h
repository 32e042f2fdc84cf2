#pragma once

#include <vector>

// A sum of doubles rounded once: value() is the double nearest the exact sum
// of every value added (ties to even), so it does not depend on the order the
// values came in, nor on how they were split into sums added together later.
// The exact sum is kept as a few non-overlapping doubles of increasing
// magnitude (Shewchuk's partials), usually two or three.
// A non-finite value makes the sum non-finite: infinity of its sign, or NaN
// once both infinities or a NaN were added. A sum beyond the range of a
// double is infinite.
class ExactSum {
 public:
  void add(double value);
  // Adds everything another sum holds.
  void add(const ExactSum& other);

  double value() const;

 private:
  std::vector<double> partials_;
  // The sum of the non-finite values added, and of partials that overflowed.
  double nonFinite_ = 0;
};
