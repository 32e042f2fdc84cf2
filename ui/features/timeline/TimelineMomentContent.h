#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/BarRowContent.h"

// The card about the moment selected on the Timeline chart.
struct TimelineMomentContent {
  // "At 10:31" or "10:30–10:35".
  std::string title;
  // Whole-machine power and battery charge.
  std::optional<std::string> subtitle;
  // The busiest apps then, at most six.
  std::vector<BarRowContent> rows;
  // Shown instead of or above the rows.
  std::optional<std::string> placeholder;
  // What the rows' numbers mean.
  std::optional<std::string> footnote;
  std::string accessibilityLabel;

  friend bool operator==(const TimelineMomentContent&, const TimelineMomentContent&) = default;
};
