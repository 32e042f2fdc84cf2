#pragma once

#include <vector>

#include "design/Rows.h"
#include "screens/PopoverActions.h"
#include "ui/foundations/content/AttentionItem.h"

class Card;

// One line of a popover attention or findings card as a button: a warning
// badge, the title, the figure and a chevron. A click opens the item's
// finding, or the Now section when the item is no finding.
class AttentionItemRow : public RowButton {
  Q_OBJECT

 public:
  // How far the hover highlight reaches past the row on each side.
  static constexpr double outset = 8;

  AttentionItemRow(AttentionItem item, PopoverActions actions, QWidget* parent = nullptr);

  const AttentionItem& item() const { return item_; }

  // The card of such rows, one per item in order: padding 10 above and below
  // and 16 at the sides, measured from the rows' text (their highlights reach
  // into that padding), corner radius 18, no spacing.
  static Card* card(const std::vector<AttentionItem>& items, const PopoverActions& actions);

 private:
  void open();

  AttentionItem item_;
  PopoverActions actions_;
};
