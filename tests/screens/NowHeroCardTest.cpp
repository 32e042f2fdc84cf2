/*
 * Tests NowHeroCard, the card with the headline, a power chart and optional range and metric
 * controls. It is built from a fields struct holding the window content, a layout flag and
 * optional bindings. Helpers make hero content with a chosen metric and chosen sample values, and
 * read text from either of two label types. The tests check the scale and axis label for each
 * metric, what the chart is given, that the controls write their bindings, the headline beside or
 * above the chart, and that picks on the chart reach their bindings as dates.
 */
#include "screens/NowHeroCard.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "design/AccessibleElement.h"
#include "design/Chip.h"
#include "design/LineText.h"
#include "design/PowerChart.h"
#include "design/TextLabel.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/NowHistoryFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace now_hero_card_test {

// Keeps the rest of the sample hero and sets the metric, a series built from values, and the
// optional reference watts and label.
PowerHeroContent heroOf(NowChartMetric metric, std::vector<double> values, std::optional<double> reference = std::nullopt,
                        std::optional<std::string> referenceLabel = std::nullopt) {
  PowerHeroContent hero = Fixtures::nowWindow().hero;
  hero.metric = metric;
  hero.series = Fixtures::samples(values, 10, Fixtures::referenceDate());
  hero.referenceWatts = reference;
  hero.referenceLabel = std::move(referenceLabel);
  return hero;
}

// Depending on the card's setup, a caption is either a LineText or a TextLabel; any other widget
// reads as empty.
QString textOf(const QWidget* widget) {
  if (const auto* line = qobject_cast<const LineText*>(widget)) {
    return line->text();
  }
  if (const auto* label = qobject_cast<const TextLabel*>(widget)) {
    return label->text();
  }
  return {};
}

TEST(NowHeroCardTest, ScaleAndAxisPerMetric) {
  struct Case {
    PowerHeroContent hero;
    double maximum;
    std::string axis;
  };
  // Expected scales by case: power peaking at 43.5 W gives 75 W, and an empty power series gives 5
  // W. 2.3 cores gives 5 cores and no samples give 1. GPU stays at 100 % even with a sample of
  // 350. 14.2 GB gives 20 GB.
  for (const Case& c : std::vector<Case>{
           {heroOf(NowChartMetric::power, {12, 43.5, 20}), 75, "75 W"},
           {heroOf(NowChartMetric::power, {}), 5, "5 W"},
           {heroOf(NowChartMetric::cpu, {1.2, 2.3}), 5, "5 cores"},
           {heroOf(NowChartMetric::cpu, {}), 1, "1 cores"},
           {heroOf(NowChartMetric::gpu, {350, 12}), 100, "100 %"},
           {heroOf(NowChartMetric::gpu, {}), 100, "100 %"},
           {heroOf(NowChartMetric::memory, {14.2}), 20, "20 GB"},
           // A reference lifts the scale, with or without its label.
           {heroOf(NowChartMetric::power, {3}, 30.0), 35, "35 W"},
           {heroOf(NowChartMetric::power, {3}, 30.0, "30 W usual"), 35, "35 W"},
       }) {
    EXPECT_EQ(NowHeroCard::chartMaximum(c.hero), c.maximum) << c.axis;
    EXPECT_EQ(NowHeroCard::axisTopLabel(c.hero), c.axis);
  }
}

TEST(NowHeroCardTest, TheChartFollowsTheHeroAndIsOneElementNamedBySummary) {
  NowWindowContent content = Fixtures::nowWindow();
  content.hero = heroOf(NowChartMetric::power, {3, 4}, 30.0);
  content.hero.series[1].detail = "Xcode 4.1 W";
  // Only the content is given, with the flag false and no bindings, so the chart gets neither a
  // moment pick nor a range pick.
  NowHeroCard card({content, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  const PowerChartFields& chart = card.chart()->fields();
  // No line without the reference's label, but the scale counts it.
  EXPECT_FALSE(chart.reference);
  // The scale of 35 comes from the 30 W reference, not from the samples of 3 and 4.
  EXPECT_EQ(chart.maximum, 35);
  EXPECT_EQ(chart.lineWidth, 2.5);
  EXPECT_TRUE(chart.showsEndDot);
  EXPECT_TRUE(chart.showsHover);
  EXPECT_FALSE(chart.valueText);
  EXPECT_FALSE(chart.selection);
  EXPECT_FALSE(chart.rangeSelection);
  ASSERT_EQ(chart.points.size(), 2u);
  // Hover detail is found by exact date. The second sample's text comes back, the first sample has
  // none, and a date just after the second finds nothing.
  EXPECT_EQ(chart.hoverDetail(chart.points[1]), std::optional<std::string>("Xcode 4.1 W"));
  EXPECT_EQ(chart.hoverDetail(chart.points[0]), std::nullopt);
  EXPECT_EQ(chart.hoverDetail(PowerPoint{chart.points[1].date + 1, 4}), std::nullopt);
  // The chart is one accessible element, named by the hero's summary and with no children.
  QAccessibleInterface* chartElement = QAccessible::queryAccessibleInterface(card.chart());
  ASSERT_NE(chartElement, nullptr);
  EXPECT_EQ(chartElement->text(QAccessible::Name), QString::fromStdString(content.hero.chartSummary));
  EXPECT_EQ(chartElement->childCount(), 0);
  EXPECT_EQ(card.chart()->height(), 118);

  // Once the reference has a label, the chart draws a reference line with that label, not at its
  // end. The CPU metric adds a value formatter under which 1.25 reads as "1.2 cores".
  content.hero.referenceLabel = "usual";
  content.hero.metric = NowChartMetric::cpu;
  card.setFields({content, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(card.chart()->fields().reference);
  EXPECT_EQ(card.chart()->fields().reference->label, "usual");
  EXPECT_FALSE(card.chart()->fields().reference->labelAtEnd);
  ASSERT_TRUE(card.chart()->fields().valueText);
  EXPECT_EQ(card.chart()->fields().valueText(1.25), "1.2 cores");
}

TEST(NowHeroCardTest, MetricControlWritesTheBindingWhileTheChartKeepsTheHerosMetric) {
  NowChartMetric metric = NowChartMetric::power;
  // The metric binding points at the local variable, so a click on the control writes it.
  NowHeroCard card({Fixtures::nowWindow(), false, std::nullopt, std::nullopt, std::nullopt,
                    Binding<NowChartMetric>::to(metric), std::nullopt});
  card.resize(900, 300);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  RangeSegmentsControl* control = card.metricControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->accessibleName(), QStringLiteral("Chart"));
  std::vector<QString> labels;
  std::vector<QString> helps;
  for (const auto& item : NowHeroCard::metricItems()) {
    labels.push_back(item.label);
    helps.push_back(item.help);
  }
  EXPECT_EQ(labels, (std::vector<QString>{"Power", "CPU", "GPU", "Memory"}));
  EXPECT_EQ(helps, (std::vector<QString>{"Chart the computer's power", "Chart the computer's cpu",
                                         "Chart the computer's gpu", "Chart the computer's memory"}));
  // Choosing GPU writes the binding, but the chart still shows the hero's power series: the scale
  // stays at 20 W, not 100 %.
  QTest::mouseClick(control->segment(2), Qt::LeftButton);
  EXPECT_EQ(metric, NowChartMetric::gpu);
  EXPECT_EQ(card.chart()->fields().maximum, 20);
  EXPECT_EQ(card.axisTop()->text(), QStringLiteral("20 W"));
}

TEST(NowHeroCardTest, RangeControlOrPlainCaptions) {
  NowRange range = NowRange::sixHours;
  // A range binding adds a range control with four segments and no metric control; the captions
  // are "5 min ago" and "Now".
  NowHeroCard withRange({Fixtures::nowWindow(), false, Binding<NowRange>::to(range), std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt});
  ASSERT_NE(withRange.rangeControl(), nullptr);
  EXPECT_EQ(withRange.rangeControl()->count(), 4);
  EXPECT_EQ(withRange.metricControl(), nullptr);
  EXPECT_EQ(textOf(withRange.startCaption()), QStringLiteral("5 min ago"));
  EXPECT_EQ(textOf(withRange.endCaption()), QStringLiteral("Now"));
  withRange.resize(900, 300);
  withRange.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&withRange));
  // The first segment selects the one-hour range.
  QTest::mouseClick(withRange.rangeControl()->segment(0), Qt::LeftButton);
  EXPECT_EQ(range, NowRange::oneHour);

  // Without a range binding there is no control, and both captions are LineText; the end caption
  // is drawn at weight 600 and the start at 400.
  NowHeroCard plain({Fixtures::nowWindow(), false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt});
  EXPECT_EQ(plain.rangeControl(), nullptr);
  const auto* start = qobject_cast<LineText*>(plain.startCaption());
  const auto* end = qobject_cast<LineText*>(plain.endCaption());
  ASSERT_NE(start, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(start->look().style.weight, 400);
  EXPECT_EQ(end->look().style.weight, 600);
  EXPECT_EQ(end->text(), QStringLiteral("Now"));
}

TEST(NowHeroCardTest, HeadlineBlockBesideOrAboveTheChart) {
  NowWindowContent content = Fixtures::nowWindow();
  NowHeroCard beside({content, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  beside.resize(900, 300);
  beside.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
  QApplication::processEvents();
  // Beside the chart, the headline block is 250 wide and the chart starts to its right, no more
  // than 20 px below the headline's top.
  EXPECT_EQ(beside.headlineBlock()->width(), 250);
  EXPECT_LT(beside.chart()->mapTo(&beside, QPoint()).y(), beside.headlineLabel()->mapTo(&beside, QPoint()).y() + 20);
  EXPECT_GT(beside.chart()->mapTo(&beside, QPoint()).x(), 250);
  EXPECT_NE(beside.batteryChip(), nullptr);
  EXPECT_EQ(beside.sublineLabel()->text(), QStringLiteral("Builder uses the most"));

  content.subline = std::nullopt;
  content.batteryChip = std::nullopt;
  // With the flag true, the headline block sits above the chart. With no subline or battery chip,
  // those widgets are not created, and the block spans more than 400 of the 500 px width.
  NowHeroCard above({content, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  above.resize(500, 400);
  above.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&above));
  QApplication::processEvents();
  EXPECT_EQ(above.sublineLabel(), nullptr);
  EXPECT_EQ(above.batteryChip(), nullptr);
  EXPECT_GT(above.headlineBlock()->width(), 400);
  EXPECT_GT(above.chart()->mapTo(&above, QPoint()).y(),
            above.headlineBlock()->mapTo(&above, QPoint()).y() + above.headlineBlock()->height());
}

TEST(NowHeroCardTest, PickedMomentAndSpanReachTheBindingsAsDates) {
  std::optional<Date> selection;
  std::optional<ClosedDateRange> span;
  // Selection and span bindings make the chart offer both a moment pick and a range pick.
  NowHeroCard card({Fixtures::historyNowWindow(), false, std::nullopt,
                    Binding<std::optional<Date>>::to(selection), std::nullopt, std::nullopt,
                    Binding<std::optional<ClosedDateRange>>::to(span)});
  const PowerChartFields& chart = card.chart()->fields();
  ASSERT_TRUE(chart.selection);
  ASSERT_TRUE(chart.rangeSelection);
  // The instant is a real point's date, so its round trip through Date can be compared exactly.
  const double instant = chart.points.at(3).date;
  chart.selection->set(instant);
  ASSERT_TRUE(selection);
  EXPECT_EQ(unixSeconds(*selection), instant);
  EXPECT_EQ(chart.selection->get(), std::optional(instant));
  // The range is given reversed. The span binding receives it in order: lower at the instant,
  // upper 600 seconds later.
  chart.rangeSelection->set(InstantRange{instant + 600, instant});
  ASSERT_TRUE(span);
  EXPECT_EQ(unixSeconds(span->lower), instant);
  EXPECT_EQ(unixSeconds(span->upper), instant + 600);
  // Clearing the pick clears the bound date.
  chart.selection->set(std::nullopt);
  EXPECT_FALSE(selection);
}

}  // namespace now_hero_card_test
