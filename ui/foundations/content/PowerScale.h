#pragma once

#include <optional>
#include <vector>

// The top of a chart's value axis: a round number a little above the largest
// plotted value (and above a reference line, when there is one), never below a
// floor the caller picks.
namespace PowerScale {

// `values` are the plotted values in the order drawn; the largest is found by
// scanning from the first, so a leading NaN is never replaced. The top is
// 1.15 × that largest value rounded up to a multiple of 5, or of 25 above 50.
double maximum(const std::vector<double>& values, std::optional<double> reference, double floor);

}  // namespace PowerScale
