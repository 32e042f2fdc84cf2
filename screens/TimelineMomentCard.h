#pragma once

#include <functional>
#include <vector>

#include "design/Card.h"
#include "ui/features/timeline/TimelineMomentContent.h"

class CapsuleButton;
class LineText;
class PopoverBarRow;
class QShortcut;
class TextLabel;

// The moment picked on the Timeline chart: its title and its subtitle
// (wrapped, never cut short), the apps
// that used power then as bar rows, and a footnote; or only the moment's
// placeholder. Clear, and Esc while the card is on screen, call `clear`.
class TimelineMomentCard : public Card {
  Q_OBJECT

 public:
  TimelineMomentCard(TimelineMomentContent moment, std::function<void()> clear, QWidget* parent = nullptr);

  const TimelineMomentContent& moment() const { return moment_; }
  // The title and subtitle, one element for assistive tools.
  QWidget* heading() const { return heading_; }
  // Null without a subtitle; wrapped at the card's width.
  TextLabel* subtitleText() const { return subtitle_; }
  CapsuleButton* clearButton() const { return clearButton_; }
  QShortcut* escapeKey() const { return escape_; }
  const std::vector<PopoverBarRow*>& rows() const { return rows_; }
  // Null without a placeholder.
  TextLabel* placeholderText() const { return placeholder_; }
  // Null without a footnote, or with a placeholder.
  TextLabel* footnoteText() const { return footnote_; }

 private:
  QWidget* header(const std::function<void()>& clear);

  TimelineMomentContent moment_;
  QWidget* heading_ = nullptr;
  TextLabel* subtitle_ = nullptr;
  CapsuleButton* clearButton_ = nullptr;
  QShortcut* escape_ = nullptr;
  std::vector<PopoverBarRow*> rows_;
  TextLabel* placeholder_ = nullptr;
  TextLabel* footnote_ = nullptr;
};
