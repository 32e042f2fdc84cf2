/*
 * Flows items left to right into lines at their size hints. arrange does the measuring for
 * heightForWidth and minimumSize and also the placing for setGeometry, so measured and placed
 * heights agree. The layout owns the items it is given: the destructor deletes those it still
 * holds, and takeAt hands one back to the caller. Empty items are skipped in every computation.
 */
#include "design/WrapLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

WrapLayout::WrapLayout(QWidget* owner, int spacing) : QLayout(owner) {
  setSpacing(spacing);
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  for (QLayoutItem* item : items_) {
    delete item;
  }
}

void WrapLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  QLayoutItem* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  return item;
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) {
      continue;
    }
    const QSize hint = item->sizeHint();
    // Spacing is added only between visible items, never before the first.
    width += (width > 0 ? spacing() : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  const QMargins margins = contentsMargins();
  return QSize(width, height).grownBy(margins);
}

QSize WrapLayout::minimumSize() const {
  int width = 0;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) {
      width = std::max(width, item->sizeHint().width());
    }
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  // Without a parent widget the layout runs left to right. In a right-to-left widget, visualRect
  // mirrors each placed rectangle within the area.
  const Qt::LayoutDirection direction = parentWidget() != nullptr ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) {
      continue;
    }
    const QSize hint = item->sizeHint();
    // A child that passes the right edge starts the next line, unless it is
    // the line's first: a child wider than the whole width keeps its line.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + spacing();
      lineHeight = 0;
    }
    if (place) {
      item->setGeometry(QStyle::visualRect(direction, area, QRect(QPoint(x, y), hint)));
    }
    x += hint.width() + spacing();
    lineHeight = std::max(lineHeight, hint.height());
  }
  const QMargins margins = contentsMargins();
  // The height includes the margins, so with no visible items only the margins remain.
  return y + lineHeight - area.y() + margins.top() + margins.bottom();
}
