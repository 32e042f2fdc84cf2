#include "screens/SectionHeader.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "design/AccessibleElement.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"

namespace {

// The widget lowered by `offset` from the top of the row.
QWidget* lowered(QWidget* child, int offset) {
  auto* frame = new QWidget;
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  RowLayout::column(frame, 0, QMargins(0, offset, 0, 0))->addWidget(child);
  return frame;
}

}  // namespace

double SectionHeader::firstBaseline(const TextStyle& style) { return QFontMetricsF(style.font()).ascent(); }

SectionHeader::SectionHeader(const QString& title, QWidget* trailing, double trailingBaseline, int minimumGap,
                             QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_ = new TextLabel(title, titleStyle(), Palette::label());
  AccessibleElement::text(*title_);
  AccessibleElement::setTraits(*title_, {.header = true});
  title_->setAccessibleName(title);
  title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  // The one whose baseline lies higher comes down to the other's.
  const int offset = int(std::lround(firstBaseline(titleStyle()) - trailingBaseline));
  auto* row = RowLayout::row(this, 0);
  row->addWidget(lowered(title_, std::max(-offset, 0)), 0, Qt::AlignTop);
  RowLayout::addSpacer(*row, minimumGap);
  row->addWidget(lowered(trailing_, std::max(offset, 0)), 0, Qt::AlignTop);
}
