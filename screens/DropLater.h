#pragma once

#include <QLayout>
#include <QWidget>

#include <concepts>

namespace DropLaterParts {

// Takes the widget out of `layout` or the layout nested in it that holds it;
// true when one did.
inline bool removeFrom(QLayout& layout, QWidget& widget) {
  for (int index = 0; QLayoutItem* item = layout.itemAt(index); ++index) {
    if (item->widget() == &widget) {
      delete layout.takeAt(index);
      layout.invalidate();
      return true;
    }
    if (item->layout() != nullptr && removeFrom(*item->layout(), widget)) {
      return true;
    }
  }
  return false;
}

}  // namespace DropLaterParts

// Takes a widget out of its layout and hides it at once; it is deleted once
// the current event is over, since it may be in the middle of its own (a
// click that led here). The pointer is cleared whatever type it points to,
// so that nothing reaches the widget, or drops it again, through it; a null
// one is left alone. The only way a screen drops a widget it holds.
template <std::derived_from<QWidget> Widget>
void dropLater(Widget*& widget) {
  if (widget == nullptr) {
    return;
  }
  QWidget* dropped = widget;
  widget = nullptr;
  if (QWidget* parent = dropped->parentWidget(); parent != nullptr && parent->layout() != nullptr) {
    DropLaterParts::removeFrom(*parent->layout(), *dropped);
  }
  dropped->hide();
  dropped->deleteLater();
}
