#pragma once

#include <QWidget>

#include <vector>

#include "ui/features/now/MiniTileContent.h"

class MiniTile;

// The Now section's small figure tiles in a grid of `perRow` columns, 10
// apart both ways; the last row may be short, its tiles in the first
// columns. The tiles of a row are all as tall as its tallest.
class NowTiles : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 10;

  NowTiles(std::vector<MiniTileContent> tiles, int perRow, QWidget* parent = nullptr);

  // Takes the figures of as many tiles as are shown, drawing anew only the
  // tiles that changed; false, changing nothing, for another count.
  bool update(const std::vector<MiniTileContent>& tiles);

  int perRow() const { return perRow_; }
  // The tiles of each grid row, top to bottom.
  const std::vector<std::vector<MiniTile*>>& rows() const { return rows_; }

 private:
  int perRow_;
  std::vector<std::vector<MiniTile*>> rows_;
};
