/*
 * Builds the popover's history tab as a column of four slots: an optional note, the power card, a
 * bars or unavailable card, and a findings card. setFields compares the new content with shown_,
 * the content last applied. It rebuilds a slot only when the fields that slot draws from changed,
 * while the power card is refreshed on every call. The constructor makes the empty slots and then
 * runs setFields, which builds every slot the first time because nothing has been shown yet.
 */
#include "screens/PopoverHistoryTab.h"

#include "design/AccessibleElement.h"
#include "design/Card.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/AppIcons.h"
#include "screens/AttentionItemRow.h"
#include "screens/ContentText.h"
#include "screens/PopoverPowerCard.h"
#include "screens/UsingEnergyCard.h"
#include "screens/WidgetSlot.h"

namespace {

PopoverBarRow* barRow(const BarRowContent& bar) {
  auto* row = new PopoverBarRow({appOrSymbolIcon(bar.bundleID, bar.symbol), ContentText::text(bar.name),
                                 ContentText::text(bar.value), bar.fraction, bar.isLeader});
  AccessibleElement::setLabel(*row, ContentText::text(bar.accessibilityLabel));
  // Fixed vertically, so bar rows keep their height when the card gets extra room.
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return row;
}

}  // namespace

PopoverHistoryTab::PopoverHistoryTab(Fields fields, QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      noteSlot_(new WidgetSlot),
      power_(new PopoverPowerCard({fields_.content.hero, std::nullopt, false, std::nullopt})),
      bars_(new WidgetSlot),
      findings_(new WidgetSlot) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(this, spacing);
  for (QWidget* child : {static_cast<QWidget*>(noteSlot_), static_cast<QWidget*>(power_),
                         static_cast<QWidget*>(bars_), static_cast<QWidget*>(findings_)}) {
    // Room beyond what the cards ask for goes to the power card's chart,
    // then below the cards.
    column->addWidget(child, child == power_ ? 1 : 0);
  }
  column->addStretch(0);
  // fields_ already holds the fields; moving them into setFields assigns them back and fills every
  // slot.
  setFields(std::move(fields_));
}

void PopoverHistoryTab::setFields(Fields fields) {
  fields_ = std::move(fields);
  const PopoverHistoryContent& content = fields_.content;
  // Rows call the actions current at the time of the click.
  const PopoverActions actions = PopoverActions::forwarding([this]() -> const PopoverActions& { return fields_.actions; });

  if (!shown_ || shown_->note != content.note) {
    // Reset first, so it stays null when the new content has no note.
    note_ = nullptr;
    QWidget* inset = nullptr;
    if (content.note) {
      inset = new QWidget;
      inset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      note_ = ContentText::label(*content.note, systemFont(12), Palette::secondaryLabel());
      note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      // The note sits in an inset with noteInset margins on its left and right only.
      RowLayout::column(inset, 0, QMargins(noteInset, 0, noteInset, 0))->addWidget(note_);
    }
    noteSlot_->set(inset);
  }
  // History is recorded: no range to pick and nothing to hover.
  power_->setFields({content.hero, std::nullopt, false, std::nullopt});
  // A tab with nothing of this computer to show says why in their place.
  power_->setVisible(!content.unavailable);
  // A change in any of the six fields that the bars or unavailable card draws from rebuilds the
  // bars slot.
  if (!shown_ || shown_->title != content.title || shown_->unitChip != content.unitChip ||
      shown_->placeholder != content.placeholder || shown_->bars != content.bars ||
      shown_->unavailable != content.unavailable) {
    // An unavailable message replaces the bars card entirely.
    bars_->set(content.unavailable ? makeUnavailableCard() : makeBarsCard());
  }
  if (!shown_ || shown_->findings != content.findings) {
    // An empty findings list leaves the slot empty instead of showing an empty card; the rows get
    // the forwarding actions built above.
    findings_->set(content.findings.empty() ? nullptr : AttentionItemRow::card(content.findings, actions));
  }
  // Recorded last, so the next call compares against what the slots now show.
  shown_ = content;
}

Card* PopoverHistoryTab::makeBarsCard() const {
  const PopoverHistoryContent& content = fields_.content;
  auto* card = new Card({14, 16, 14, 16}, 18, 10);
  card->addWidget(UsingEnergyCard::header(content.title, content.unitChip, 2));
  if (content.placeholder) {
    card->addWidget(ContentText::label(*content.placeholder, systemFont(12), Palette::secondaryLabel()));
  }
  for (const BarRowContent& bar : content.bars) {
    card->addWidget(barRow(bar));
  }
  return card;
}

Card* PopoverHistoryTab::makeUnavailableCard() const {
  auto* card = new Card({14, 16, 14, 16}, 18, 10);
  // Only called when unavailable holds a value, which setFields checks before choosing this card.
  TextLabel* text = ContentText::label(*fields_.content.unavailable, systemFont(13), Palette::secondaryLabel());
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  card->addWidget(text);
  return card;
}

// Both card builders return a Card, and they are the only things put in this slot.
Card* PopoverHistoryTab::barsCard() const { return static_cast<Card*>(bars_->widget()); }

Card* PopoverHistoryTab::findingsCard() const { return static_cast<Card*>(findings_->widget()); }
