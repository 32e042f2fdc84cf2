/*
 * Builds the timeline's widgets and computes the lane placement of its capsules. StatTile and
 * EventRow assemble child widgets in row and column layouts and then merge them into one assistive
 * element. EventRow paints its rail and dot itself, in a column it reserves in its layout.
 * EventCapsule paints its fill, symbol and text without children. CapsuleLanes::place works only
 * on numbers: it turns spans and widths into lanes and x positions.
 */
#include "design/TimelineParts.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/Contrast.h"
#include "design/Gauge.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/Surface.h"
#include "design/Symbols.h"
#include "design/WrappedText.h"

int StatTile::columns(int most, size_t count) {
  // most is raised to 1 and capped at count, with 1 as the floor: most 3 with 2 tiles gives 2,
  // most 3 with 0 tiles gives 1, and most 0 with 5 tiles gives 1.
  return std::max(1, static_cast<int>(std::min(count, static_cast<size_t>(std::max(most, 1)))));
}

StatTile::StatTile(Fields fields, QWidget* parent) : Backdrop(parent), fields_(std::move(fields)) {
  setBackground({.fill = &SurfaceFill::windowCard(), .radius = 18});
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  constexpr double gaugeWidth = 10;
  constexpr double knob = 16;
  // The gauge's knob reaches past its track into the tile's padding.
  const int overhang = fields_.gauge ? int(std::ceil(VerticalGauge::overhang(gaugeWidth, knob))) : 0;
  // The row's top and bottom margins shrink by the overhang, and the column's margins add it back.
  // The figure column stays 14 px from the edges, while the gauge's knob uses the freed space.
  auto* row = RowLayout::row(this, 10, QMargins(16, 14 - overhang, 16, 14 - overhang));

  column_ = new QWidget;
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* stack = RowLayout::column(column_, 8, QMargins(0, overhang, 0, overhang));
  auto* label = new QHBoxLayout;
  label->setSpacing(6);
  stack->addLayout(label);
  label->addWidget(new SymbolView(fields_.symbol, 13, Palette::secondaryLabel()));
  label->addWidget(new LineText(fields_.label, {systemFont(12), &Palette::secondaryLabel(), false, Qt::ElideRight}), 1);
  std::optional<FigureLine::Unit> unit;
  // An empty unit passes no unit at all rather than an empty one.
  if (!fields_.unit.isEmpty()) {
    unit = FigureLine::Unit{fields_.unit, systemFont(13, semiboldWeight), &Palette::secondaryLabel()};
  }
  stack->addWidget(new FigureLine(
      fields_.value, {TextStyle::rounded28, &Palette::label(), true, Qt::ElideRight, figureMinimumScale}, unit));
  if (fields_.chipText) {
    stack->addWidget(new Chip(*fields_.chipText, fields_.chipKind, Chip::Size::window), 0, Qt::AlignLeading);
  }
  // The stretch keeps label, figure and chip at the top when the tile is taller than they need.
  stack->addStretch(1);
  row->addWidget(column_, 1, Qt::AlignTop);

  if (fields_.gauge) {
    // gaugeColor is dereferenced here, so it must point to a live colour whenever gauge is set.
    auto* gauge = new VerticalGauge(*fields_.gauge, *fields_.gaugeColor, gaugeWidth, knob);
    gauge->setTrackHeight(gaugeHeight);
    row->addWidget(gauge, 0, Qt::AlignTop);
  }
  AccessibleElement::combine(*this);
}

const DynamicColor& EventRow::dotColor(Dot dot) {
  // The dots sit on the events card. `warnDot` (2.3:1 in light) and `neutral`
  // (1.6:1 in light and dark) fall short of 3:1 against it: where they do,
  // they take the nearest lightness of their hue that reaches it.
  static const DynamicColor warn = legibleOn(Palette::warnDot(), {MarkSurface::card});
  static const DynamicColor neutral = legibleOn(Palette::neutral(), {MarkSurface::card});
  switch (dot) {
    case Dot::data:
      return Palette::data();
    case Dot::warn:
      return warn;
    case Dot::neutral:
      return neutral;
  }
  // Reached only for a value outside the enumerators.
  return neutral;
}

EventRow::EventRow(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Height-for-width lets the wrapped title and detail give the row its height at the width it
  // gets.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  auto* row = RowLayout::row(this, int(spacing));

  // An absent time keeps its column with an empty text.
  time_ = new QWidget;
  time_->setFixedWidth(int(timeWidth));
  auto* timeBox = RowLayout::column(time_, 0, QMargins(0, 1, 0, 0));
  auto* timeText = new LineText(fields_.time.value_or(QString()),
                                {timeStyle(fields_.isNow), &timeColor(fields_.isNow), true, Qt::ElideRight});
  timeBox->addWidget(timeText);
  timeBox->addStretch(1);
  row->addWidget(time_, 0);
  // The rail and its dot are painted by the row in this column.
  // (Qt sets its spacing on one side of a fixed space only.)
  row->addSpacing(int(railWidth + spacing));

  auto* texts = new QWidget;
  texts->setSizePolicy(policy);
  // Rows other than the last get 14 px below the texts for the rail to run through.
  auto* stack = RowLayout::column(texts, 4, QMargins(0, 0, 0, int(bottomPadding(fields_.isLast))));
  stack->addWidget(new WrappedText({{fields_.title, &Palette::label()}}, systemFont(13, mediumWeight)));
  if (fields_.detail) {
    stack->addWidget(new WrappedText({{*fields_.detail, &Palette::secondaryLabel()}}, systemFont(12)));
  }
  if (fields_.chip) {
    stack->addWidget(new Chip(*fields_.chip, Chip::Kind::severityPlain, Chip::Size::window), 0, Qt::AlignLeading);
  }
  row->addWidget(texts, 1);
  AccessibleElement::combine(*this);
}

// x is 40 + 8 = 48, and the column spans the row's full height.
QRectF EventRow::railColumn() const { return {timeWidth + spacing, 0, railWidth, double(height())}; }

std::optional<QRectF> EventRow::rail() const {
  if (fields_.isLast) {
    return std::nullopt;
  }
  const QRectF column = railColumn();
  constexpr double width = 2;
  // The rail starts at 12, one pixel above the dot's lower edge at 3 + 10 = 13. It is painted
  // before the dot, so the dot covers its end. The max stops a row shorter than 12 px from giving
  // a negative height.
  return QRectF(column.center().x() - width / 2, railTop, width, std::max(0.0, column.height() - railTop));
}

void EventRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (const std::optional<QRectF> bar = rail()) {
    painter.fillRect(*bar, Palette::neutral().color(0.6));
  }
  const QRectF column = railColumn();
  painter.setBrush(dotColor(fields_.dot).color());
  painter.drawEllipse(QRectF(column.center().x() - dotSize / 2, dotTop, dotSize, dotSize));
}

EventCapsule::Widths EventCapsule::widths(const QString& text) {
  const double measured = QFontMetricsF(textStyle().font()).horizontalAdvance(text);
  // A text measuring 60.3 px gives an ideal of 61 + 47 = 108 and a minimum of 47.
  return {std::ceil(measured) + chrome, chrome};
}

EventCapsule::Colors EventCapsule::colors(Tone tone) {
  switch (tone) {
    case Tone::finding:
      return {&Palette::data(), &Palette::dataSoft()};
    case Tone::crash:
      return {&Palette::warnDot(), &Palette::warnSoft()};
    case Tone::neutral:
      return {&Palette::secondaryLabel(), &SurfaceFill::trackOnGlass()};
  }
  return {&Palette::secondaryLabel(), &SurfaceFill::trackOnGlass()};
}

namespace {
// Leading padding, the symbol's box and the space after it.
constexpr double capsulePadding = 12;
// 47 − 2 × 12 − 6 leaves a 17 px square for the symbol.
constexpr double capsuleSymbolBox = EventCapsule::chrome - 2 * capsulePadding - 6;
}  // namespace

EventCapsule::EventCapsule(std::string symbol, const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), text_(text), tone_(tone) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(capsuleHeight));
  AccessibleElement::combine(*this);
  setAccessibleName(text_);
}

QSize EventCapsule::sizeHint() const { return {int(widths(text_).ideal), int(capsuleHeight)}; }

void EventCapsule::paintEvent(QPaintEvent*) {
  const Colors pair = colors(tone_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(pair.fill->color());
  // A radius of half the height makes both ends semicircles.
  painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
  // The clip keeps symbol and text 12 px inside each side, clear of the rounded ends.
  painter.setClipRect(bounds.adjusted(capsulePadding, 0, -capsulePadding, 0));
  const double middle = bounds.center().y();
  Symbols::draw(painter, QRectF(capsulePadding, middle - capsuleSymbolBox / 2, capsuleSymbolBox, capsuleSymbolBox),
                symbol_, 12, pair.symbol->color());
  // The text starts at 12 + 17 + 6 = 35.
  const double x = capsulePadding + capsuleSymbolBox + 6;
  const QFont font = textStyle().font();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(Palette::label().color());
  // The room is width − 47, so at the ideal width the rounded-up measure always fits and nothing
  // is elided.
  const QString shown = metrics.elidedText(text_, Qt::ElideRight, std::max(0.0, width() - x - capsulePadding));
  // The line box of the font's height is centred on the middle, and the baseline lies one ascent
  // below its top.
  painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), shown);
}

namespace CapsuleLanes {

std::vector<Placement> place(const std::vector<Item>& items, int maxLanes, double plotWidth, double gap,
                             double minWidth) {
  std::vector<Placement> placements;
  // A zero, negative or NaN plot width, or no items, gives no placements.
  if (!(plotWidth > 0) || items.empty()) {
    return placements;
  }
  // The right edge of the last capsule in each lane.
  std::vector<double> edges;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // With plot 300 and minimum 40, an item with ideal width 90 and span 10 to 30 is max(40, 90,
    // 20) = 90 wide, which is under the cap of 300.
    const double width = std::min(plotWidth, std::max(minWidth, std::max(item.idealWidth, item.end - item.start)));
    // Start 250 at width 90 becomes min(210, 250) = 210, so it ends at 300; a negative start is
    // raised to 0.
    const double x = std::max(0.0, std::min(plotWidth - width, item.start));
    int lane = -1;
    for (size_t l = 0; l < edges.size(); ++l) {
      // Only the right edge of each lane's latest capsule is compared, so space left earlier in a
      // lane is never reused.
      if (edges[l] + gap <= x) {
        lane = int(l);
        break;
      }
    }
    if (lane < 0) {
      // When every open lane is blocked and maxLanes are open, the item is dropped and its index
      // is absent from the result. A maxLanes of zero or less drops every item.
      if (int(edges.size()) >= maxLanes) {
        continue;
      }
      lane = int(edges.size());
      edges.push_back(0);
    }
    edges[size_t(lane)] = x + width;
    // index keeps the input position, because dropped items leave gaps in the placements.
    placements.push_back({int(i), lane, x, width});
  }
  return placements;
}

}  // namespace CapsuleLanes
