#pragma once

#include <vector>

#include "design/Card.h"
#include "screens/NowActions.h"
#include "ui/features/now/HappeningItem.h"

class Backdrop;
class PillButton;
class RowButton;
class TextLabel;

// The "Happening now" card of the Now section: what needs attention, each
// line a row that opens the finding and a button that hands it to a coding
// agent; a quiet line when nothing does.
class HappeningCard : public Card {
  Q_OBJECT

 public:
  HappeningCard(std::vector<HappeningItem> items, NowActions actions, QWidget* parent = nullptr);

  const std::vector<HappeningItem>& items() const { return items_; }
  // One per item, in order.
  const std::vector<RowButton*>& rowButtons() const { return rows_; }
  const std::vector<PillButton*>& analyzeButtons() const { return analyzeButtons_; }
  // One before every item but the first.
  const std::vector<Backdrop*>& dividers() const { return dividers_; }
  // "Nothing needs attention right now.", only without items.
  TextLabel* emptyLine() const { return emptyLine_; }

 private:
  std::vector<HappeningItem> items_;
  NowActions actions_;
  std::vector<RowButton*> rows_;
  std::vector<PillButton*> analyzeButtons_;
  std::vector<Backdrop*> dividers_;
  TextLabel* emptyLine_ = nullptr;
};
