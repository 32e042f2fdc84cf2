/*
 * Builds the finding-period power chart from a FindingChartState and rebuilds its inner body
 * whenever that state changes. The constructor and setState both end in build(). build() throws
 * away the previous body and sets every exposed part pointer to null. It then fills a fresh body
 * for the current state: hidden hides the whole widget, loading shows a title, a blank second line
 * and a fixed-height blank, and ready shows the titles and, unless a placeholder is set, the chart
 * row with its time caption and scale column. scaleMaximum supplies both the chart's top value and
 * the scale's printed label, so the two agree.
 */
#include "screens/FindingPeriodChart.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "base/CLocale.h"
#include "design/Accessibility.h"
#include "design/AccessibleElement.h"
#include "design/LineText.h"
#include "design/PowerChart.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/ChartScaleColumn.h"
#include "screens/ChartLine.h"
#include "screens/ChartTexts.h"
#include "screens/ContentText.h"
#include "ui/foundations/content/PowerScale.h"

namespace {

TextLabel* heading(const std::string& text) {
  // Expanding horizontally lets the label take the row's full width, where a long title can wrap.
  TextLabel* label = ContentText::label(text, TextStyle::semibold13, Palette::label());
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

TextLabel* secondary(const std::string& text, const TextStyle& style) {
  TextLabel* label = ContentText::label(text, style, Palette::secondaryLabel());
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

}  // namespace

FindingPeriodChart::FindingPeriodChart(FindingChartState state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  RowLayout::column(this, 0);
  build();
}

void FindingPeriodChart::setState(FindingChartState state) {
  // An equal state skips the rebuild, so the widgets that the accessors handed out stay valid.
  if (state == state_) {
    return;
  }
  state_ = std::move(state);
  build();
}

double FindingPeriodChart::scaleMaximum(const FindingChartContent& content) {
  std::vector<double> watts;
  watts.reserve(content.series.size());
  for (const PowerSample& sample : content.series) {
    watts.push_back(sample.watts);
  }
  return PowerScale::maximum(watts, std::nullopt, scaleFloor);
}

void FindingPeriodChart::build() {
  // The old body is taken out of the layout and hidden at once, but it is deleted only through
  // deleteLater. A build started from inside one of its children's event handlers therefore does
  // not delete a widget that is still on the call stack.
  if (body_ != nullptr) {
    layout()->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
  }
  // Reset first, so every accessor returns null for the parts the new state does not show.
  title_ = secondLine_ = scaleTop_ = scaleBottom_ = nullptr;
  chart_ = nullptr;
  blank_ = startLabel_ = endLabel_ = nullptr;

  // Hidden leaves no body at all and hides the whole widget.
  if (std::holds_alternative<FindingChartHidden>(state_)) {
    setVisible(false);
    return;
  }
  if (parentWidget() != nullptr) {
    setVisible(true);
  } else {
    // Not yet in a layout: showing it would open a window of its own; the
    // layout shows it once it is added.
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
  }
  body_ = new QWidget;
  body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout()->addWidget(body_);
  body_->show();
  auto* column = RowLayout::column(body_, 10);

  if (std::holds_alternative<FindingChartLoading>(state_)) {
    // The title comes from a default-constructed content. The single-space second line still takes
    // up a line of height.
    title_ = heading(FindingChartContent{}.title);
    secondLine_ = secondary(" ", TextStyle::regular12);
    blank_ = new QWidget;
    blank_->setFixedHeight(loadingHeight);
    Accessibility::hide(*blank_);
    column->addWidget(title_);
    column->addWidget(secondLine_);
    column->addWidget(blank_);
    return;
  }

  const FindingChartContent& content = std::get<FindingChartReady>(state_).content;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  column->addLayout(titles);
  title_ = heading(content.title);
  // A placeholder wins over the subtitle. With neither, a single space holds the line's height.
  secondLine_ = secondary(content.placeholder ? *content.placeholder : content.subtitle ? *content.subtitle : " ",
                          TextStyle::regular12);
  titles->addWidget(title_);
  titles->addWidget(secondLine_);
  // A placeholder stands in for the chart, its caption and its scale, so none of them is built.
  if (content.placeholder) {
    return;
  }

  auto* chartRow = new QHBoxLayout;
  chartRow->setSpacing(8);
  column->addLayout(chartRow);
  auto* chartColumn = new QVBoxLayout;
  chartColumn->setSpacing(6);
  // Stretch 1 gives the chart column all spare width; the scale column keeps its own width.
  chartRow->addLayout(chartColumn, 1);

  // Computed once and used both for the chart's range and for the scale's top label.
  const double maximum = scaleMaximum(content);
  PowerChartFields fields;
  fields.monthDay = ChartTexts::monthDay;
  fields.points = ChartLine::points(content.series);
  fields.gaps = ChartLine::gaps(content.gaps);
  const double start = unixSeconds(content.start);
  // A short or reversed period is widened to minimumSpan from its start. For example, start 1000
  // and end 1030 give the domain {1000, 1060}.
  fields.domain = {start, std::max(unixSeconds(content.end), start + minimumSpan)};
  fields.maximum = maximum;
  fields.band = ChartBand{unixSeconds(content.bandStart), unixSeconds(content.bandEnd), ""};
  fields.lineWidth = 2;
  fields.showsEndDot = content.showsEndDot;
  chart_ = new PowerChart(std::move(fields));
  // Combined into one accessible element whose label is the content's summary text.
  AccessibleElement::combine(*chart_);
  AccessibleElement::setLabel(*chart_, ContentText::text(content.summary));
  chart_->setFixedHeight(chartHeight);
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  chartColumn->addWidget(chart_);

  // The caption row is 14 px high and hidden from accessibility. It holds the start label on the
  // left, a stretch, and the end label on the right.
  auto* caption = new QWidget;
  caption->setFixedHeight(14);
  Accessibility::hide(*caption);
  auto* captionRow = RowLayout::row(caption, 0);
  const TextStyle captionStyle = TextStyle::regular11;
  auto* startText = new LineText(ContentText::text(content.startLabel),
                                 {captionStyle, &Palette::secondaryLabel(), true});
  auto* endText = new LineText(ContentText::text(content.endLabel),
                               content.endIsNow ? LineTextLook{captionStyle.withWeight(600), &Palette::label(), true}
                                                : LineTextLook{captionStyle, &Palette::secondaryLabel(), true});
  captionRow->addWidget(startText);
  captionRow->addStretch(1);
  captionRow->addWidget(endText);
  startLabel_ = startText;
  endLabel_ = endText;
  chartColumn->addWidget(caption);

  // The maximum is printed with "%.0f W" through CLocale, so it is rounded to whole watts: 12.6
  // becomes "13 W". The column is given chartHeight so its labels line up with the chart.
  auto* scale = new ChartScaleColumn(CLocale::printed("%.0f W", maximum), chartHeight);
  scaleTop_ = scale->topLabel();
  scaleBottom_ = scale->bottomLabel();
  chartRow->addWidget(scale, 0, Qt::AlignTop);
}
