#include "design/RowLayout.h"

#include <QSpacerItem>

namespace RowLayout {

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins) {
  auto* layout = new QHBoxLayout(owner);
  layout->setSpacing(spacing);
  layout->setContentsMargins(margins);
  return layout;
}

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins) {
  auto* layout = new QVBoxLayout(owner);
  layout->setSpacing(spacing);
  layout->setContentsMargins(margins);
  return layout;
}

void addSpacer(QBoxLayout& layout, int minimum) {
  const bool horizontal = layout.direction() == QBoxLayout::LeftToRight || layout.direction() == QBoxLayout::RightToLeft;
  layout.addSpacerItem(horizontal ? new QSpacerItem(minimum, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)
                                  : new QSpacerItem(0, minimum, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

}  // namespace RowLayout
