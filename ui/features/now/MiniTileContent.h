#pragma once

#include <optional>
#include <string>

// One small figure tile of the Now section: "memory", "disk", "thermal",
// "cpu" or "gpu".
struct MiniTileContent {
  std::string id;
  std::string label;
  std::string value;
  // Drawn after the figure.
  std::optional<std::string> unit;
  // The small line under the figure.
  std::optional<std::string> detail;
  // Drawn in the tile's warning style.
  bool isElevated = false;

  friend bool operator==(const MiniTileContent&, const MiniTileContent&) = default;
};
