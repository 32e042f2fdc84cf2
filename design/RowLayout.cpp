#include "design/RowLayout.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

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

QWidget* padded(QWidget* child, const QMargins& margins) {
  auto* frame = new QWidget;
  frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column(frame, 0, margins)->addWidget(child);
  return frame;
}

void addSpacer(QBoxLayout& layout, int minimum) {
  // Qt puts the layout's spacing on one side of a spacer only; the other side
  // is part of the spacer, so the children are spacing + minimum + spacing
  // apart at the least.
  minimum += std::max(0, layout.spacing());
  const bool horizontal = layout.direction() == QBoxLayout::LeftToRight || layout.direction() == QBoxLayout::RightToLeft;
  layout.addSpacerItem(horizontal ? new QSpacerItem(minimum, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum)
                                  : new QSpacerItem(0, minimum, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
}

void replaceLater(QLayout& layout, QWidget* old, QWidget* replacement) {
  delete layout.replaceWidget(old, replacement);
  replacement->show();
  old->hide();
  old->deleteLater();
}

}  // namespace RowLayout
