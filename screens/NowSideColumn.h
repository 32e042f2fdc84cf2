#pragma once

#include <QWidget>

#include "screens/NowActions.h"
#include "ui/features/now/NowWindowContent.h"

class AwakeNoticeView;
class HappeningCard;
class NowTiles;

// The right-hand column of the Now section's wide layout, 10 apart: the
// awake notice when there is one, the tiles, and the happening card.
class NowSideColumn : public QWidget {
  Q_OBJECT

 public:
  static constexpr int columnWidth = 300;

  NowSideColumn(const NowWindowContent& content, NowActions actions, int tilesPerRow, QWidget* parent = nullptr);

  // Null without an awake notice.
  AwakeNoticeView* awakeNotice() const { return awake_; }
  NowTiles* tiles() const { return tiles_; }
  HappeningCard* happeningCard() const { return happening_; }

 private:
  AwakeNoticeView* awake_ = nullptr;
  NowTiles* tiles_;
  HappeningCard* happening_;
};
