#pragma once

#include <optional>
#include <string>
#include <vector>

// One row of an energy list: an app, the system services, or everything else.
// Identified by `id` in its list: "app:" + the group's key, "system",
// "everything-else"; other lists add ids of their own.
struct GroupRowContent {
  // How strongly the row is drawn: the biggest consumer, other rows, summary rows.
  enum class Emphasis { top, normal, rest };

  // A process line shown under an expanded row; identified by `id` within it.
  struct SubRow {
    std::string id;
    std::string name;
    // The value with its unit.
    std::string value;
    std::optional<std::string> secondaryValue;

    friend bool operator==(const SubRow&, const SubRow&) = default;
  };

  std::string id;
  std::string name;
  // For the app's icon only.
  std::optional<std::string> bundleID;
  // Drawn when there is no app icon.
  std::string symbol;
  // The number without its unit; the list's value suffix follows it.
  std::string valueText;
  std::optional<double> watts;
  std::optional<std::string> chip;
  // Recent watts, oldest first.
  std::vector<double> sparkline;
  // The usual watts for this weekday and hour, marked against the sparkline.
  std::optional<double> usualWatts;
  Emphasis emphasis = Emphasis::normal;
  // The whole row as one spoken sentence.
  std::string accessibilityLabel;
  // The line under the name.
  std::optional<std::string> meta;
  // Empty when the row cannot expand.
  std::vector<SubRow> subRows;

  friend bool operator==(const GroupRowContent&, const GroupRowContent&) = default;
};
