#pragma once

#include <optional>
#include <string>

// One row of the "Who used it" list of the popover's Battery and Today tabs.
struct BarRowContent {
  // The group's stored name, "|" and its bundle id (or nothing).
  std::string id;
  std::string name;
  // For the app's icon only.
  std::optional<std::string> bundleID;
  // Drawn when there is no app icon.
  std::string symbol;
  // CPU minutes without a unit.
  std::string value;
  // Bar length relative to the first row, 0 to 1.
  double fraction = 0;
  // True for the first row only.
  bool isLeader = false;
  std::string accessibilityLabel;

  friend bool operator==(const BarRowContent&, const BarRowContent&) = default;
};
