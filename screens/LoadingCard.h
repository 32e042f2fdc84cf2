#pragma once

#include <string>

#include "design/Card.h"

class TextLabel;

// What a section shows while its content has not arrived yet: one quiet line,
// such as "Reading the period…", in a card.
class LoadingCard : public Card {
  Q_OBJECT

 public:
  explicit LoadingCard(const std::string& text, QWidget* parent = nullptr);

  TextLabel* textLabel() const { return text_; }

 private:
  TextLabel* text_;
};
