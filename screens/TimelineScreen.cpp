#include "screens/TimelineScreen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QResizeEvent>

#include <memory>
#include <utility>

#include "design/Card.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"
#include "screens/DateStepper.h"
#include "screens/DropLater.h"
#include "screens/FocusHandOver.h"
#include "screens/NoticeCard.h"
#include "screens/TimelineChartCard.h"
#include "screens/TimelineEventsCard.h"
#include "screens/TimelineMomentCard.h"
#include "ui/features/timeline/TimelinePresentation.h"

namespace {

// What the chart card draws of the content: everything but the tiles, the
// events, the moment and the day's title.
TimelineScreenContent chartPart(TimelineScreenContent content) {
  content.dayTitle.clear();
  content.tiles.clear();
  content.events.clear();
  content.emptyEvents.clear();
  content.moment.reset();
  return content;
}

Card* readingTheDay() {
  auto* card = new Card({22, 24, 22, 24}, 18, 10);
  TextLabel* text =
      ContentText::label(std::string(TimelinePresentation::readingLine), TextStyle::regular13, Palette::secondaryLabel());
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  card->addWidget(text);
  return card;
}

// The height `widget` has on screen, or before its first layout the height
// it will take at `width`.
int heightShown(const QWidget& widget, int width) {
  if (widget.isVisible()) {
    return widget.height();
  }
  return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

// Keeps the keyboard focus where the person acted when the chart card is
// built anew: on the same chevron of the new stepper while it can step,
// else on the control at the same place. Otherwise the focus would move on
// to the next control of the window, and the page would scroll to it.
void handOverFocus(TimelineChartCard& old, TimelineChartCard& fresh) {
  const DateStepper& was = *old.dateStepper();
  const DateStepper& now = *fresh.dateStepper();
  for (const auto& [from, to] : {std::pair{was.backButton(), now.backButton()},
                                 std::pair{was.forwardButton(), now.forwardButton()}}) {
    if (from->hasFocus() && to->isEnabled()) {
      to->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  FocusHandOver::handOver(old, fresh);
}

}  // namespace

TimelineScreen::TimelineScreen(Fields fields, QWidget* parent)
    : ScreenScroll(new QWidget, [this] { backgroundTapped(); }, parent),
      fields_(std::move(fields)),
      actions_(std::make_shared<TimelineActions>(fields_.actions)),
      selection_(std::make_shared<Binding<std::optional<Date>>>(fields_.selection)) {
  content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout_ = new QVBoxLayout(content());
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing);
  build();
}

void TimelineScreen::update(Fields fields) {
  fields_ = std::move(fields);
  *actions_ = fields_.actions;
  *selection_ = fields_.selection;
  build();
}

StatTile::Fields TimelineScreen::tileFields(const StatTileContent& tile) {
  StatTile::Fields fields;
  fields.symbol = tile.symbol;
  fields.label = ContentText::text(tile.label);
  fields.value = ContentText::text(tile.value);
  fields.unit = ContentText::text(tile.unit);
  if (tile.chip) {
    fields.chipText = ContentText::text(tile.chip->text);
    fields.chipKind = tile.chip->tone == ChipTone::severity ? Chip::Kind::severity : Chip::Kind::neutral;
  }
  fields.gauge = tile.gauge;
  fields.gaugeColor = tile.gaugeWarns ? &Palette::warnDot() : &Palette::data();
  return fields;
}

std::vector<size_t> TimelineScreen::rowStarts(size_t tileCount, int columns) {
  std::vector<size_t> starts;
  for (size_t start = 0; columns > 0 && start < tileCount; start += size_t(columns)) {
    starts.push_back(start);
  }
  return starts;
}

TimelineActions TimelineScreen::forwardingActions() const {
  // The cards call the host's latest actions, also when they were built
  // from an earlier update.
  const std::shared_ptr<TimelineActions> held = actions_;
  TimelineActions actions;
  actions.setScope = [held](TimelineScope scope) { held->setScope(scope); };
  actions.openFinding = [held](const std::string& id) { held->openFinding(id); };
  actions.setSpan = [held](TimelineSpan span) { held->setSpan(span); };
  actions.step = [held](int by) { held->step(by); };
  actions.showLatest = [held] { held->showLatest(); };
  return actions;
}

Binding<std::optional<Date>> TimelineScreen::forwardingSelection() const {
  const std::shared_ptr<Binding<std::optional<Date>>> held = selection_;
  return {[held]() -> std::optional<Date> { return held->get ? held->get() : std::nullopt; },
          [held](std::optional<Date> date) {
            if (held->set) {
              held->set(date);
            }
          }};
}

void TimelineScreen::backgroundTapped() {
  const Binding<std::optional<Date>>& selection = *selection_;
  if (selection.get && selection.get() && selection.set) {
    selection.set(std::nullopt);
  }
}

void TimelineScreen::clearSelection() {
  if (selection_->set) {
    selection_->set(std::nullopt);
  }
}

void TimelineScreen::build() {
  if (fields_.message) {
    dropDay();
    dropLater(loading_);
    if (notice_ == nullptr || notice_->message() != *fields_.message) {
      dropLater(notice_);
      notice_ = new NoticeCard(*fields_.message);
      layout_->addWidget(notice_);
      notice_->show();
    }
    return;
  }
  dropLater(notice_);
  if (!fields_.content) {
    dropDay();
    if (loading_ == nullptr) {
      loading_ = readingTheDay();
      layout_->addWidget(loading_);
      loading_->show();
    }
    return;
  }
  dropLater(loading_);
  const TimelineChartCard* before = chartCard_;
  buildDay(*fields_.content);
  arrange();
  if (before != nullptr && chartCard_ != before) {
    // Sized at once without the card it replaced, so that the page never
    // holds the room of both (and the scroll position with it).
    settleScrollContent(*this);
  }
}

void TimelineScreen::buildDay(const TimelineScreenContent& content) {
  if (tileGrid_ == nullptr) {
    tileGrid_ = new QWidget;
    tileGrid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout_->addWidget(tileGrid_);
    tileGrid_->show();
    cards_ = new QWidget;
    cards_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    cardsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(spacing);
    sideColumn_ = new QWidget;
    sideColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sideLayout_ = new QVBoxLayout(sideColumn_);
    sideLayout_->setContentsMargins(0, 0, 0, 0);
    sideLayout_->setSpacing(spacing);
    cardsLayout_->addWidget(sideColumn_);
    layout_->addWidget(cards_);
    cards_->show();
    // Clicks between and beside the blocks are clicks on the background.
    for (QWidget* container : {tileGrid_, cards_, sideColumn_}) {
      markAsBackground(*container);
    }
  }
  const bool fresh = !shown_.has_value();
  if (!content.reading && (fresh || tilesBuilt_ != content.tiles || gridColumns_ != columns())) {
    buildTiles(content.tiles);
  }
  // By the content being built, not the one shown before it: a day read
  // after a step shows its tiles, also where they were built anew.
  placeTiles(content.reading);
  if (chartCard_ == nullptr || chartPart(chartCard_->content()) != chartPart(content)) {
    const int heldHeight = content.reading && chartCard_ != nullptr ? heightShown(*chartCard_, chartCardWidth()) : 0;
    TimelineChartCard* old = std::exchange(chartCard_, nullptr);
    chartCard_ = new TimelineChartCard(content, forwardingActions(), forwardingSelection(), fields_.previewHover);
    // The stepper's title keeps the widest width it had in this span, so
    // that its chevrons stay where they were from one window to the next.
    if (stepperSpan_ != content.controls.span) {
      stepperSpan_ = content.controls.span;
      stepperTitleWidth_ = 0;
    }
    stepperTitleWidth_ = chartCard_->dateStepper()->reserveTitleWidth(stepperTitleWidth_);
    chartCard_->setMinimumHeight(heldHeight);
    cardsLayout_->insertWidget(0, chartCard_);
    chartCard_->show();
    if (old != nullptr) {
      handOverFocus(*old, *chartCard_);
      dropLater(old);
    }
  } else {
    chartCard_->refreshSelection();
  }
  if (fresh || shown_->moment != content.moment) {
    dropLater(momentCard_);
    if (content.moment) {
      momentCard_ = new TimelineMomentCard(*content.moment, [this] { clearSelection(); });
      sideLayout_->insertWidget(0, momentCard_);
      momentCard_->show();
    }
  }
  if (content.reading) {
    dropLater(eventsCard_);
  } else if (eventsCard_ == nullptr || shown_->events != content.events ||
             shown_->emptyEvents != content.emptyEvents) {
    dropLater(eventsCard_);
    eventsCard_ = new TimelineEventsCard(content.events, content.emptyEvents, forwardingActions());
    sideLayout_->addWidget(eventsCard_);
    eventsCard_->show();
  }
  shown_ = content;
}

void TimelineScreen::placeTiles(bool reading) {
  if (reading) {
    holdPlaces();
  } else {
    releasePlaces();
  }
}

void TimelineScreen::holdPlaces() {
  // While the window's own data is read, its controls and the reading line
  // alone show; the tiles and the side column keep their room, and the
  // chart card its height, so that nothing under the pointer moves.
  if (shown_ && !shown_->reading) {
    tileGrid_->setFixedHeight(heightShown(*tileGrid_, width_));
    sideColumn_->setMinimumHeight(heightShown(*sideColumn_, isWide() ? sideColumnWidth : width_));
  }
  for (StatTile* tile : tiles_) {
    tile->hide();
  }
}

int TimelineScreen::chartCardWidth() const { return isWide() ? width_ - sideColumnWidth - spacing : width_; }

void TimelineScreen::releasePlaces() {
  for (StatTile* tile : tiles_) {
    tile->show();
  }
  tileGrid_->setMinimumHeight(0);
  tileGrid_->setMaximumHeight(QWIDGETSIZE_MAX);
  sideColumn_->setMinimumHeight(0);
  if (chartCard_ != nullptr) {
    chartCard_->setMinimumHeight(0);
  }
}

void TimelineScreen::buildTiles(const std::vector<StatTileContent>& tiles) {
  for (StatTile*& tile : tiles_) {
    dropLater(tile);
  }
  tiles_.clear();
  tilesBuilt_ = tiles;
  delete grid_;
  grid_ = new QGridLayout(tileGrid_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(tileSpacing);
  grid_->setVerticalSpacing(tileSpacing);
  gridColumns_ = columns();
  const int perRow = StatTile::columns(gridColumns_, tiles.size());
  for (int column = 0; column < perRow; ++column) {
    grid_->setColumnStretch(column, 1);
  }
  for (size_t index = 0; index < tiles.size(); ++index) {
    auto* tile = new StatTile(tileFields(tiles[index]));
    grid_->addWidget(tile, int(index) / perRow, int(index) % perRow);
    tiles_.push_back(tile);
  }
}

void TimelineScreen::dropDay() {
  for (StatTile*& tile : tiles_) {
    dropLater(tile);
  }
  tiles_.clear();
  tilesBuilt_.clear();
  grid_ = nullptr;
  gridColumns_ = 0;
  chartCard_ = nullptr;
  momentCard_ = nullptr;
  eventsCard_ = nullptr;
  sideColumn_ = nullptr;
  sideLayout_ = nullptr;
  cardsLayout_ = nullptr;
  // The cards go with their containers.
  dropLater(tileGrid_);
  dropLater(cards_);
  shown_.reset();
}

void TimelineScreen::resizeEvent(QResizeEvent* event) {
  ScreenScroll::resizeEvent(event);
  // The width offered to the group, not the width it takes.
  measured(viewport()->width() - contentMargins.left() - contentMargins.right());
}

void TimelineScreen::measured(int width) {
  if (width != width_) {
    width_ = width;
    arrange();
  }
}

void TimelineScreen::arrange() {
  if (cards_ == nullptr || !shown_) {
    return;
  }
  if (gridColumns_ != columns()) {
    buildTiles(tilesBuilt_);
    placeTiles(shown_->reading);
  }
  if (isWide()) {
    cardsLayout_->setDirection(QBoxLayout::LeftToRight);
    cardsLayout_->setAlignment(chartCard_, Qt::AlignTop);
    cardsLayout_->setStretchFactor(chartCard_, 1);
    cardsLayout_->setAlignment(sideColumn_, Qt::AlignTop);
    cardsLayout_->setStretchFactor(sideColumn_, 0);
    sideColumn_->setFixedWidth(sideColumnWidth);
  } else {
    cardsLayout_->setDirection(QBoxLayout::TopToBottom);
    cardsLayout_->setAlignment(chartCard_, Qt::Alignment());
    cardsLayout_->setStretchFactor(chartCard_, 0);
    cardsLayout_->setAlignment(sideColumn_, Qt::Alignment());
    sideColumn_->setMinimumWidth(0);
    sideColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}
