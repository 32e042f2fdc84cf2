#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/GroupRowContent.h"

// One row of the Consumers list: an app group, or under the battery metric
// one of the rows for energy no single app accounts for. Identified by `id`
// within its list.
struct ConsumerRow {
  // What the row stands for; `remainder` rows appear only under the battery metric.
  enum class Kind { app, system, otherUsers, simulator, remainder };

  std::string id;
  Kind kind = Kind::app;
  std::string name;
  std::string subtitle;
  // For the app's icon only.
  std::optional<std::string> bundleID;
  // Drawn when there is no app icon.
  std::string symbol;
  // The first column's number, without its unit.
  std::string value;
  // The second column's number, when the metric has one.
  std::optional<std::string> secondaryValue;
  // The bar's length, 0 to 1.
  double fraction = 0;
  bool isLeader = false;
  // Shown when the row is expanded.
  std::optional<std::string> explanation;
  // The app's busiest processes, shown when the row is expanded.
  std::vector<GroupRowContent::SubRow> processes;
  std::string accessibilityLabel;

  // Only a row with something to show under it expands.
  bool isExpandable() const { return explanation.has_value() || !processes.empty(); }

  friend bool operator==(const ConsumerRow&, const ConsumerRow&) = default;
};
