#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "design/Binding.h"
#include "design/TimelineParts.h"
#include "screens/ScreenScroll.h"
#include "screens/TimelineActions.h"
#include "ui/features/timeline/TimelineScreenContent.h"

class Card;
class NoticeCard;
class QBoxLayout;
class QGridLayout;
class TimelineChartCard;
class TimelineEventsCard;
class TimelineMomentCard;

// The Timeline section: one window of recorded history as a grid of stat
// tiles, the chart card, the "What happened" card and, while a moment is
// picked, the moment card. From a content width of 780 the chart card stands
// beside a 296 wide column of the moment and events cards, else all follow one
// another; the tiles stand four to a row from 720, else two, and a row is
// never wider than the tiles there are (three without a battery). A message
// replaces everything; without content a card says the day is being read,
// and while content is being read for a window (a step), the chart card alone
// shows, with that window's controls and the reading line, while the tiles,
// the side column and the chart card keep the room they had, so that the
// controls stay under the pointer.
// The selected moment belongs to the host: the chart, Clear, Esc and a click
// on the empty background write it; the host answers with the moment's card.
class TimelineScreen : public ScreenScroll {
  Q_OBJECT

 public:
  struct Fields {
    // Absent while the window is being read.
    std::optional<TimelineScreenContent> content;
    // Replaces the whole section, also when content is present.
    std::optional<StateMessage> message;
    TimelineActions actions;
    Binding<std::optional<Date>> selection;
    // A moment the chart shows its hover read-out for; the app passes none.
    std::optional<Date> previewHover;
  };

  static constexpr int initialWidth = 952;
  static constexpr int wideThreshold = 780;
  static constexpr int fourTilesThreshold = 720;
  static constexpr int sideColumnWidth = 296;
  static constexpr int spacing = 16;
  static constexpr int tileSpacing = 14;

  explicit TimelineScreen(Fields fields, QWidget* parent = nullptr);

  // The host's new fields. What did not change stays in place: the measured
  // width, the chart's hover and the scroll position.
  void update(Fields fields);

  // What a tile of the content draws.
  static StatTile::Fields tileFields(const StatTileContent& tile);
  // The tiles' rows for a column count: the start index of each row.
  static std::vector<size_t> rowStarts(size_t tileCount, int columns);

  // The content width last measured; 952 until the first measurement.
  int measuredWidth() const { return width_; }
  int columns() const { return width_ >= fourTilesThreshold ? 4 : 2; }
  bool isWide() const { return width_ >= wideThreshold; }

  // Null while a message or the loading card shows; its tiles are hidden
  // while the content is being read, keeping their room.
  QWidget* tileGrid() const { return tileGrid_; }
  const std::vector<StatTile*>& tiles() const { return tiles_; }
  TimelineChartCard* chartCard() const { return chartCard_; }
  TimelineEventsCard* eventsCard() const { return eventsCard_; }
  // Null without a moment.
  TimelineMomentCard* momentCard() const { return momentCard_; }
  // The column of the moment and events cards: 296 wide when wide.
  QWidget* sideColumn() const { return sideColumn_; }
  // Null without a message.
  NoticeCard* noticeCard() const { return notice_; }
  // "Reading the day…"; null unless shown.
  Card* loadingCard() const { return loading_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TimelineActions forwardingActions() const;
  Binding<std::optional<Date>> forwardingSelection() const;
  void backgroundTapped();
  void clearSelection();
  void build();
  void buildDay(const TimelineScreenContent& content);
  void buildTiles(const std::vector<StatTileContent>& tiles);
  void dropDay();
  // Hides the tiles and holds the room of the day shown while `reading`,
  // else shows them and lets the blocks take their own heights.
  void placeTiles(bool reading);
  void holdPlaces();
  void releasePlaces();
  // The chart card's width at the measured width.
  int chartCardWidth() const;
  void arrange();
  void measured(int width);

  Fields fields_;
  // The host's latest actions and selection, which every card calls through.
  std::shared_ptr<TimelineActions> actions_;
  std::shared_ptr<Binding<std::optional<Date>>> selection_;
  int width_ = initialWidth;
  // The content the day layout was last built from.
  std::optional<TimelineScreenContent> shown_;

  QBoxLayout* layout_;
  NoticeCard* notice_ = nullptr;
  Card* loading_ = nullptr;
  QWidget* tileGrid_ = nullptr;
  QGridLayout* grid_ = nullptr;
  std::vector<StatTile*> tiles_;
  // What the tiles were built from, also while the content is being read.
  std::vector<StatTileContent> tilesBuilt_;
  int gridColumns_ = 0;
  // The widest the date stepper's title has been in the span shown.
  int stepperTitleWidth_ = 0;
  TimelineSpan stepperSpan_ = TimelineSpan::day;
  QWidget* cards_ = nullptr;
  QBoxLayout* cardsLayout_ = nullptr;
  TimelineChartCard* chartCard_ = nullptr;
  QWidget* sideColumn_ = nullptr;
  QBoxLayout* sideLayout_ = nullptr;
  TimelineMomentCard* momentCard_ = nullptr;
  TimelineEventsCard* eventsCard_ = nullptr;
};
