#pragma once

#include <string>

// What the Timeline screen draws, as ready-to-show values.
struct TimelineScreenContent {
  // One time label under the chart; identified by its date.
  struct AxisLabel {
    // Seconds since 1970.
    double date = 0;
    std::string text;
    // The label stands for the present moment ("Now").
    bool isNow = false;

    double id() const { return date; }

    friend bool operator==(const AxisLabel&, const AxisLabel&) = default;
  };
};
