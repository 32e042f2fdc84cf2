#include "screens/KeyboardListCard.h"

#include "design/AccessibleElement.h"

KeyboardListCard::KeyboardListCard(const EdgeInsets& padding, double radius, double spacing, QWidget* parent)
    : Card(padding, radius, spacing, parent) {
  AccessibleElement::contain(*this);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
}

void KeyboardListCard::focusInEvent(QFocusEvent* event) {
  Card::focusInEvent(event);
  refreshLater();
}

void KeyboardListCard::focusOutEvent(QFocusEvent* event) {
  Card::focusOutEvent(event);
  refreshLater();
}

void KeyboardListCard::refreshLater() {
  // Focus also leaves while the window closes and its widgets go: the rows
  // are drawn anew once the event is over, and not at all for a card gone by
  // then.
  QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}
