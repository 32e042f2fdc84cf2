#pragma once

#include "ui/foundations/program/StateMessage.h"
#include "design/Card.h"

class TextLabel;

// A StateMessage as a card: a warning symbol beside the title and the wrapped
// message. The message's command is not shown, and the card has no button.
class NoticeCard : public Card {
  Q_OBJECT

 public:
  explicit NoticeCard(const StateMessage& message, QWidget* parent = nullptr);

  const StateMessage& message() const { return message_; }
  TextLabel* titleLabel() const { return title_; }
  // None when the message text is empty.
  TextLabel* messageLabel() const { return text_; }

 private:
  StateMessage message_;
  TextLabel* title_;
  TextLabel* text_ = nullptr;
};
