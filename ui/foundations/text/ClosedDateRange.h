#pragma once

#include "ui/foundations/environment/AppEnvironment.h"

// A stretch of time that includes both of its ends (lower ≤ upper).
struct ClosedDateRange {
  Date lower;
  Date upper;

  friend bool operator==(const ClosedDateRange&, const ClosedDateRange&) = default;
};
