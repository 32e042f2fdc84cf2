/*
 * Builds the popover's power card from a hero and keeps it current through setFields. The headline
 * and the caption sit in WidgetSlots and are rebuilt only when the hero fields they show, or
 * whether a range exists, change. The chart widget is made once in the constructor and only
 * receives new PowerChartFields on each update. headline() and makeCaption() also record the gauge
 * frame, value view and range control they create, so the accessors return the widgets currently
 * on screen.
 */
#include "screens/PopoverPowerCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/Gauge.h"
#include "design/LineText.h"
#include "design/RangeSegments.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ChartLine.h"
#include "screens/ChartTexts.h"
#include "screens/ContentText.h"
#include "screens/NowHeroCard.h"
#include "screens/NowRangeControl.h"
#include "screens/WidgetSlot.h"

namespace {

TextLabel* secondaryText(const std::string& text, double size) {
  return ContentText::label(text, systemFont(size), Palette::secondaryLabel());
}

// The hero fields that the headline shows; any difference between two heroes in these fields means
// a new headline.
auto headlineOf(const PowerHeroContent& hero) {
  return std::tie(hero.label, hero.value, hero.unit, hero.severityChip, hero.batteryPercent, hero.batteryText,
                  hero.batteryDetail);
}

// The hero fields the caption shows; a change to either label means a new caption.
auto captionOf(const PowerHeroContent& hero) { return std::tie(hero.startLabel, hero.endLabel); }

}  // namespace

PopoverPowerCard::PopoverPowerCard(Fields fields, QWidget* parent)
    : Card({14, 16, 14, 16}, 18, 10, parent),
      fields_(std::move(fields)),
      headlineSlot_(new WidgetSlot),
      chart_(new PowerChart),
      captionSlot_(new WidgetSlot) {
  addWidget(headlineSlot_);

  // The chart is one element, read as its summary, 6 below the headline.
  auto* chartFrame = new QWidget;
  chartFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* chartColumn = RowLayout::column(chartFrame, 0, QMargins(0, 6, 0, 0));
  AccessibleElement::combine(*chart_);
  chart_->setMinimumHeight(chartHeight);
  chart_->setMaximumHeight(tallestChartHeight);
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  chartColumn->addWidget(chart_);
  addWidget(chartFrame);

  addWidget(captionSlot_);
  // The first fields go through setFields, where shownHero_ is still empty, so the headline and
  // caption are built here.
  setFields(std::move(fields_));
}

void PopoverPowerCard::setFields(Fields fields) {
  fields_ = std::move(fields);
  const PowerHeroContent& hero = fields_.hero;

  if (!shownHero_ || headlineOf(*shownHero_) != headlineOf(hero)) {
    // Cleared before the rebuild because headline() sets gauge_ only when there is a battery
    // percent; without this the accessor would keep pointing at the replaced gauge.
    gauge_ = nullptr;
    headlineSlot_->set(headline());
  }

  // The chart and its accessible summary are updated on every call, even when the headline and
  // caption stay.
  chart_->setFields(chartFields(hero, fields_.showsHover, fields_.previewHover));
  AccessibleElement::setLabel(*chart_, ContentText::text(hero.chartSummary));

  const std::optional<NowRange> range = fields_.range ? std::optional(fields_.range->get()) : std::nullopt;
  // A change of the picked range alone does not rebuild the caption. For example, switching from
  // one range to another with the same start and end labels keeps the control and only refreshes
  // it.
  if (!shownHero_ || captionOf(*shownHero_) != captionOf(hero) || range.has_value() != shownRange_.has_value()) {
    captionSlot_->set(makeCaption());
  } else if (rangeControl_ != nullptr && range != shownRange_) {
    // The knob slides to the new range.
    rangeControl_->refresh();
  }
  shownHero_ = hero;
  shownRange_ = range;
}

PowerChartFields PopoverPowerCard::chartFields(const PowerHeroContent& hero, bool showsHover,
                                               std::optional<Date> previewHover) {
  PowerChartFields chart;
  // Every value here is derived from the hero and the two arguments alone, so the same hero always
  // gives the same chart fields.
  chart.monthDay = ChartTexts::monthDay;
  chart.points = ChartLine::points(hero.series);
  chart.gaps = ChartLine::gaps(hero.gaps);
  chart.domain = {unixSeconds(hero.seriesStart), unixSeconds(hero.seriesEnd)};
  // The metric's own scale and callouts, as in the window's chart.
  chart.maximum = NowHeroCard::chartMaximum(hero);
  chart.valueText = ChartTexts::valueText(hero.metric);
  // The reference line is drawn only when both its value and its label are present; either one
  // alone is ignored.
  if (hero.referenceWatts && hero.referenceLabel) {
    chart.reference = ReferenceLine{*hero.referenceWatts, *hero.referenceLabel, false};
  }
  chart.lineWidth = 2.2;
  chart.showsEndDot = true;
  chart.showsHover = showsHover;
  if (previewHover) {
    chart.previewHover = unixSeconds(*previewHover);
  }
  return chart;
}

QWidget* PopoverPowerCard::caption() const { return captionSlot_->widget(); }

QWidget* PopoverPowerCard::headline() {
  const PowerHeroContent& hero = fields_.hero;
  auto* headline = new QWidget;
  auto* row = RowLayout::row(headline, 10);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(6);
  figures->addWidget(secondaryText(hero.label, 12));
  std::optional<QString> unit;
  if (!hero.unit.empty()) {
    unit = ContentText::text(hero.unit);
  }
  // With no value the number shows a dash; the unit is omitted when the hero's unit is empty.
  value_ = new ValueWithUnit(hero.value ? ContentText::text(*hero.value) : QStringLiteral("\u2014"), unit,
                             TextStyle::rounded38, 16);
  figures->addWidget(value_, 0, Qt::AlignLeading);
  if (hero.severityChip) {
    figures->addWidget(new Chip(ContentText::text(*hero.severityChip), Chip::Kind::severity, Chip::Size::popover), 0,
                       Qt::AlignLeading);
  }
  row->addLayout(figures);
  RowLayout::addSpacer(*row, 4);

  // Without a percent, only the battery detail is shown, aligned to the top on the right; gauge_
  // stays null, as setFields left it.
  if (!hero.batteryPercent) {
    if (hero.batteryDetail) {
      TextLabel* detail = secondaryText(*hero.batteryDetail, 11);
      detail->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
      row->addWidget(detail, 0, Qt::AlignTop);
    }
    return headline;
  }

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The top margin of 14 moves the battery texts down beside the gauge.
  texts->setContentsMargins(0, 14, 0, 0);
  if (hero.batteryText) {
    auto* text = new LineText(ContentText::text(*hero.batteryText), {TextStyle::rounded20, &Palette::label(), true});
    texts->addWidget(text, 0, Qt::AlignTrailing);
  }
  if (hero.batteryDetail) {
    TextLabel* detail = secondaryText(*hero.batteryDetail, 11);
    detail->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    texts->addWidget(detail, 0, Qt::AlignTrailing);
  }
  texts->addStretch(1);
  row->addLayout(texts);

  gauge_ = new QWidget;
  gauge_->setFixedHeight(gaugeHeight);
  AccessibleElement::combine(*gauge_);
  // The gauge is read as one element named "Battery" followed by the battery text, or just
  // "Battery " when there is none.
  AccessibleElement::setLabel(*gauge_,
                              QStringLiteral("Battery ") + (hero.batteryText ? ContentText::text(*hero.batteryText)
                                                                               : QString()));
  auto* gaugeColumn = RowLayout::column(gauge_, 0);
  // The percent is turned into a fraction for the gauge: 42 gives 0.42.
  gaugeColumn->addWidget(new VerticalGauge(*hero.batteryPercent / 100, Palette::data(), 12, 16));
  row->addWidget(gauge_, 0, Qt::AlignTop);
  return headline;
}

QWidget* PopoverPowerCard::makeCaption() {
  const QString start = ContentText::text(fields_.hero.startLabel);
  const QString end = ContentText::text(fields_.hero.endLabel);
  // Reset first, so that without a range the accessor returns null instead of a control that was
  // replaced.
  rangeControl_ = nullptr;
  QWidget* caption = nullptr;
  if (fields_.range) {
    // Through the current fields, so the control never writes an outdated binding.
    Binding<NowRange> range{[this] { return fields_.range ? fields_.range->get() : NowRange::oneHour; },
                            [this](NowRange picked) {
                              if (fields_.range) {
                                fields_.range->set(picked);
                              }
                            }};
    rangeControl_ = NowRangeControl::make(NowRanges::popoverRanges, std::move(range));
    caption = new RangeCaption(start, end, true, false, rangeControl_);
  } else {
    caption = new ChartCaption(start, end);
  }
  // A fixed height keeps the caption's size, so any extra height the card gets goes to the chart
  // frame.
  caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return caption;
}
