#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/GroupRowContent.h"

// The "Using energy now" card.
struct UsingEnergyContent {
  std::string title;
  // Names the unit of the values.
  std::string unitChip;
  // In display order.
  std::vector<GroupRowContent> rows;
  // Empty when there is none.
  std::string footnote;
  // Horizontal slots of every row's sparkline.
  int64_t sparklineSlots = 30;
  // The value drawn at full height in every sparkline; at least 1.
  double sparklineScale = 1;
  // Shown instead of the rows while there is nothing to show.
  std::optional<std::string> placeholder;
  // Written after each row's value text.
  std::string valueSuffix;

  friend bool operator==(const UsingEnergyContent&, const UsingEnergyContent&) = default;
};
