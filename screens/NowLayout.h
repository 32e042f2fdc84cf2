#pragma once

// How the Now section arranges its cards for the width it has: the energy
// card beside a side column (wide), or everything in one column with the
// hero card's headline beside its chart (medium) or above it (narrow).
enum class NowLayout { wide, medium, narrow };

namespace NowLayouts {

inline constexpr double wideFrom = 796;
inline constexpr double mediumFrom = 640;
// Below this the tiles come two to a row.
inline constexpr double fourTilesFrom = 560;

constexpr NowLayout forWidth(double width) {
  if (width >= wideFrom) {
    return NowLayout::wide;
  }
  return width >= mediumFrom ? NowLayout::medium : NowLayout::narrow;
}

// Tiles per row when the tiles sit in the section's own column.
constexpr int tilesPerRow(double width) { return width >= fourTilesFrom ? 4 : 2; }

}  // namespace NowLayouts
