/*
 * Stacks the awake notice when there is one, the tiles and the happening card in a column 10
 * apart. It is built once from the content it is given and has no update of its own.
 */
#include "screens/NowSideColumn.h"

#include "design/RowLayout.h"
#include "design/WindowRows.h"
#include "screens/ContentText.h"
#include "screens/HappeningCard.h"
#include "screens/NowTiles.h"

NowSideColumn::NowSideColumn(const NowWindowContent& content, NowActions actions, int tilesPerRow, QWidget* parent)
    : QWidget(parent) {
  auto* column = RowLayout::column(this, 10);
  if (content.awake) {
    awake_ = new AwakeNoticeView(ContentText::text(content.awake->title), ContentText::text(content.awake->detail));
    column->addWidget(awake_);
  }
  tiles_ = new NowTiles(content.tiles, tilesPerRow);
  column->addWidget(tiles_);
  // No tiles take no room, not even the column's spacing.
  tiles_->setVisible(!content.tiles.empty());
  // The actions are moved into the happening card, the only child that takes them.
  happening_ = new HappeningCard(content.happening, std::move(actions));
  column->addWidget(happening_);
}
