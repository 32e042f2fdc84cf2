#pragma once

#include <optional>
#include <string>

#include "ui/foundations/environment/AppEnvironment.h"

// One point of a chart series.
struct PowerSample {
  Date date;
  // Watts on a power chart; on the other charts the metric's own value
  // (cores, percent, gigabytes).
  double watts = 0;
  // The point's hover text, such as the top app at that time.
  std::optional<std::string> detail;

  friend bool operator==(const PowerSample&, const PowerSample&) = default;
};
