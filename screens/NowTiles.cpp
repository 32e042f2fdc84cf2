/*
 * Lays out MiniTile widgets in a grid, filling each row left to right. It keeps them in rows_ so
 * that update can find each tile by index and swap only those whose fields changed. The grid's
 * shape is fixed when it is built.
 */
#include "screens/NowTiles.h"

#include <QGridLayout>

#include <algorithm>

#include "design/WindowRows.h"
#include "screens/ContentText.h"

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) {
    return std::nullopt;
  }
  return ContentText::text(*text);
}

MiniTile::Fields fieldsOf(const MiniTileContent& tile) {
  return {ContentText::text(tile.label), ContentText::text(tile.value), optionalText(tile.unit),
          optionalText(tile.detail), tile.isElevated};
}

}  // namespace

NowTiles::NowTiles(std::vector<MiniTileContent> tiles, int perRow, QWidget* parent)
    : QWidget(parent), perRow_(std::max(perRow, 1)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(spacing);
  for (int column = 0; column < perRow_; ++column) {
    grid->setColumnStretch(column, 1);
  }
  for (size_t index = 0; index < tiles.size(); ++index) {
    const MiniTileContent& tile = tiles[index];
    // With perRow_ at 4, index 5 lands in row 1, column 1; a new row vector starts whenever the
    // row index reaches rows_.size().
    const int row = int(index) / perRow_;
    if (size_t(row) == rows_.size()) {
      rows_.emplace_back();
    }
    // Expanding both ways, so each tile fills its cell and a row's tiles
    // share its height.
    auto* view = new MiniTile(fieldsOf(tile));
    grid->addWidget(view, row, int(index) % perRow_);
    rows_.back().push_back(view);
  }
}

bool NowTiles::update(const std::vector<MiniTileContent>& tiles) {
  size_t count = 0;
  for (const std::vector<MiniTile*>& row : rows_) {
    count += row.size();
  }
  // The index arithmetic below assumes the same grid shape, so a different count is refused before
  // anything is touched.
  if (count != tiles.size()) {
    return false;
  }
  auto* grid = static_cast<QGridLayout*>(layout());
  for (size_t index = 0; index < tiles.size(); ++index) {
    MiniTile*& shown = rows_[index / size_t(perRow_)][index % size_t(perRow_)];
    MiniTile::Fields fields = fieldsOf(tiles[index]);
    if (fields == shown->fields()) {
      continue;
    }
    auto* view = new MiniTile(std::move(fields));
    // replaceWidget returns the old layout item, which is deleted here. The old tile is hidden now
    // and deleted later, and the reference writes the new tile into rows_ in place.
    delete grid->replaceWidget(shown, view);
    view->show();
    shown->hide();
    shown->deleteLater();
    shown = view;
  }
  return true;
}
