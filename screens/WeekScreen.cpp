/*
 * Builds the Week section inside a scroll view: a fixed header and, when there is content, a
 * column of blocks holding the tile grid, the paired day-bar chart card, the regressions card and
 * the notes. Every update drops the previous blocks and rebuilds from the fields, with cards_
 * placing what body() chose, given the message. The content width measured in resizeEvent sets how
 * many tiles stand in a row. Only a change of that count rebuilds the tile grid, in place at the
 * top of the blocks. A click on a regression row calls the host's openFinding with its finding id.
 */
#include "screens/WeekScreen.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "design/AccessibleElement.h"
#include "design/Card.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "design/WeekParts.h"
#include "screens/BaselineRow.h"
#include "screens/ContentText.h"
#include "screens/DropLater.h"
#include "screens/SectionHeader.h"

namespace {

const TextStyle captionStyle = TextStyle::regular12;
// Only used to find the legend's first baseline, so that it lines up with the titles.
const TextStyle legendStyle{11};

// Texts that fill a row pass true; those beside other widgets pass false, keeping their own width.
TextLabel* text(const std::string& content, const TextStyle& style, const DynamicColor& color, bool expands) {
  TextLabel* label = ContentText::label(content, style, color);
  label->setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
  return label;
}

}  // namespace

// Splits the indices 0..count-1 into consecutive rows of perRow; a perRow under 1 counts as 1, so
// the loop always advances. For 7 tiles at 4 this gives {0,1,2,3} and {4,5,6}; 0 tiles give no
// rows.
std::vector<std::vector<size_t>> WeekScreen::tileRows(size_t count, int perRow) {
  const size_t step = size_t(std::max(perRow, 1));
  std::vector<std::vector<size_t>> rows;
  for (size_t start = 0; start < count; start += step) {
    std::vector<size_t>& row = rows.emplace_back();
    for (size_t index = start; index < std::min(start + step, count); ++index) {
      row.push_back(index);
    }
  }
  return rows;
}

std::string WeekScreen::tileSymbol(const std::string& id) {
  if (id == "energy") {
    return "bolt";
  }
  if (id == "cpu") {
    return "cpu";
  }
  if (id == "battery") {
    return "battery.75percent";
  }
  // Any other id gets the magnifying glass.
  return "exclamationmark.magnifyingglass";
}

StatTile::Fields WeekScreen::tileFields(const WeekTile& tile) {
  StatTile::Fields fields;
  fields.symbol = tileSymbol(tile.id);
  fields.label = ContentText::text(tile.label);
  fields.value = ContentText::text(tile.value);
  fields.unit = ContentText::text(tile.unit);
  if (tile.comparison) {
    fields.chipText = ContentText::text(tile.comparison->text);
  }
  // Only a comparison in the severity tone gets a severity chip; no comparison, or any other tone,
  // is neutral.
  const bool severe = tile.comparison && tile.comparison->tone == ChipTone::severity;
  fields.chipKind = severe ? Chip::Kind::severity : Chip::Kind::neutral;
  // Week tiles never carry a gauge.
  fields.gauge = std::nullopt;
  fields.gaugeColor = &Palette::data();
  return fields;
}

WeekScreen::WeekScreen(Fields fields, QWidget* parent)
    : ScreenScroll(new QWidget, {}, parent), fields_(std::move(fields)) {
  content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column_ = new QVBoxLayout(content());
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);
  // "Week" and, at the far end, what it is compared with.
  header_ = new SectionHeader(QString::fromUtf8(title),
                              text("vs last week", captionStyle, Palette::secondaryLabel(), false),
                              BaselineRow::firstBaseline(captionStyle), 8);
  column_->addWidget(header_);
  build();
}

void WeekScreen::update(Fields fields) {
  fields_ = std::move(fields);
  build();
}

void WeekScreen::build() {
  // buildContent dereferences fields_.content, so it runs only when body() picked content.
  const SectionBody shown = body();
  // The content is drawn anew each time it is shown.
  dropLater(blocks_);
  // The pointers into the dropped blocks are reset, and buildTiles relies on a null tileGrid_ to
  // insert a fresh grid rather than replace one.
  tileGrid_ = nullptr;
  tiles_.clear();
  dayBars_ = nullptr;
  regressionsEmpty_ = nullptr;
  regressionRows_.clear();
  notes_.clear();
  cards_.show(shown, fields_.message, *column_);
  if (shown == SectionBody::content) {
    buildContent(*fields_.content);
  }
}

void WeekScreen::buildContent(const WeekContent& content) {
  blocks_ = new QWidget;
  blocks_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* blocks = RowLayout::column(blocks_, spacing);
  // The tiles go in first, while tileGrid_ is null, so the grid is inserted at index 0 above the
  // chart card that follows.
  buildTiles();
  blocks->addWidget(chartCard(content));
  blocks->addWidget(regressionsCard(content));
  for (const std::string& note : content.notes) {
    notes_.push_back(text(note, TextStyle::regular11, Palette::secondaryLabel(), true));
    blocks->addWidget(notes_.back());
  }
  column_->addWidget(blocks_);
  blocks_->show();
}

void WeekScreen::buildTiles() {
  auto* grid = new QWidget;
  grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(tileSpacing);
  layout->setVerticalSpacing(tileSpacing);
  const std::vector<WeekTile>& content = fields_.content->tiles;
  // The per-row count comes from StatTile::columns, given both the width's count and how many
  // tiles there are.
  const int perRow = StatTile::columns(tilesPerRow(width_), content.size());
  // Equal stretch on each column keeps the tiles the same width, also in a short last row.
  for (int column = 0; column < perRow; ++column) {
    layout->setColumnStretch(column, 1);
  }
  std::vector<StatTile*> tiles;
  const std::vector<std::vector<size_t>> rows = tileRows(content.size(), perRow);
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < rows[row].size(); ++column) {
      auto* tile = new StatTile(tileFields(content[rows[row][column]]));
      layout->addWidget(tile, int(row), int(column));
      tiles.push_back(tile);
    }
  }
  // The cast relies on buildContent having given blocks_ a column layout.
  auto* blocks = static_cast<QVBoxLayout*>(blocks_->layout());
  if (tileGrid_ == nullptr) {
    blocks->insertWidget(0, grid);
  } else {
    // On a reflow the old grid is swapped for the new one through replaceLater, keeping the grid
    // first among the blocks.
    RowLayout::replaceLater(*blocks, tileGrid_, grid);
  }
  tileGrid_ = grid;
  tiles_ = std::move(tiles);
}

QWidget* WeekScreen::chartCard(const WeekContent& content) {
  auto* card = new Card({18, 20, 18, 20}, 18, 16);
  auto* titles = new QWidget;
  auto* titleColumn = RowLayout::column(titles, 3);
  titleColumn->addWidget(text(content.chartTitle, TextStyle::rounded17, Palette::label(), false));
  titleColumn->addWidget(text(content.chartCaption, captionStyle, Palette::secondaryLabel(), false));
  auto* legend = new QWidget;
  auto* legendRow = RowLayout::row(legend, 14);
  legendRow->addWidget(new LegendDot(QStringLiteral("Last week"), PairedDayBars::beforeColor()), 0, Qt::AlignVCenter);
  legendRow->addWidget(new LegendDot(QStringLiteral("This week"), PairedDayBars::nowColor()), 0, Qt::AlignVCenter);
  // The titles and the legend line up on their first baselines.
  card->addWidget(new BaselineRow(titles, BaselineRow::firstBaseline(TextStyle::rounded17), legend,
                                  BaselineRow::firstBaseline(legendStyle), 8));

  std::vector<DayPair> days;
  for (const WeekDayBars& day : content.days) {
    days.push_back({ContentText::text(day.label), day.lastWeek, day.thisWeek, day.isToday,
                    ContentText::text(day.accessibilityLabel)});
  }
  dayBars_ = new PairedDayBars(std::move(days), dayBarsHeight);
  // The bars keep their own vertical policy and only take the card's width.
  dayBars_->setSizePolicy(QSizePolicy::Expanding, dayBars_->sizePolicy().verticalPolicy());
  card->addWidget(dayBars_);
  return card;
}

QWidget* WeekScreen::regressionsCard(const WeekContent& content) {
  // The rows' highlight reaches 8 past them into the card's 16 of padding:
  // the card pads 8, and the texts pad 8 more.
  constexpr int outset = 8;
  auto* card = new Card({14, 16 - outset, 14, 16 - outset}, 18, 4);
  // The heading and the empty text get the 8 back as padding; the row buttons get it through
  // RowButtonStyle instead.
  const QMargins sides(outset, 0, outset, 0);
  card->addWidget(
      RowLayout::padded(text("Resolved findings that came back", TextStyle::semibold13, Palette::label(), true), sides));
  // The empty text shows only without regressions; otherwise regressionsEmpty_ stays null from
  // build().
  if (content.regressions.empty()) {
    regressionsEmpty_ = text(content.regressionsEmpty, captionStyle, Palette::secondaryLabel(), true);
    card->addWidget(RowLayout::padded(regressionsEmpty_, sides));
  }
  for (const AttentionItem& item : content.regressions) {
    auto* row = new AttentionRow({item.symbol, ContentText::text(item.title),
                                  item.value ? std::optional(ContentText::text(*item.value)) : std::nullopt,
                                  IconCircle::Tone::warning, true});
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* button = new RowButton(row, RowButtonStyle{outset});
    AccessibleElement::setLabel(*button, ContentText::text(item.title));
    // The id is captured by value, so the click does not depend on the content later held in
    // fields_. An item without an id, or a host without openFinding, makes the click do nothing.
    connect(button, &QAbstractButton::clicked, this, [this, findingID = item.findingID] {
      if (findingID && fields_.openFinding) {
        fields_.openFinding(*findingID);
      }
    });
    card->addWidget(button);
    regressionRows_.push_back(button);
  }
  return card;
}

// Lists the blocks in layout order, skipping items that are not widgets; the list is empty while
// blocks_ is null.
std::vector<QWidget*> WeekScreen::blockWidgets() const {
  std::vector<QWidget*> widgets;
  if (blocks_ == nullptr) {
    return widgets;
  }
  QLayout* layout = blocks_->layout();
  for (int index = 0; index < layout->count(); ++index) {
    if (QWidget* widget = layout->itemAt(index)->widget()) {
      widgets.push_back(widget);
    }
  }
  return widgets;
}

void WeekScreen::resizeEvent(QResizeEvent* event) {
  ScreenScroll::resizeEvent(event);
  // The content width is the viewport's width less the left and right content margins.
  const int width = viewport()->width() - contentMargins.left() - contentMargins.right();
  if (width == width_) {
    return;
  }
  // The old count is taken before width_ is overwritten. A resize that keeps the same tiles per
  // row only stores the width, and the grid stretches on its own.
  const bool reflows = tilesPerRow(width) != tilesPerRow(width_);
  width_ = width;
  // Without blocks there is no grid to rebuild; the next build reads width_.
  if (reflows && blocks_ != nullptr) {
    buildTiles();
  }
}
