/*
 * Builds clickable popover rows for attention items and stacks them in a card. Each row has a
 * warning-toned label, and a click opens either the item's finding or the Now section through the
 * shared popover actions.
 */
#include "screens/AttentionItemRow.h"

#include "design/AccessibleElement.h"
#include "design/Card.h"
#include "screens/ContentText.h"

namespace {

AttentionRow* label(const AttentionItem& item) {
  std::optional<QString> value;
  if (item.value) {
    value = ContentText::text(*item.value);
  }
  // The figure stays empty for items without a value.
  return new AttentionRow({item.symbol, ContentText::text(item.title), value, IconCircle::Tone::warning, true});
}

}  // namespace

AttentionItemRow::AttentionItemRow(AttentionItem item, PopoverActions actions, QWidget* parent)
    : RowButton(label(item), RowButtonStyle{outset}, parent), item_(std::move(item)), actions_(std::move(actions)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  if (item_.findingID) {
    setToolTip(QStringLiteral("Opens this finding in the Quillmere window"));
    AccessibleElement::setHint(*this, QStringLiteral("Opens the finding in the Quillmere window"));
  } else {
    setToolTip(QStringLiteral("Opens Now in the Quillmere window"));
    AccessibleElement::setHint(*this, QStringLiteral("Opens Now in the Quillmere window"));
  }
  connect(this, &QAbstractButton::clicked, this, &AttentionItemRow::open);
}

// The action taken follows the tooltip chosen in the constructor: an item with a finding ID opens
// that finding, any other item opens the details.
void AttentionItemRow::open() {
  if (item_.findingID) {
    PopoverActions::call(actions_.openFinding, *item_.findingID);
  } else {
    PopoverActions::call(actions_.openDetails);
  }
}

Card* AttentionItemRow::card(const std::vector<AttentionItem>& items, const PopoverActions& actions) {
  // Two of the paddings are 16 - outset = 8. Each row's highlight reaches 8 further out, so on
  // those sides the rows' text sits 16 from the card's edge.
  auto* card = new Card({10, 16 - outset, 10, 16 - outset}, 18, 0);
  for (const AttentionItem& item : items) {
    card->addWidget(new AttentionItemRow(item, actions));
  }
  return card;
}
