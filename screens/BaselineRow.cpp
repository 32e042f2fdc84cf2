/*
 * Lines two widgets up on a shared first-text baseline. Each widget is wrapped in a fixed-height
 * frame whose top margin lowers whichever widget has the higher baseline, and a minimum-width
 * spacer separates the two.
 */
#include "screens/BaselineRow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/RowLayout.h"

namespace {

// The widget lowered by `offset` from the top of the row.
QWidget* lowered(QWidget* child, int offset) {
  auto* frame = new QWidget;
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  RowLayout::column(frame, 0, QMargins(0, offset, 0, 0))->addWidget(child);
  return frame;
}

}  // namespace

double BaselineRow::firstBaseline(const TextStyle& style) { return QFontMetricsF(style.font()).ascent(); }

BaselineRow::BaselineRow(QWidget* leading, double leadingBaseline, QWidget* trailing, double trailingBaseline,
                         int minimumGap, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Example: a leading baseline of 14 and a trailing one of 10 give offset 4, so the trailing
  // widget gets a 4-pixel top margin and the leading one none. A negative offset lowers the
  // leading widget instead.
  const int offset = int(std::lround(leadingBaseline - trailingBaseline));
  auto* row = RowLayout::row(this, 0);
  row->addWidget(lowered(leading_, std::max(-offset, 0)), 0, Qt::AlignTop);
  RowLayout::addSpacer(*row, minimumGap);
  row->addWidget(lowered(trailing_, std::max(offset, 0)), 0, Qt::AlignTop);
}
