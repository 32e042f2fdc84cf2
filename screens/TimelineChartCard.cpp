/*
 * Builds the Timeline chart card: a controls row on top, then either a placeholder alone, or
 * titles followed by a placeholder or by the chart block and capsule rows. The content is moved
 * into the card. BandChipRow and TimelineAxisLabels keep a reference to it and lay themselves out
 * on each resize through TimelineChartGeometry. chartFields turns Dates into unix seconds for
 * PowerChart and maps the chart's picks back to the content's own dates. TimelineControlsRow puts
 * the span group and the window group on one line when they fit, and stacks them otherwise.
 */
#include "screens/TimelineChartCard.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "design/Accessibility.h"
#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/LineText.h"
#include "design/PlainText.h"
#include "design/RangeSegments.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/CapsuleButton.h"
#include "screens/CapsuleRows.h"
#include "screens/ChartLine.h"
#include "screens/ChartScaleColumn.h"
#include "screens/ChartTexts.h"
#include "screens/ContentText.h"
#include "screens/DateStepper.h"
#include "screens/LatestButton.h"
#include "screens/TimelineChartGeometry.h"

namespace {

// Passes the length explicitly, so the view need not be null-terminated.
QString viewText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

TextLabel* expandingLabel(const std::string& text, const TextStyle& style, const DynamicColor& color) {
  TextLabel* label = ContentText::label(text, style, color);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

// A row of controls at their ideal size, centred on one line.
QWidget* group(const std::vector<QWidget*>& members) {
  auto* box = new QWidget;
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = RowLayout::row(box, TimelineControlsRow::spacing);
  // SetFixedSize pins the box to its layout's size hint, so the group keeps its ideal width inside
  // TimelineControlsRow.
  row->setSizeConstraint(QLayout::SetFixedSize);
  for (QWidget* member : members) {
    row->addWidget(member, 0, Qt::AlignVCenter);
  }
  return box;
}

CapsuleButton::Look periodLook() {
  CapsuleButton::Look look;
  look.text = TextStyle{12, 500};
  look.ink = &Palette::secondaryLabel();
  look.trailingSymbol = "chevron.down";
  look.symbolSize = 8;
  look.spacing = 4;
  look.verticalPadding = 6;
  look.horizontalPadding = 11;
  return look;
}

// The band's chip, moved right to the band's start but kept 180 from the
// trailing edge.
class BandChipRow : public QWidget {
 public:
  BandChipRow(const TimelineScreenContent& content, Chip* chip) : content_(content), chip_(chip) {
    // Reparented without a layout; resizeEvent positions the chip by hand.
    chip_->setParent(this);
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // With no offset the chip sits at the left edge. It is centred vertically: a chip 18 high in
    // the 22-high row lands at y = 2.
    const double offset = TimelineChartGeometry::bandChipOffset(content_, width()).value_or(0);
    const QSize size = chip_->sizeHint();
    chip_->setGeometry(int(std::lround(offset)), (height() - size.height()) / 2, size.width(), size.height());
  }

 private:
  const TimelineScreenContent& content_;
  Chip* chip_;
};

}  // namespace

TimelineControlsRow::TimelineControlsRow(QWidget* spanGroup, QWidget* windowGroup, QWidget* parent)
    : QWidget(parent), span_(spanGroup), window_(windowGroup) {
  // Both groups are placed by hand in resizeEvent rather than by a layout.
  span_->setParent(this);
  window_->setParent(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Height-for-width lets the parent layout ask for the taller, two-line height when the groups
  // have to stack.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool TimelineControlsRow::fitsOneRow(int width) const {
  return TimelineChartGeometry::controlsFitOneRow(span_->sizeHint().width(), window_->sizeHint().width(), width);
}

QSize TimelineControlsRow::sizeHint() const {
  const QSize span = span_->sizeHint();
  const QSize window = window_->sizeHint();
  // The ideal width holds both groups on one line plus a gap: with groups 200 and 150 wide and
  // spacing s, that is 200 + 2s + 12 + 150.
  return {span.width() + 2 * spacing + 12 + window.width(), std::max(span.height(), window.height())};
}

QSize TimelineControlsRow::minimumSizeHint() const {
  const QSize span = span_->sizeHint();
  const QSize window = window_->sizeHint();
  // Stacked, the row needs only the wider group's width.
  return {std::max(span.width(), window.width()), std::max(span.height(), window.height())};
}

int TimelineControlsRow::heightForWidth(int width) const {
  const QSize span = span_->sizeHint();
  const QSize window = window_->sizeHint();
  // For example, stacked groups 28 and 24 high need 28 + spacing + 24.
  return fitsOneRow(width) ? std::max(span.height(), window.height()) : span.height() + spacing + window.height();
}

void TimelineControlsRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize span = span_->sizeHint();
  const QSize window = window_->sizeHint();
  if (fitsOneRow(width())) {
    // On one line, each group is centred vertically in the taller one's height.
    const int line = std::max(span.height(), window.height());
    span_->setGeometry(0, (line - span.height()) / 2, span.width(), span.height());
    window_->setGeometry(width() - window.width(), (line - window.height()) / 2, window.width(), window.height());
  } else {
    // At the trailing edge, as on one row: the stepper stays where it is
    // whether the latest button shows beside it or not.
    span_->setGeometry(0, 0, span.width(), span.height());
    window_->setGeometry(width() - window.width(), span.height() + spacing, window.width(), window.height());
  }
}

TimelineAxisLabels::TimelineAxisLabels(const TimelineScreenContent& content, QWidget* parent)
    : QWidget(parent), content_(content) {
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Accessibility::hide(*this);
  // One LineText per axis label, in the same order, so resizeEvent can pair labels_[i] with
  // axisLabels[i].
  for (const TimelineScreenContent::AxisLabel& label : content_.axisLabels) {
    const LineTextLook look = label.isNow ? LineTextLook{TextStyle{11, 600}, &Palette::label()}
                                          : LineTextLook{TextStyle::regular11, &Palette::secondaryLabel()};
    auto* text = new LineText(ContentText::text(label.text), look, this);
    Accessibility::hide(*text);
    labels_.push_back(text);
  }
}

void TimelineAxisLabels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (content_.axisLabels.empty()) {
    return;
  }
  const Date first = content_.axisLabels.front().date;
  const Date last = content_.axisLabels.back().date;
  for (size_t index = 0; index < labels_.size(); ++index) {
    const Date date = content_.axisLabels[index].date;
    const double x = TimelineChartGeometry::x(content_, width(), date);
    const int labelWidth = labels_[index]->sizeHint().width();
    double left = x - labelWidth / 2.0;
    // The first label starts at its x and the last ends at it; the others are centred. A first
    // label 40 wide at x = 0 would otherwise start at -20 and be clipped.
    if (date == first) {
      left = x;
    } else if (date == last) {
      left = x - labelWidth;
    }
    labels_[index]->setGeometry(int(std::lround(left)), 0, labelWidth, height());
  }
}

PowerChartFields TimelineChartCard::chartFields(const TimelineScreenContent& content,
                                                Binding<std::optional<Date>> selection,
                                                std::optional<Date> previewHover) {
  PowerChartFields fields;
  fields.monthDay = ChartTexts::monthDay;
  // The points' dates as the chart keys them, back to the content's own dates.
  fields.points = ChartLine::points(content.series);
  fields.gaps = ChartLine::gaps(content.gaps);
  // Lets a pick, which arrives as seconds, be turned back into the exact Date of a sample.
  auto dates = std::make_shared<std::map<double, Date>>();
  for (const PowerSample& sample : content.series) {
    dates->emplace(unixSeconds(sample.date), sample.date);
  }
  const double start = unixSeconds(content.start);
  // The domain is at least 60 seconds wide, so when start equals end the chart still spans start
  // to start + 60.
  fields.domain = {start, std::max(unixSeconds(content.end), start + 60)};
  fields.maximum = content.maximum;
  if (content.referenceWatts && content.referenceLabel) {
    fields.reference = ReferenceLine{*content.referenceWatts, *content.referenceLabel, true};
  }
  if (content.bandStart && content.bandEnd) {
    fields.band = ChartBand{unixSeconds(*content.bandStart), unixSeconds(*content.bandEnd), ""};
  }
  fields.valueText = ChartTexts::valueText(content.metric);
  fields.lineWidth = 2.5;
  fields.showsEndDot = TimelineChartGeometry::nowInset(content) > 0;
  fields.showsHover = true;
  // Keyed by seconds, the same key PowerPoint::date carries, so a hovered point finds its text
  // directly.
  auto details = std::make_shared<std::map<double, std::string>>();
  for (const auto& [date, text] : content.pointDetails) {
    details->emplace(unixSeconds(date), text);
  }
  // A point with no entry gets no detail line.
  fields.hoverDetail = [details](const PowerPoint& point) -> std::optional<std::string> {
    const auto found = details->find(point.date);
    if (found == details->end()) {
      return std::nullopt;
    }
    return found->second;
  };
  fields.selection = Binding<std::optional<double>>{
      [get = selection.get]() -> std::optional<double> {
        // A missing getter reads as no selection.
        const std::optional<Date> selected = get ? get() : std::nullopt;
        return selected ? std::optional(unixSeconds(*selected)) : std::nullopt;
      },
      [set = selection.set, dates](std::optional<double> picked) {
        if (!set) {
          return;
        }
        if (!picked) {
          set(std::nullopt);
          return;
        }
        // A pick that matches no sample's seconds is converted back with dateFromUnixSeconds
        // instead.
        const auto found = dates->find(*picked);
        set(found != dates->end() ? found->second : dateFromUnixSeconds(*picked));
      }};
  if (previewHover) {
    fields.previewHover = unixSeconds(*previewHover);
  }
  return fields;
}

TimelineChartCard::TimelineChartCard(TimelineScreenContent content, TimelineActions actions,
                                     Binding<std::optional<Date>> selection, std::optional<Date> previewHover,
                                     QWidget* parent)
    : Card({18, 20, 18, 20}, 18, 14, parent), content_(std::move(content)) {
  AccessibleElement::contain(*this);
  addWidget(controls(actions));
  // While reading, the card shows only the controls and a placeholder and returns before any title
  // or chart is built.
  if (content_.reading) {
    // Nothing of another window stands under these controls meanwhile.
    placeholder_ = expandingLabel(content_.placeholder.value_or(""), TextStyle::regular13, Palette::secondaryLabel());
    addWidget(placeholder_);
    // Any height the card is held at stays empty below the line.
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
      column->setStretchFactor(placeholder_, 1);
    }
    return;
  }

  auto* titles = new QWidget;
  titles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* titleColumn = RowLayout::column(titles, 3);
  title_ = expandingLabel(content_.chartTitle, TextStyle::rounded17, Palette::label());
  titleColumn->addWidget(title_);
  if (content_.chartSubtitle) {
    subtitle_ = expandingLabel(*content_.chartSubtitle, TextStyle::regular12, Palette::secondaryLabel());
    titleColumn->addWidget(subtitle_);
  }
  addWidget(titles);

  // A placeholder takes the chart's place under the titles.
  if (content_.placeholder) {
    placeholder_ = expandingLabel(*content_.placeholder, TextStyle::regular13, Palette::secondaryLabel());
    addWidget(placeholder_);
    return;
  }
  addWidget(chartBlock(std::move(selection), previewHover));
  if (!content_.capsules.empty()) {
    capsuleRows_ = new CapsuleRows(content_, actions);
    addWidget(capsuleRows_);
  }
}

QWidget* TimelineChartCard::controls(const TimelineActions& actions) {
  std::vector<RangeSegments<TimelineSpan>::Item> items;
  for (const TimelineSpan span : allTimelineSpans) {
    items.push_back({span, viewText(toString(span)), viewText(TimelineSpans::title(span))});
  }
  // Captured by value: the getter always reports the span shown at construction, and a new span
  // arrives with new content.
  const TimelineSpan shown = content_.controls.span;
  span_ = RangeSegments<TimelineSpan>::make(
      items, {[shown] { return shown; }, [set = actions.setSpan](TimelineSpan span) {
                if (set) {
                  set(span);
                }
              }},
      QStringLiteral("Span"), RangeSegmentsControl::Size::header);
  std::vector<QWidget*> spanMembers{span_};
  // The period menu appears only when there are at least two scopes to choose between.
  if (content_.scopes.size() >= 2) {
    const QString current = ContentText::text(content_.title(content_.scope));
    periodButton_ = new CapsuleButton(current, periodLook(), {});
    periodButton_->setAccessibleName(QStringLiteral("Period: ") + current);
    periodMenu_ = new QMenu(periodButton_);
    for (const TimelineScope scope : content_.scopes) {
      QAction* item = periodMenu_->addAction(PlainText::forMnemonicText(ContentText::text(content_.title(scope))));
      // Each action captures its own scope by value and calls setScope only when it is set.
      connect(item, &QAction::triggered, periodMenu_, [set = actions.setScope, scope] {
        if (set) {
          set(scope);
        }
      });
    }
    connect(periodButton_, &QAbstractButton::clicked, periodMenu_, [this] {
      // Pops the menu up just below the button's bottom-left corner.
      periodMenu_->popup(periodButton_->mapToGlobal(QPoint(0, periodButton_->height())));
    });
    spanMembers.push_back(periodButton_);
  }

  std::vector<QWidget*> windowMembers;
  if (!content_.controls.isLatest) {
    latest_ = new LatestButton(ContentText::text(content_.controls.latestLabel), actions.showLatest);
    windowMembers.push_back(latest_);
  } else {
    // The button's room stays empty while it is not offered, so that the
    // stepper keeps its place, and the row its arrangement, when it comes.
    auto* room = new QWidget;
    // A throwaway LatestButton with an empty action supplies the size the spacer must hold.
    room->setFixedSize(LatestButton(ContentText::text(content_.controls.latestLabel), {}).sizeHint());
    windowMembers.push_back(room);
  }
  stepper_ = new DateStepper(content_.controls, actions.step);
  windowMembers.push_back(stepper_);

  controls_ = new TimelineControlsRow(group(spanMembers), group(windowMembers));
  return controls_;
}

QWidget* TimelineChartCard::chartBlock(Binding<std::optional<Date>> selection, std::optional<Date> previewHover) {
  auto* block = new QWidget;
  block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(block, 6);
  // Asking for the offset at width 0 serves as a test for whether there is a band chip at all; the
  // chip is built only when it yields a value.
  if (TimelineChartGeometry::bandChipOffset(content_, 0)) {
    bandChip_ = new Chip(ContentText::text(*content_.bandLabel), Chip::Kind::severity, Chip::Size::window);
    column->addWidget(new BandChipRow(content_, bandChip_));
  }

  auto* chartRow = new QHBoxLayout;
  chartRow->setSpacing(8);
  column->addLayout(chartRow);
  auto* chartColumn = new QVBoxLayout;
  chartColumn->setSpacing(6);
  // Stretch 1 gives the chart column the remaining width; the scale column keeps its natural
  // width.
  chartRow->addLayout(chartColumn, 1);

  chart_ = new PowerChart(chartFields(content_, std::move(selection), previewHover));
  // The chart is exposed as a single accessible element labelled with the chart summary.
  AccessibleElement::combine(*chart_);
  AccessibleElement::setLabel(*chart_, ContentText::text(content_.chartSummary));
  chart_->setFixedHeight(chartHeight);
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  chartColumn->addWidget(chart_);
  axisLabels_ = new TimelineAxisLabels(content_);
  chartColumn->addWidget(axisLabels_);

  auto* scale = new ChartScaleColumn(TimelineChartGeometry::scaleTopText(content_.maximum, content_.metric), chartHeight);
  scaleTop_ = scale->topLabel();
  // Top-aligned and given chartHeight, so the scale lines up with the chart and not with the axis
  // labels below it.
  chartRow->addWidget(scale, 0, Qt::AlignTop);
  return block;
}

void TimelineChartCard::refreshSelection() {
  // chart_ stays null when the card shows a placeholder. update() repaints, and the chart reads
  // the selection again through its binding's getter.
  if (chart_ != nullptr) {
    chart_->update();
  }
}
