#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/ConsumerRow.h"
#include "ui/features/consumers/ConsumerScope.h"

// Everything the Consumers screen draws for one scope, metric and period.
struct ConsumersContent {
  // One scope chip; identified by the scope's raw value.
  struct ScopeItem {
    ConsumerScope scope = ConsumerScope::all;
    // "All", or the title with its count: "Apps 12".
    std::string label;
    bool isEnabled = true;

    friend bool operator==(const ScopeItem&, const ScopeItem&) = default;
  };

  // The chips, in the order all, apps, system (this system runs no
  // simulators, so they have none).
  std::vector<ScopeItem> scopes;
  // One heading per value column.
  std::vector<std::string> columns;
  // The sentence above the list.
  std::string summary;
  std::vector<ConsumerRow> rows;
  // Shown instead of rows; absent when there are rows.
  std::optional<std::string> emptyLine;
  // Shown under the list, in order.
  std::vector<std::string> notes;

  friend bool operator==(const ConsumersContent&, const ConsumersContent&) = default;
};
