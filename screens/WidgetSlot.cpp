/*
 * Holds at most one widget in a margin-free column, shown only while set() has given it one.
 */
#include "screens/WidgetSlot.h"

#include <QVBoxLayout>

WidgetSlot::WidgetSlot(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setVisible(false);
}

void WidgetSlot::set(QWidget* next) {
  if (current_ != nullptr) {
    current_->hide();
    // Leaving the layout now frees its room before the deferred deletion.
    layout_->removeWidget(current_);
    current_->deleteLater();
  }
  current_ = next;
  if (next != nullptr) {
    layout_->addWidget(next);
  }
  setVisible(next != nullptr);
}
