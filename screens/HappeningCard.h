#pragma once

#include <QString>
#include <vector>

#include "design/Card.h"
#include "screens/NowActions.h"
#include "screens/ResetTimer.h"
#include "ui/features/now/HappeningItem.h"

class Backdrop;
class PillButton;
class RowButton;
class TextLabel;

// The "Happening now" card of the Now section: what needs attention, each
// line a row that opens the finding and a button that hands it to a coding
// agent; a quiet line when nothing does. A button whose prompt went to the
// clipboard (no agent was opened) says so for a moment in the host's words,
// as the popover's does.
class HappeningCard : public Card {
  Q_OBJECT

 public:
  static constexpr const char* analyzeTitle = "Analyze with agent";

  HappeningCard(std::vector<HappeningItem> items, NowActions actions, QWidget* parent = nullptr,
                ResetTimer timer = ResetTimers::singleShot());

  const std::vector<HappeningItem>& items() const { return items_; }
  // One per item, in order.
  const std::vector<RowButton*>& rowButtons() const { return rows_; }
  const std::vector<PillButton*>& analyzeButtons() const { return analyzeButtons_; }
  // One before every item but the first.
  const std::vector<Backdrop*>& dividers() const { return dividers_; }
  // "Nothing needs attention right now.", only without items.
  TextLabel* emptyLine() const { return emptyLine_; }

 private:
  PillButton* analyzeButton(size_t index, const QString& title);
  void retitle(size_t index, const QString& title);
  void analyze(size_t index);

  std::vector<HappeningItem> items_;
  NowActions actions_;
  ResetTimer timer_;
  // Per button: how many copies it has shown, so that only the newest one's
  // reset brings the title back.
  std::vector<int> copies_;
  std::vector<RowButton*> rows_;
  std::vector<PillButton*> analyzeButtons_;
  std::vector<Backdrop*> dividers_;
  TextLabel* emptyLine_ = nullptr;
};
