/*
 * Lays out the Now tab's cards in a column and updates them from new fields. Each setFields call
 * compares the new content with the last content shown, in shown_, and touches only the sections
 * that differ. The power card is always kept and handed the new fields. The notice and attention
 * slots are replaced or emptied, and the energy card is first asked to update its figures in
 * place.
 */
#include "screens/PopoverNowTab.h"

#include "design/RowLayout.h"
#include "screens/AttentionItemRow.h"
#include "screens/NoticeCard.h"
#include "screens/PopoverPowerCard.h"
#include "screens/UsingEnergyCard.h"
#include "screens/WidgetSlot.h"

PopoverNowTab::PopoverNowTab(Fields fields, QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      notice_(new WidgetSlot),
      power_(new PopoverPowerCard({fields_.content.hero, std::nullopt, false, std::nullopt})),
      energy_(new WidgetSlot),
      attention_(new WidgetSlot) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(this, spacing);
  for (QWidget* card : {static_cast<QWidget*>(notice_), static_cast<QWidget*>(power_),
                        static_cast<QWidget*>(energy_), static_cast<QWidget*>(attention_)}) {
    // Room beyond what the cards ask for goes to the power card's chart,
    // then below the cards.
    column->addWidget(card, card == power_ ? 1 : 0);
  }
  column->addStretch(0);
  setFields(std::move(fields_));
}

void PopoverNowTab::setFields(Fields fields) {
  fields_ = std::move(fields);
  const PopoverNowContent& content = fields_.content;
  // Rows call the actions current at the time of the click.
  const PopoverActions actions = PopoverActions::forwarding([this]() -> const PopoverActions& { return fields_.actions; });

  // shown_ is empty on the first call, so every section is built once, whatever its content.
  if (!shown_ || shown_->notice != content.notice) {
    notice_->set(content.notice ? new NoticeCard(*content.notice) : nullptr);
  }
  power_->setFields({content.hero, fields_.range, fields_.range.has_value(), fields_.previewHover});
  if (!shown_ || shown_->energy != content.energy) {
    UsingEnergyCard* shown = energyCard();
    // A new card replaces the old one only when there is none, or when updateFigures reports that
    // it could not take the new figures.
    if (shown == nullptr || !shown->updateFigures(content.energy)) {
      energy_->set(new UsingEnergyCard(content.energy));
    }
  }
  if (!shown_ || shown_->attention != content.attention) {
    attention_->set(content.attention.empty() ? nullptr : AttentionItemRow::card(content.attention, actions));
  }
  // Stored only after every section is updated, so the next call compares against what is actually
  // on screen.
  shown_ = content;
}

// The cast holds because this slot only ever receives a NoticeCard or nothing; the same goes for
// the energy and attention slots below.
NoticeCard* PopoverNowTab::noticeCard() const { return static_cast<NoticeCard*>(notice_->widget()); }

UsingEnergyCard* PopoverNowTab::energyCard() const { return static_cast<UsingEnergyCard*>(energy_->widget()); }

Card* PopoverNowTab::attentionCard() const { return static_cast<Card*>(attention_->widget()); }
