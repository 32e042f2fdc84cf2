#pragma once

#include <string>

#include "screens/ScreenScroll.h"

class TextLabel;

// A section's full-width notice: a card with a symbol, a title and a message
// that wraps in full, in a ScreenScroll without a background-tap handler.
class SectionPlaceholder : public ScreenScroll {
  Q_OBJECT

 public:
  SectionPlaceholder(const std::string& title, const std::string& message, const std::string& systemImage,
                     QWidget* parent = nullptr);

  TextLabel* titleLabel() const { return title_; }
  TextLabel* messageLabel() const { return message_; }

 private:
  SectionPlaceholder(TextLabel* title, TextLabel* message, const std::string& systemImage, QWidget* parent);

  TextLabel* title_ = nullptr;
  TextLabel* message_ = nullptr;
};
