/*
 * Builds the week comparison chart. PairedDayBars turns each DayPair into a column holding two
 * bottom-aligned DayBar capsules over a day label, and sizes each bar through bar(). LegendDot
 * reuses DayBar as a fixed dot beside its text. DayBar keeps only a pointer to its colour, so each
 * colour must outlive its bars: beforeColor returns a function-level static and nowColor a palette
 * colour.
 */
#include "design/WeekParts.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/Accessibility.h"
#include "design/Contrast.h"
#include "design/LineText.h"
#include "design/RowLayout.h"

PairedDayBars::Bar PairedDayBars::bar(std::optional<double> value, double areaHeight) {
  if (!value) {
    return {true, barWidth};
  }
  double share = 0;
  // NaN fails both comparisons and keeps share at 0. Example: 0.5 in an 80 px area gives 40 px,
  // while 0.1 gives 8 px, which is raised to the 12 px stub.
  if (*value > 1) {
    share = 1;
  } else if (*value > 0) {
    share = *value;
  }
  return {false, std::max(barWidth, areaHeight * share)};
}

DayBar::DayBar(PairedDayBars::Bar bar, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), bar_(bar), color_(&color) {
  setFixedSize(int(PairedDayBars::barWidth), int(std::lround(bar_.height)));
  Accessibility::hide(*this);
}

void DayBar::paintEvent(QPaintEvent*) {
  if (bar_.isClear) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_->color());
  // Half the shorter side rounds the ends into a capsule, so a 12 by 12 bar is a circle.
  const double radius = std::min(width(), height()) / 2.0;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

const DynamicColor& PairedDayBars::beforeColor() {
  static const DynamicColor color = legibleOn(Palette::skeleton(), {MarkSurface::card});
  return color;
}

PairedDayBars::PairedDayBars(std::vector<DayPair> days, double height, QWidget* parent)
    : QWidget(parent), days_(std::move(days)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = RowLayout::row(this, 0);
  for (const DayPair& day : days_) {
    auto* column = new QWidget;
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = RowLayout::column(column, int(labelSpacing));
    auto* area = new QWidget;
    area->setFixedHeight(int(std::lround(height)));
    auto* bars = RowLayout::row(area, int(barSpacing));
    // Stretches on both sides centre the pair within its column.
    bars->addStretch(1);
    bars->addWidget(new DayBar(bar(day.before, height), beforeColor()), 0, Qt::AlignBottom);
    bars->addWidget(new DayBar(bar(day.now, height), nowColor()), 0, Qt::AlignBottom);
    bars->addStretch(1);
    stack->addWidget(area);
    stack->addWidget(new LineText(day.label, {labelStyle(day.isToday), &labelColor(day.isToday)}), 0,
                     Qt::AlignHCenter);
    AccessibleElement::combine(*column);
    AccessibleElement::setLabel(*column, day.accessibilityLabel);
    row->addWidget(column, 1, Qt::AlignBottom);
    columns_.push_back(column);
  }
}

LegendDot::LegendDot(const QString& label, const DynamicColor& color, QWidget* parent) : QWidget(parent) {
  auto* row = RowLayout::row(this, 6);
  auto* dot = new DayBar({false, 8}, color);
  // Overrides the 12 px width that the DayBar constructor fixes, which makes an 8 by 8 circle.
  dot->setFixedSize(8, 8);
  row->addWidget(dot);
  row->addWidget(new LineText(label, {TextStyle{11}, &Palette::secondaryLabel()}));
}
