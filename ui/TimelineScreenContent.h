#pragma once

#include <string>

#include "ui/AppEnvironment.h"

// What the Timeline screen draws, as ready-to-show values.
struct TimelineScreenContent {
  // One time label under the chart; identified by its date.
  struct AxisLabel {
    Date date;
    std::string text;
    // The label stands for the present moment ("Now").
    bool isNow = false;

    Date id() const { return date; }

    friend bool operator==(const AxisLabel&, const AxisLabel&) = default;
  };
};
