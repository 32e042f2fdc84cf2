#pragma once

#include <optional>
#include <string>

// One app row with a bar: the "Who used it" list of the popover's Battery and
// Today tabs, and the apps of a moment on the Timeline.
struct BarRowContent {
  // Made from the group's identity; unique within its list.
  std::string id;
  std::string name;
  // For the app's icon only.
  std::optional<std::string> bundleID;
  // Drawn when there is no app icon.
  std::string symbol;
  // The figure as shown, such as CPU minutes or watts.
  std::string value;
  // Bar length relative to the first row, 0 to 1.
  double fraction = 0;
  // True for the first row only.
  bool isLeader = false;
  std::string accessibilityLabel;

  friend bool operator==(const BarRowContent&, const BarRowContent&) = default;
};
