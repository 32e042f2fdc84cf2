/*
 * Turns a left-button press followed by a left-button release inside the widget into one call of
 * the callback; the pressed_ flag links the two events.
 */
#include "design/TapArea.h"

#include <QMouseEvent>

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

void TapArea::passClicksThroughChildren() {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

void TapArea::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the rectangle, or one without a left press before it, clears the flag and
  // calls nothing.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && onTap_) {
    onTap_();
  }
}
