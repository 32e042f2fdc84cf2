/*
 * Builds the Now section's hero card: a headline block (headline, optional subline, battery chip
 * and metric control) beside or above a chart block (power chart, range caption or plain start and
 * end labels, and a two-label axis). setFields chooses between refill, which writes new values
 * into the existing widgets, and build, which makes a new body. The chart widget is made once and
 * moved into each new body. chartFields turns the card's date bindings into the chart's instant
 * bindings. The controls act through forwarded bindings that read fields_ when called, so they
 * follow later fields without being remade.
 */
#include "screens/NowHeroCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/CLocale.h"
#include "design/Accessibility.h"
#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/LineText.h"
#include "design/PowerChart.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "base/SystemWords.h"
#include "screens/ChartLine.h"
#include "screens/ChartTexts.h"
#include "screens/ContentText.h"
#include "screens/NowRangeControl.h"
#include "ui/foundations/content/PowerScale.h"

namespace {

// Passes the length, so the view needs no terminating null.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The expanding width lets the label take all the width its block gives.
TextLabel* wrapping(const std::string& text, const TextStyle& style, const DynamicColor& color) {
  TextLabel* label = ContentText::label(text, style, color);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

// The chart's fields for the hero: its own metric decides the scale and the
// value texts; the card's bindings pass through as instants.
PowerChartFields chartFields(const NowHeroCard::Fields& card) {
  const PowerHeroContent& hero = card.content.hero;
  PowerChartFields fields;
  fields.monthDay = ChartTexts::monthDay;
  fields.points = ChartLine::points(hero.series);
  fields.gaps = ChartLine::gaps(hero.gaps);
  const double start = unixSeconds(hero.seriesStart);
  // The builder never makes an end before the start; should one come, the
  // chart shows an empty instant rather than a reversed domain.
  fields.domain = {start, std::max(start, unixSeconds(hero.seriesEnd))};
  // This is the same maximum axisTopLabel prints, so the top axis text matches the chart's scale.
  fields.maximum = NowHeroCard::chartMaximum(hero);
  // A reference line needs both a value and a label; if either is missing, none is drawn.
  if (hero.referenceWatts && hero.referenceLabel) {
    fields.reference = ReferenceLine{*hero.referenceWatts, *hero.referenceLabel, false};
  }
  fields.lineWidth = 2.5;
  fields.showsEndDot = true;
  fields.showsHover = true;
  // Captures a copy of hero, so the lambda stays valid after fields_ is replaced.
  fields.hoverDetail = [hero](const PowerPoint& point) -> std::optional<std::string> {
    // The sample drawn as this point, then its detail by its exact date.
    const std::vector<PowerSample>& series = hero.series;
    // lower_bound needs the series in date order. A point with no sample at exactly its date gets
    // no detail.
    const auto found = std::lower_bound(series.begin(), series.end(), point.date,
                                        [](const PowerSample& sample, double date) { return unixSeconds(sample.date) < date; });
    if (found == series.end() || unixSeconds(found->date) != point.date) {
      return std::nullopt;
    }
    return hero.detail(found->date);
  };
  if (card.selection) {
    // The binding is copied into the lambdas, so they do not depend on the card's fields living
    // on.
    const Binding<std::optional<Date>> selection = *card.selection;
    fields.selection = Binding<std::optional<double>>{
        [selection]() -> std::optional<double> {
          const std::optional<Date> date = selection.get();
          return date ? std::optional(unixSeconds(*date)) : std::nullopt;
        },
        [selection](std::optional<double> instant) {
          // A cleared instant clears the date.
          selection.set(instant ? std::optional(dateFromUnixSeconds(*instant)) : std::nullopt);
        }};
  }
  if (card.previewHover) {
    fields.previewHover = unixSeconds(*card.previewHover);
  }
  fields.valueText = ChartTexts::valueText(hero.metric);
  if (card.rangeSelection) {
    const Binding<std::optional<ClosedDateRange>> span = *card.rangeSelection;
    fields.rangeSelection = Binding<std::optional<InstantRange>>{
        [span]() -> std::optional<InstantRange> {
          const std::optional<ClosedDateRange> range = span.get();
          if (!range) {
            return std::nullopt;
          }
          return InstantRange{unixSeconds(range->lower), unixSeconds(range->upper)};
        },
        [span](std::optional<InstantRange> range) {
          if (!range) {
            span.set(std::nullopt);
            return;
          }
          // The chart may give the ends in either order, as in a drag to the left: min and max
          // order them, so 200..100 becomes 100..200.
          span.set(ClosedDateRange{dateFromUnixSeconds(std::min(range->lower, range->upper)),
                                   dateFromUnixSeconds(std::max(range->lower, range->upper))});
        }};
  }
  return fields;
}

}  // namespace

NowHeroCard::NowHeroCard(Fields fields, QWidget* parent)
    : Card({18, 20, 14, 20}, 18, 0, parent), fields_(std::move(fields)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  build();
}

void NowHeroCard::setFields(Fields fields) {
  // Fields with the same blocks and controls (a new live reading, mostly)
  // only give the labels and the chart their new values.
  const bool sameShape =
      fields.stacked == fields_.stacked && fields.content.subline.has_value() == fields_.content.subline.has_value() &&
      fields.content.batteryChip == fields_.content.batteryChip &&
      fields.content.hero.metric == fields_.content.hero.metric && fields.metric.has_value() == fields_.metric.has_value() &&
      fields.range.has_value() == fields_.range.has_value();
  fields_ = std::move(fields);
  if (sameShape) {
    refill();
  } else {
    build();
  }
}

void NowHeroCard::refill() {
  const NowWindowContent& content = fields_.content;
  const PowerHeroContent& hero = content.hero;
  ContentText::setText(*headline_, content.headline);
  // The shapes matched, so subline_ is non-null only when the new content has a subline.
  if (subline_ != nullptr) {
    ContentText::setText(*subline_, *content.subline);
  }
  if (metricControl_ != nullptr) {
    metricControl_->refresh();
  }
  chart_->setFields(chartFields(fields_));
  AccessibleElement::setLabel(*chart_, ContentText::text(hero.chartSummary));
  const QString start = ContentText::text(hero.startLabel);
  const QString end = ContentText::text(hero.endLabel);
  if (rangeControl_ != nullptr) {
    // With a range control the captions are the RangeCaption's TextLabels, otherwise LineTexts.
    // The cast must match what build made, and sameShape keeps the range control's presence fixed
    // between the two.
    static_cast<TextLabel*>(startCaption_)->setText(start);
    static_cast<TextLabel*>(endCaption_)->setText(end);
    rangeControl_->refresh();
  } else {
    static_cast<LineText*>(startCaption_)->setText(start);
    static_cast<LineText*>(endCaption_)->setText(end);
  }
  ContentText::setText(*axisTop_, axisTopLabel(hero));
  showEmptyNote();
}

void NowHeroCard::showEmptyNote() {
  const PowerHeroContent& hero = fields_.content.hero;
  const bool empty = hero.series.empty();
  // With no samples the note shows the chart summary as visible text, and it is cleared otherwise.
  ContentText::setText(*emptyNote_, empty ? hero.chartSummary : std::string());
  emptyNote_->setVisible(empty);
  // An empty chart has no scale to read.
  axisTop_->setVisible(!empty);
  axisBottom_->setVisible(!empty);
}

template <typename T>
Binding<T> NowHeroCard::forwarded(std::optional<Binding<T>> Fields::*binding) {
  // The controls stay across new fields: they act through the newest ones.
  return Binding<T>{[this, binding] { return (fields_.*binding) ? (fields_.*binding)->get() : T{}; },
                    [this, binding](T value) {
                      if (fields_.*binding) {
                        (fields_.*binding)->set(std::move(value));
                      }
                    }};
}

double NowHeroCard::chartMaximum(const PowerHeroContent& hero) {
  if (hero.metric == NowChartMetric::gpu) {
    // The GPU figure is charted on a fixed scale of 100, whatever the samples.
    return 100;
  }
  std::vector<double> values;
  values.reserve(hero.series.size());
  for (const PowerSample& sample : hero.series) {
    values.push_back(sample.watts);
  }
  // Power gets a floor of 5 and the other metrics 1, passed with the reference to
  // PowerScale::maximum.
  const double floor = hero.metric == NowChartMetric::power ? 5 : 1;
  return PowerScale::maximum(values, hero.referenceWatts, floor);
}

std::string NowHeroCard::axisTopLabel(const PowerHeroContent& hero) {
  const double maximum = chartMaximum(hero);
  // Without its fraction; a scale too large for a whole number is not one
  // PowerScale makes, but it must not overflow either.
  const double whole = std::isfinite(maximum) ? std::clamp(std::trunc(maximum), -1e15, 1e15) : 0;
  // For example, a maximum of 12.7 prints "12 " followed by the metric's unit, and a NaN or
  // infinite maximum prints "0 ".
  return CLocale::printed("%.0f ", whole) + std::string(NowChartMetrics::unit(hero.metric));
}

std::vector<RangeSegments<NowChartMetric>::Item> NowHeroCard::metricItems() {
  std::vector<RangeSegments<NowChartMetric>::Item> items;
  for (const NowChartMetric metric : NowChartMetrics::all) {
    const QString title = qText(NowChartMetrics::title(metric));
    // The macro is a string literal joined at compile time. A metric titled "Power" gets the
    // description "Chart the " + word + "'s power".
    items.push_back({metric, title, QStringLiteral("Chart the " SYSTEM_WORD_COMPUTER "'s ") + title.toLower()});
  }
  return items;
}

QWidget* NowHeroCard::makeHeadlineBlock() {
  const NowWindowContent& content = fields_.content;
  auto* block = new QWidget;
  auto* column = RowLayout::column(block, 8);
  headline_ = wrapping(content.headline, TextStyle::rounded21, Palette::label());
  column->addWidget(headline_);
  if (content.subline) {
    subline_ = wrapping(*content.subline, TextStyle::regular12, Palette::secondaryLabel());
    column->addWidget(subline_);
  }
  if (content.batteryChip) {
    batteryChip_ = new Chip(ContentText::text(*content.batteryChip), Chip::Kind::neutral, Chip::Size::window);
    column->addWidget(batteryChip_, 0, Qt::AlignLeading);
  }
  if (fields_.metric) {
    column->addSpacing(4);
    // The control reads and sets the metric through fields_, so a refill only needs refresh().
    metricControl_ = RangeSegments<NowChartMetric>::make(metricItems(), forwarded(&Fields::metric), QStringLiteral("Chart"),
                                                         RangeSegmentsControl::Size::caption);
    column->addWidget(metricControl_, 0, Qt::AlignLeading);
  }
  if (fields_.stacked) {
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  } else {
    // Side by side, the headline keeps a fixed width and the chart takes the rest; stacked, both
    // fill the width.
    block->setFixedWidth(headlineWidth);
  }
  return block;
}

QWidget* NowHeroCard::makeChartBlock() {
  const PowerHeroContent& hero = fields_.content.hero;
  auto* block = new QWidget;
  block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(block, 8);
  auto* chartColumn = new QVBoxLayout;
  chartColumn->setSpacing(6);
  row->addLayout(chartColumn, 1);

  // The chart is made only on the first build. Later builds give it new fields and move it, so its
  // hover and selection stay.
  if (chart_ == nullptr) {
    chart_ = new PowerChart(chartFields(fields_));
    AccessibleElement::combine(*chart_);
    chart_->setFixedHeight(chartHeight);
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The note sits in the middle of the chart; the chart stays the one element read.
    emptyNote_ = ContentText::label("", TextStyle::regular12, Palette::secondaryLabel());
    emptyNote_->setAlignment(Qt::AlignCenter);
    Accessibility::hide(*emptyNote_);
    // This layout sits on the chart itself, so the note is drawn over the chart, centred
    // vertically by the two stretches.
    auto* overlay = RowLayout::column(chart_, 0, QMargins(12, 0, 12, 0));
    overlay->addStretch(1);
    overlay->addWidget(emptyNote_);
    overlay->addStretch(1);
  } else {
    chart_->setFields(chartFields(fields_));
  }
  AccessibleElement::setLabel(*chart_, ContentText::text(hero.chartSummary));
  chartColumn->addWidget(chart_);

  const QString start = ContentText::text(hero.startLabel);
  const QString end = ContentText::text(hero.endLabel);
  if (fields_.range) {
    // Made anew in each build; refill keeps it current through refresh().
    rangeControl_ = NowRangeControl::make(NowRanges::windowRanges, forwarded(&Fields::range));
    auto* caption = new RangeCaption(start, end, false, true, rangeControl_);
    startCaption_ = caption->startLabel();
    endCaption_ = caption->endLabel();
    chartColumn->addWidget(caption);
  } else {
    auto* caption = new QWidget;
    auto* captionRow = RowLayout::row(caption, 0);
    auto* startText = new LineText(start, {TextStyle::regular11, &Palette::secondaryLabel()});
    auto* endText = new LineText(end, {TextStyle::regular11.withWeight(600), &Palette::label()});
    captionRow->addWidget(startText, 0, Qt::AlignVCenter);
    captionRow->addStretch(1);
    captionRow->addWidget(endText, 0, Qt::AlignVCenter);
    startCaption_ = startText;
    endCaption_ = endText;
    chartColumn->addWidget(caption);
  }

  auto* axis = new QWidget;
  // The axis column is as tall as the chart, so its top and bottom labels line up with the chart's
  // top and zero.
  axis->setFixedHeight(chartHeight);
  Accessibility::hide(*axis);
  auto* axisColumn = RowLayout::column(axis, 0);
  axisTop_ = ContentText::label(axisTopLabel(hero), TextStyle::regular11, Palette::secondaryLabel());
  axisBottom_ = ContentText::label("0", TextStyle::regular11, Palette::secondaryLabel());
  for (TextLabel* label : {axisTop_, axisBottom_}) {
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
  }
  axisColumn->addWidget(axisTop_, 0, Qt::AlignTrailing);
  axisColumn->addStretch(1);
  axisColumn->addWidget(axisBottom_, 0, Qt::AlignTrailing);
  row->addWidget(axis, 0, Qt::AlignTop);
  showEmptyNote();
  return block;
}

void NowHeroCard::build() {
  // Reset so that any block not made this time leaves its pointer null. chart_ and the axis and
  // note labels are kept or remade.
  subline_ = nullptr;
  batteryChip_ = nullptr;
  metricControl_ = rangeControl_ = nullptr;
  startCaption_ = endCaption_ = nullptr;

  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QBoxLayout* layout = fields_.stacked ? static_cast<QBoxLayout*>(RowLayout::column(body, 16))
                                       : static_cast<QBoxLayout*>(RowLayout::row(body, 20));
  headlineBlock_ = makeHeadlineBlock();
  layout->addWidget(headlineBlock_, 0, fields_.stacked ? Qt::Alignment() : Qt::AlignTop);
  // The chart moves into the new body, keeping its pointer state.
  layout->addWidget(makeChartBlock(), 1, fields_.stacked ? Qt::Alignment() : Qt::AlignTop);

  if (body_ == nullptr) {
    addWidget(body);
  } else {
    // replaceWidget hands back the removed layout item, which is deleted here. The old body is
    // freed later because one of its controls may be in the middle of the event that led here.
    delete this->layout()->replaceWidget(body_, body);
    body->show();
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
}
