// The popover's Now tab: which cards show in which order, the power card's
// forms, the energy rows and the attention rows.
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "design/Chip.h"
#include "design/Gauge.h"
#include "design/LineText.h"
#include "design/PowerChart.h"
#include "design/RangeSegments.h"
#include "design/Sparkline.h"
#include "design/Rows.h"
#include "screens/AttentionItemRow.h"
#include "screens/NoticeCard.h"
#include "screens/NowHeroCard.h"
#include "screens/PopoverNowTab.h"
#include "screens/PopoverPowerCard.h"
#include "screens/UsingEnergyCard.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/design/RowTestSupport.h"
#include "tests/screens/PopoverTestSupport.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/foundations/content/PowerScale.h"

namespace popover_now_tab_test {

using PopoverTest::top;
using ScreenTest::visible;

// What assistive tools read after the element's name.
QString hint(QWidget& widget) {
  // Returns the accessible Description text of the widget's interface.
  return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description);
}

// Holds the call recorder and the range that the tab's range binding reads and writes, so a click
// on the range control shows up in range.
class PopoverNowTabTest : public testing::Test {
 protected:
  PopoverCalls calls;
  NowRange range = NowRange::oneHour;

  // With ranged false no range binding is passed, which leaves the power card with a plain
  // caption, no range control and no hover.
  PopoverNowTab::Fields fields(PopoverNowContent content, bool ranged = true) {
    return {std::move(content), calls.actions(),
            ranged ? std::optional(Binding<NowRange>::to(range)) : std::nullopt, std::nullopt};
  }

  // The tab laid out at the popover's inner width.
  static void layOut(QWidget& widget) {
    // heightForWidth returns a negative value when the widget has no height-for-width layout, so
    // the size hint's height is used instead.
    widget.resize(332, widget.heightForWidth(332) > 0 ? widget.heightForWidth(332) : widget.sizeHint().height());
    widget.show();
    // Lets the show and the layout settle before any position or size is read.
    QApplication::processEvents();
  }
};

TEST_F(PopoverNowTabTest, CardsInOrderAndOnlyThoseWithContent) {
  PopoverNowTab tab(fields(Fixtures::popoverNow()));
  layOut(tab);
  // The default fixture carries no notice, so no notice card is built.
  EXPECT_EQ(tab.noticeCard(), nullptr);
  ASSERT_NE(tab.attentionCard(), nullptr);
  // The power card comes first, then energy and attention, 8 apart.
  EXPECT_EQ(top(*tab.powerCard(), tab), 0);
  // The energy card starts 8 below the power card's bottom; a power card 200 high puts it at 208.
  EXPECT_EQ(top(*tab.energyCard(), tab), tab.powerCard()->height() + 8);
  EXPECT_GT(top(*tab.attentionCard(), tab), top(*tab.energyCard(), tab));

  // A notice goes above the power card; no attention leaves out the card.
  PopoverNowContent stopped = Fixtures::popoverNowCollectorStopped();
  // With no attention items the attention card must disappear rather than stay empty.
  stopped.attention.clear();
  tab.setFields(fields(stopped));
  // The new layout has to settle before the positions are measured.
  QApplication::processEvents();
  ASSERT_NE(tab.noticeCard(), nullptr);
  // The card shows the notice text exactly as it came in the content.
  EXPECT_EQ(tab.noticeCard()->message(), *stopped.notice);
  EXPECT_EQ(tab.attentionCard(), nullptr);
  EXPECT_TRUE(visible<AttentionItemRow>(tab).empty());
  EXPECT_EQ(top(*tab.noticeCard(), tab), 0);
  // The power card moves down by the notice card's height plus the same 8 gap.
  EXPECT_EQ(top(*tab.powerCard(), tab), tab.noticeCard()->height() + 8);
}

TEST_F(PopoverNowTabTest, AMissingValueIsADashWithItsUnit) {
  PopoverNowContent content = Fixtures::popoverNow();
  // With no value the big number becomes a dash, but the unit is still shown beside it.
  content.hero.value.reset();
  PopoverNowTab tab(fields(content));
  ValueWithUnit* value = tab.powerCard()->valueView();
  EXPECT_EQ(value->value(), QStringLiteral("\u2014"));
  ASSERT_TRUE(value->unit());
  EXPECT_EQ(value->unit()->text, QStringLiteral("W"));
  // The dash keeps the number's rounded 38 style, and the unit keeps size 16.
  EXPECT_EQ(value->valueLook().style, TextStyle::rounded38);
  EXPECT_EQ(value->unit()->style.size, 16);
  // The severity chip under it.
  auto chips = visible<Chip>(*tab.powerCard());
  ASSERT_EQ(chips.size(), 1U);
  EXPECT_EQ(chips.front()->text(), QStringLiteral("4\u00D7 what lasts a day"));
  EXPECT_EQ(chips.front()->kind(), Chip::Kind::severity);
}

TEST_F(PopoverNowTabTest, TheBatterySideHasThreeForms) {
  struct Case {
    std::optional<double> percent;
    std::optional<std::string> text;
    std::optional<std::string> detail;
    // The gauge's spoken label; none without a gauge.
    std::optional<QString> gauge;
    std::vector<QString> texts;
  };
  // A gauge appears whenever a percent is given, and its spoken label is "Battery " followed by
  // the text, so a missing text leaves a trailing space. The text shows only next to a gauge,
  // while the detail shows on its own too.
  const std::vector<Case> cases{
      {71, "71%", "About 3 h left", QStringLiteral("Battery 71%"), {"71%", "About 3 h left"}},
      {71, std::nullopt, std::nullopt, QStringLiteral("Battery "), {}},
      {std::nullopt, std::nullopt, "On power", std::nullopt, {"On power"}},
      {std::nullopt, "71%", std::nullopt, std::nullopt, {}},
  };
  for (const Case& test : cases) {
    // Names the case by its detail and text, for example "On power / no text".
    SCOPED_TRACE(test.detail.value_or("no detail") + " / " + test.text.value_or("no text"));
    PopoverNowContent content = Fixtures::popoverNow();
    content.hero.batteryPercent = test.percent;
    content.hero.batteryText = test.text;
    content.hero.batteryDetail = test.detail;
    PopoverNowTab tab(fields(content));
    layOut(tab);
    PopoverPowerCard& card = *tab.powerCard();
    if (test.gauge) {
      ASSERT_NE(card.gaugeFrame(), nullptr);
      EXPECT_EQ(card.gaugeFrame()->accessibleName(), *test.gauge);
      // The gauge frame keeps its fixed height whatever battery texts sit beside it.
      EXPECT_EQ(card.gaugeFrame()->height(), PopoverPowerCard::gaugeHeight);
      ASSERT_EQ(visible<VerticalGauge>(card).size(), 1U);
      // A percent of 71 becomes a fraction of 0.71.
      EXPECT_DOUBLE_EQ(visible<VerticalGauge>(card).front()->fraction(), 0.71);
    } else {
      EXPECT_EQ(card.gaugeFrame(), nullptr);
      EXPECT_TRUE(visible<VerticalGauge>(card).empty());
    }
    // The battery texts, right of the big number.
    std::vector<QString> shown;
    // The battery text is looked for only among line texts and the detail only among plain texts,
    // so the expected order is text before detail, the order of these two loops.
    for (const LineText* line : visible<LineText>(card)) {
      if (line->text() == QStringLiteral("71%")) {
        shown.push_back(line->text());
      }
    }
    for (const QString& text : ScreenTest::texts(card)) {
      if (test.detail && text == QString::fromStdString(*test.detail)) {
        shown.push_back(text);
      }
    }
    EXPECT_EQ(shown, test.texts);
  }
}

TEST_F(PopoverNowTabTest, TheChartsScaleAndReferenceLine) {
  PowerHeroContent hero = Fixtures::popoverNow().hero;
  // Three samples, the last at the reference date, as the last chart point shows further down.
  hero.series = Fixtures::samples({1, 2, 1.5}, 60, Fixtures::referenceDate());
  hero.referenceWatts = 9;
  hero.referenceLabel.reset();
  // A reference without its label draws no line but still lifts the scale.
  PowerChartFields chart = PopoverPowerCard::chartFields(hero, false, std::nullopt);
  EXPECT_EQ(chart.reference, std::nullopt);
  // The reference still counts in the maximum. Without it, these samples peaking at 2 give exactly
  // 5, so 5 acts as the floor.
  EXPECT_DOUBLE_EQ(chart.maximum, PowerScale::maximum({1, 2, 1.5}, 9, 5));
  EXPECT_GE(chart.maximum, 9);
  hero.referenceWatts.reset();
  EXPECT_DOUBLE_EQ(PopoverPowerCard::chartFields(hero, false, std::nullopt).maximum, 5);

  hero.referenceWatts = 3.5;
  hero.referenceLabel = "3.5 W lasts a full day";
  chart = PopoverPowerCard::chartFields(hero, true, Fixtures::referenceDate());
  // With both a value and a label the line is drawn at 3.5 W with that label.
  EXPECT_EQ(chart.reference, (ReferenceLine{3.5, "3.5 W lasts a full day", false}));
  EXPECT_EQ(chart.points.size(), 3U);
  // Points carry Unix seconds and watts in series order, so the last one is the reference date's
  // second paired with 1.5.
  EXPECT_EQ(chart.points.back(), (PowerPoint{unixSeconds(Fixtures::referenceDate()), 1.5}));
  // The horizontal domain spans the series' start and end, not only the first and last samples.
  EXPECT_EQ(chart.domain, (InstantRange{unixSeconds(hero.seriesStart), unixSeconds(hero.seriesEnd)}));
  EXPECT_DOUBLE_EQ(chart.lineWidth, 2.2);
  EXPECT_TRUE(chart.showsEndDot);
  EXPECT_TRUE(chart.showsHover);
  EXPECT_EQ(chart.previewHover, unixSeconds(Fixtures::referenceDate()));
  // The popover chart has no selection, range selection, band or hover detail.
  EXPECT_FALSE(chart.selection || chart.rangeSelection || chart.band || chart.hoverDetail);
  EXPECT_FALSE(chart.valueText);  // watts

  // On the CPU the callouts and the scale are those of the window's chart.
  hero.metric = NowChartMetric::cpu;
  chart = PopoverPowerCard::chartFields(hero, true, std::nullopt);
  ASSERT_TRUE(chart.valueText);
  // The CPU callout shows one decimal and the word cores.
  EXPECT_EQ(chart.valueText(8), "8.0 cores");
  // The CPU scale is taken from the window's hero card, so both charts agree.
  EXPECT_DOUBLE_EQ(chart.maximum, NowHeroCard::chartMaximum(hero));

  // The chart is one element, read as the summary, 58 high.
  PopoverNowTab tab(fields(Fixtures::popoverNow()));
  layOut(tab);
  // Assistive tools read the chart as the hero's chart summary, as one element.
  EXPECT_EQ(tab.powerCard()->chart()->accessibleName(), QString::fromStdString(Fixtures::popoverNow().hero.chartSummary));
  EXPECT_EQ(tab.powerCard()->chart()->height(), PopoverPowerCard::chartHeight);
}

TEST_F(PopoverNowTabTest, ARangeBindingBringsTheRangeControlAndHover) {
  PopoverNowTab ranged(fields(Fixtures::popoverNow()));
  layOut(ranged);
  PopoverPowerCard& card = *ranged.powerCard();
  // A range binding gives the power card a range caption in place of the plain caption.
  ASSERT_NE(qobject_cast<RangeCaption*>(card.caption()), nullptr);
  RangeSegmentsControl* control = card.rangeControl();
  ASSERT_NE(control, nullptr);
  // Segment indexes run 1h, 6h, 12h, in the same order as the range values.
  ASSERT_EQ(control->count(), 3);
  EXPECT_EQ(control->segment(0)->label(), QStringLiteral("1h"));
  EXPECT_EQ(control->segment(1)->label(), QStringLiteral("6h"));
  EXPECT_EQ(control->segment(2)->label(), QStringLiteral("12h"));
  EXPECT_TRUE(card.chart()->fields().showsHover);
  auto* caption = qobject_cast<RangeCaption*>(card.caption());
  EXPECT_EQ(caption->startLabel()->text(), QStringLiteral("5 min ago"));
  EXPECT_EQ(caption->endLabel()->text(), QStringLiteral("Now"));
  // Clicking the middle segment writes sixHours into range through the binding.
  QTest::mouseClick(control->segment(1), Qt::LeftButton, {}, control->segment(1)->rect().center());
  EXPECT_EQ(range, NowRange::sixHours);

  // The same content, but without a range binding.
  PopoverNowTab plain(fields(Fixtures::popoverNow(), false));
  layOut(plain);
  EXPECT_EQ(plain.powerCard()->rangeControl(), nullptr);
  // Without a binding the caption is a plain chart caption.
  EXPECT_NE(qobject_cast<ChartCaption*>(plain.powerCard()->caption()), nullptr);
  EXPECT_TRUE(visible<RangeSegmentsControl>(plain).empty());
  EXPECT_FALSE(plain.powerCard()->chart()->fields().showsHover);
}

TEST_F(PopoverNowTabTest, EnergyCardPlaceholderRowsAndFootnote) {
  PopoverNowContent content = Fixtures::popoverNow();
  // A placeholder line is given alongside the rows.
  content.energy.placeholder = "Measuring what your computer is doing\u2026";
  PopoverNowTab tab(fields(content));
  layOut(tab);
  UsingEnergyCard& card = *tab.energyCard();
  std::vector<QString> texts = ScreenTest::texts(card);
  // Three texts, title, placeholder and footnote, even though rows are present, so the rows' own
  // texts are not among those texts.
  ASSERT_EQ(texts.size(), 3U);
  EXPECT_EQ(texts[0], QStringLiteral("Using energy now"));
  EXPECT_EQ(texts[1], QStringLiteral("Measuring what your computer is doing\u2026"));
  EXPECT_EQ(texts[2], QString::fromStdString(content.energy.footnote));
  auto chips = visible<Chip>(card);
  ASSERT_FALSE(chips.empty());
  // The card's first chip marks its figures as estimated watts.
  EXPECT_EQ(chips.front()->text(), QStringLiteral("W, est."));
  EXPECT_EQ(chips.front()->kind(), Chip::Kind::unit);

  auto rows = visible<PopoverGroupRow>(card);
  ASSERT_EQ(rows.size(), content.energy.rows.size());
  // The placeholder sits above the rows, the footnote below them.
  TextLabel* placeholder = nullptr;
  TextLabel* footnote = nullptr;
  for (TextLabel* label : visible<TextLabel>(card)) {
    if (label->text() == texts[1]) placeholder = label;
    if (label->text() == texts[2]) footnote = label;
  }
  EXPECT_LT(top(*placeholder, card), top(*rows.front(), card));
  EXPECT_GT(top(*footnote, card), top(*rows.back(), card));
  const GroupRowContent& first = content.energy.rows.front();
  EXPECT_EQ(rows.front()->accessibleName(), QString::fromStdString(first.accessibilityLabel));
  EXPECT_EQ(rows.front()->fields().name, QStringLiteral("Builder"));
  EXPECT_EQ(rows.front()->fields().chip, QStringLiteral("2\u00D7 usual"));
  EXPECT_EQ(rows.front()->fields().value, QString::fromStdString(first.valueText));
  // Row figures come through unchanged from the fixture's first row.
  EXPECT_EQ(rows.front()->fields().slotCount, 30);
  EXPECT_EQ(rows.front()->fields().scale, 5);
  EXPECT_EQ(rows.front()->fields().usual, 1.8);
  // The first row is drawn with top emphasis and the last with the rest emphasis.
  EXPECT_EQ(rows.front()->fields().emphasis, PopoverGroupRow::Emphasis::top);
  EXPECT_EQ(rows.back()->fields().emphasis, PopoverGroupRow::Emphasis::rest);
  // Rows are inset 16 on each side of the card.
  EXPECT_EQ(rows.front()->width(), card.width() - 32);

  // An empty footnote adds nothing.
  content.energy.footnote.clear();
  // With the footnote emptied and the placeholder removed, only the title remains.
  content.energy.placeholder.reset();
  tab.setFields(fields(content));
  EXPECT_EQ(ScreenTest::texts(*tab.energyCard()), (std::vector<QString>{QStringLiteral("Using energy now")}));
}

TEST_F(PopoverNowTabTest, ANewReadingChangesTheEnergyFiguresInPlace) {
  PopoverNowContent content = Fixtures::popoverNow();
  PopoverNowTab tab(fields(content));
  layOut(tab);
  UsingEnergyCard* card = tab.energyCard();
  // The row widgets are kept here so that identity can be checked after the update.
  const std::vector<PopoverGroupRow*> rows = visible<PopoverGroupRow>(*card);

  // The next reading: new values, trend lines, scale and emphasis.
  PopoverNowContent next = content;
  // Only the figures change: the values, the trend lines, the usual watts, the scale, the labels
  // and one emphasis.
  next.energy.sparklineScale = 9;
  for (GroupRowContent& row : next.energy.rows) {
    row.valueText = "12.5";
    row.sparkline.push_back(7);
    row.usualWatts = 3;
    row.accessibilityLabel += ", now higher";
  }
  next.energy.rows.front().emphasis = GroupRowContent::Emphasis::normal;
  tab.setFields(fields(next));
  // The same card and rows, showing what a card built for it shows.
  ASSERT_EQ(tab.energyCard(), card);
  // The same row widgets, in the same order.
  ASSERT_EQ(visible<PopoverGroupRow>(*card), rows);
  EXPECT_EQ(card->content(), next.energy);
  // A card built fresh from the new content is the reference, and each updated row must match it.
  const UsingEnergyCard built(next.energy);
  const QList<PopoverGroupRow*> builtRows = built.findChildren<PopoverGroupRow*>();
  ASSERT_EQ(static_cast<size_t>(builtRows.size()), rows.size());
  for (size_t index = 0; index < rows.size(); ++index) {
    EXPECT_EQ(rows[index]->fields(), builtRows[static_cast<qsizetype>(index)]->fields()) << index;
    EXPECT_EQ(rows[index]->sparklineView().sparkline(), builtRows[static_cast<qsizetype>(index)]->sparklineView().sparkline()) << index;
    EXPECT_EQ(rows[index]->accessibleName(), builtRows[static_cast<qsizetype>(index)]->accessibleName()) << index;
    const LineText* value = RowTest::lineText(*rows[index], QStringLiteral("12.5"));
    ASSERT_NE(value, nullptr) << index;
    // The value column's minimum width also follows the new text, matching a freshly built row.
    EXPECT_EQ(value->minimumWidth(), RowTest::lineText(*builtRows[static_cast<qsizetype>(index)], QStringLiteral("12.5"))->minimumWidth());
  }

  // Anything but the figures (another app, a row more or less, a new
  // footnote) builds the card anew.
  const auto renamed = [](PopoverNowContent c) { c.energy.rows[1].name = "Another app"; return c; };
  const auto shorter = [](PopoverNowContent c) { c.energy.rows.pop_back(); return c; };
  const auto footnote = [](PopoverNowContent c) { c.energy.footnote = "Another footnote"; return c; };
  const auto chip = [](PopoverNowContent c) { c.energy.rows[0].chip.reset(); return c; };
  for (const auto& change : std::vector<std::function<PopoverNowContent(PopoverNowContent)>>{renamed, shorter, footnote, chip}) {
    // Each change starts from the original content, so every rebuild is measured against the same
    // card.
    tab.setFields(fields(content));
    UsingEnergyCard* before = tab.energyCard();
    const PopoverNowContent changed = change(content);
    tab.setFields(fields(changed));
    // A new card object shows the card was built anew.
    EXPECT_NE(tab.energyCard(), before);
    EXPECT_EQ(tab.energyCard()->content(), changed.energy);
    // The rebuilt card has one row widget for each content row.
    EXPECT_EQ(static_cast<size_t>(tab.energyCard()->findChildren<PopoverGroupRow*>().size()),
              changed.energy.rows.size());
  }
}

TEST_F(PopoverNowTabTest, RowsShowTheInstalledAppsIconElseTheirSymbol) {
  // Created before the tab is built. Only row 0's ID, com.example.SampleApp, is expected to come
  // out as an image.
  PopoverTest::SampleAppFolders folders;
  PopoverNowContent content = Fixtures::popoverNow();
  content.energy.rows[0].bundleID = "com.example.SampleApp";
  // An empty ID, a missing ID and an unknown ID (rows 1 to 3) all fall back to the row's symbol.
  content.energy.rows[1].bundleID = "";
  content.energy.rows[2].bundleID.reset();
  content.energy.rows[3].bundleID = "com.example.NotInstalled";
  PopoverNowTab tab(fields(content));
  auto rows = visible<PopoverGroupRow>(*tab.energyCard());
  ASSERT_EQ(rows.size(), 5U);
  ASSERT_NE(rows[0]->fields().icon.imageValue(), nullptr);
  // The installed app's icon comes out as a 48 by 48 image.
  EXPECT_EQ(rows[0]->fields().icon.imageValue()->size(), QSize(48, 48));
  for (size_t index = 1; index < 4; ++index) {
    ASSERT_NE(rows[index]->fields().icon.symbolName(), nullptr);
    EXPECT_EQ(*rows[index]->fields().icon.symbolName(), content.energy.rows[index].symbol);
  }
}

TEST_F(PopoverNowTabTest, AttentionRowsOpenTheirFindingOrNow) {
  PopoverNowTab tab(fields(Fixtures::popoverNow()));
  // The tab must be shown and active for the mouse clicks to reach the rows.
  PopoverTest::showActive(tab);
  auto rows = visible<AttentionItemRow>(tab);
  ASSERT_EQ(rows.size(), 2U);
  // A sleep blocker: no finding.
  EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("Opens Now in the Quillmere window"));
  EXPECT_EQ(hint(*rows[0]), QStringLiteral("Opens Now in the Quillmere window"));
  EXPECT_EQ(rows[1]->toolTip(), QStringLiteral("Opens this finding in the Quillmere window"));
  EXPECT_EQ(hint(*rows[1]),
            QStringLiteral("Opens the finding in the Quillmere window"));
  for (AttentionItemRow* row : rows) {
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  }
  // The calls follow the click order: openDetails for the row with no finding, then openFinding
  // with f1.
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"openDetails", "openFinding(f1)"}));

  // A warning badge, the title, the figure and a chevron.
  const AttentionRow* label = rows[1]->findChild<AttentionRow*>();
  ASSERT_NE(label, nullptr);
  // Symbol, title, figure, a warning tone and true for the chevron.
  EXPECT_EQ(label->fields(), (AttentionRow::Fields{"waveform.path.ecg", QStringLiteral("High background draw"),
                                                   QStringLiteral("8.1 W"), IconCircle::Tone::warning, true}));
  // The highlight reaches 8 past the row's text on each side: the text sits
  // 16 inside the card.
  EXPECT_EQ(rows[1]->x(), 8);
  EXPECT_EQ(label->x(), 8);
  // 8 off each side of the card, matching the row's x of 8.
  EXPECT_EQ(rows[1]->width(), tab.attentionCard()->width() - 16);
}

}  // namespace popover_now_tab_test
