#pragma once

#include "design/Card.h"

// A list card that takes keyboard focus as a whole and draws no focus ring:
// its selected row shows the focus instead, so the rows are drawn anew
// (refresh) each time the card gains or loses focus, once that event is over.
// Assistive tools see its rows as elements of their own.
class KeyboardListCard : public Card {
  Q_OBJECT

 public:
  KeyboardListCard(const EdgeInsets& padding, double radius, double spacing, QWidget* parent = nullptr);

  bool isFocused() const { return hasFocus(); }
  // Draws the rows as the selection and focus are now.
  virtual void refresh() = 0;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refreshLater();
};
