#pragma once

#include <optional>
#include <string>

#include "ui/foundations/content/ChipContent.h"

// One of the stat tiles above a chart: a symbol, a label, a big value with its
// unit, and optionally a status chip and a gauge. Identified by `id`.
struct StatTileContent {
  std::string id;
  std::string symbol;
  std::string label;
  // The big number, or "—" when there is none.
  std::string value;
  // Written after the number; may be empty.
  std::string unit;
  std::optional<ChipContent> chip;
  // Fill of the gauge, up to 1.
  std::optional<double> gauge;
  // Draw the gauge in the warning colour.
  bool gaugeWarns = false;

  friend bool operator==(const StatTileContent&, const StatTileContent&) = default;
};

// A tile's big number and its unit.
struct StatTileValue {
  std::string value;
  std::string unit;

  friend bool operator==(const StatTileValue&, const StatTileValue&) = default;
};
