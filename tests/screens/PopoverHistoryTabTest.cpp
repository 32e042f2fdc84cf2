// The popover's Battery and Today tabs: the note, the power card without
// range or hover, the bars card and the findings card.
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "design/Card.h"
#include "design/Chip.h"
#include "design/PowerChart.h"
#include "design/Rows.h"
#include "screens/AttentionItemRow.h"
#include "screens/PopoverHistoryTab.h"
#include "screens/PopoverPowerCard.h"
#include "screens/PopoverScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/PopoverTestSupport.h"
#include "tests/screens/ScreenTestSupport.h"

namespace popover_history_tab_test {

using PopoverTest::top;
using ScreenTest::visible;

class PopoverHistoryTabTest : public testing::Test {
 protected:
  // Records the actions the tab calls, in order, for take() to return.
  PopoverCalls calls;

  static void layOut(QWidget& widget) {
    // The tab gets 332 pixels of width and exactly the height it asks for at that width, then
    // processEvents runs the layout.
    widget.resize(332, widget.heightForWidth(332));
    widget.show();
    QApplication::processEvents();
  }

  static bool insideACard(const QWidget& widget, const QWidget& root) {
    // Walks the parents up to, but not including, root, so root itself being a card does not
    // count.
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &root;
         parent = parent->parentWidget()) {
      if (qobject_cast<const Card*>(parent) != nullptr) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(PopoverHistoryTabTest, TheNoteSitsAboveThePowerCardOutsideAnyCard) {
  PopoverHistoryContent content = Fixtures::todayHistory();
  ASSERT_TRUE(content.note);
  PopoverHistoryTab tab({content, calls.actions()});
  layOut(tab);
  TextLabel* note = tab.note();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QString::fromStdString(*content.note));
  EXPECT_FALSE(insideACard(*note, tab));
  // The note sits at the tab's top, inset by noteInset on the left and right.
  EXPECT_EQ(note->mapTo(&tab, QPoint()), QPoint(PopoverHistoryTab::noteInset, 0));
  EXPECT_EQ(note->width(), tab.width() - 2 * PopoverHistoryTab::noteInset);
  // The note's bottom edge is above the power card's top edge.
  EXPECT_LT(top(*note, tab) + note->height(), top(*tab.powerCard(), tab));

  content.note.reset();
  tab.setFields({content, calls.actions()});
  QApplication::processEvents();
  EXPECT_EQ(tab.note(), nullptr);
  // Without a note, setFields moves the power card up to the tab's top.
  EXPECT_EQ(top(*tab.powerCard(), tab), 0);
}

TEST_F(PopoverHistoryTabTest, ThePowerCardHasNoRangeControlAndNoHover) {
  // Also on a screen whose Now chart has a range binding.
  NowRange range = NowRange::sixHours;
  // The tab binding always reads battery and ignores writes, so the screen shows its history tab.
  PopoverScreen screen({Binding<PopoverTab>{[] { return PopoverTab::battery; }, [](PopoverTab) {}},
                        Fixtures::popoverNow(), Fixtures::batteryHistory(), {}, "Analyze with agent",
                        calls.actions(), Binding<NowRange>::to(range), Fixtures::referenceDate(), std::nullopt});
  ASSERT_NE(screen.historyTab(), nullptr);
  PopoverPowerCard& card = *screen.historyTab()->powerCard();
  // The screen holds a NowRange binding, yet the history tab's power card gets no range control; a
  // ChartCaption takes its place.
  EXPECT_EQ(card.rangeControl(), nullptr);
  EXPECT_NE(qobject_cast<ChartCaption*>(card.caption()), nullptr);
  EXPECT_FALSE(card.chart()->fields().showsHover);
  EXPECT_EQ(card.chart()->fields().previewHover, std::nullopt);
  EXPECT_EQ(card.valueView()->value(), QString::fromStdString(*Fixtures::batteryHistory().hero.value));
}

TEST_F(PopoverHistoryTabTest, TheBarsCardListsTheBarsInOrder) {
  PopoverTest::SampleAppFolders folders;
  PopoverHistoryContent content = Fixtures::batteryHistory();
  // With bars[1] given a bundle id, row 1 shows an image icon while row 0 keeps its symbol.
  content.bars[1].bundleID = "com.example.SampleApp";
  PopoverHistoryTab tab({content, calls.actions()});
  layOut(tab);
  Card* bars = tab.barsCard();
  ASSERT_NE(bars, nullptr);
  EXPECT_TRUE(ScreenTest::showsText(*bars, QString::fromStdString(content.title)));
  auto chips = visible<Chip>(*bars);
  ASSERT_EQ(chips.size(), 1U);
  EXPECT_EQ(chips.front()->text(), QString::fromStdString(content.unitChip));
  EXPECT_EQ(chips.front()->kind(), Chip::Kind::unit);

  auto rows = visible<PopoverBarRow>(*bars);
  ASSERT_EQ(rows.size(), content.bars.size());
  // Rows follow content.bars in order, each carrying its bar's fields and accessibility label.
  for (size_t index = 0; index < rows.size(); ++index) {
    const BarRowContent& bar = content.bars[index];
    EXPECT_EQ(rows[index]->fields().name, QString::fromStdString(bar.name));
    EXPECT_EQ(rows[index]->fields().value, QString::fromStdString(bar.value));
    EXPECT_DOUBLE_EQ(rows[index]->fields().fraction, bar.fraction);
    EXPECT_EQ(rows[index]->fields().isLeader, bar.isLeader);
    EXPECT_EQ(rows[index]->accessibleName(), QString::fromStdString(bar.accessibilityLabel));
    // Each row is 32 pixels narrower than the card.
    EXPECT_EQ(rows[index]->width(), bars->width() - 32);
  }
  EXPECT_NE(rows[1]->fields().icon.imageValue(), nullptr);
  ASSERT_NE(rows[0]->fields().icon.symbolName(), nullptr);
  EXPECT_EQ(*rows[0]->fields().icon.symbolName(), content.bars[0].symbol);
}

TEST_F(PopoverHistoryTabTest, WithoutBarsTheCardKeepsItsHeaderAndPlaceholder) {
  PopoverHistoryContent content = Fixtures::batteryHistory();
  content.bars.clear();
  content.placeholder = "Nothing recorded since unplugging.";
  PopoverHistoryTab tab({content, calls.actions()});
  layOut(tab);
  ASSERT_NE(tab.barsCard(), nullptr);
  EXPECT_TRUE(visible<PopoverBarRow>(*tab.barsCard()).empty());
  // Without bars, the placeholder follows the header title, and the unit chip stays.
  EXPECT_EQ(ScreenTest::texts(*tab.barsCard()),
            (std::vector<QString>{QString::fromStdString(content.title), QStringLiteral("Nothing recorded since unplugging.")}));
  EXPECT_EQ(visible<Chip>(*tab.barsCard()).size(), 1U);

  // Even with neither: the header alone.
  content.placeholder.reset();
  tab.setFields({content, calls.actions()});
  ASSERT_NE(tab.barsCard(), nullptr);
  EXPECT_EQ(ScreenTest::texts(*tab.barsCard()), (std::vector<QString>{QString::fromStdString(content.title)}));
}

TEST_F(PopoverHistoryTabTest, WherePowerIsNotMeasuredTodaysChartCountsCores) {
  const PopoverHistoryContent content = Fixtures::todayHistoryNotMeasured();
  PopoverHistoryTab tab({content, calls.actions()});
  layOut(tab);
  PopoverPowerCard& card = *tab.powerCard();
  EXPECT_EQ(card.valueView()->value(), QString::fromStdString(*content.hero.value));
  EXPECT_TRUE(ScreenTest::showsText(card, QStringLiteral("Average CPU today")));
  const PowerChartFields& chart = card.chart()->fields();
  // The cores' scale and callouts, as on the Now tab.
  ASSERT_TRUE(chart.valueText);
  // Without measured power, the chart's values are cores, e.g. 2.25 reads as "2.2 cores".
  EXPECT_EQ(chart.valueText(2.25), "2.2 cores");
  double highest = 0;
  for (const PowerPoint& point : chart.points) {
    highest = std::max(highest, point.watts);
  }
  // The scale's maximum covers the highest point, stays below 10 cores, and the chart has no
  // reference line.
  EXPECT_GE(chart.maximum, highest);
  EXPECT_LT(chart.maximum, 10);
  EXPECT_FALSE(chart.reference);

  // The measured Today keeps its watts.
  tab.setFields({Fixtures::todayHistory(), calls.actions()});
  // The measured Today chart has no valueText, so its values stay in watts.
  EXPECT_FALSE(tab.powerCard()->chart()->fields().valueText);
}

TEST_F(PopoverHistoryTabTest, WithoutABatteryOneCardSaysSoInPlaceOfThePowerAndBarsCards) {
  PopoverHistoryContent content = Fixtures::batteryHistoryNoBattery();
  ASSERT_TRUE(content.unavailable);
  content.findings = Fixtures::batteryHistory().findings;
  PopoverHistoryTab tab({content, calls.actions()});
  layOut(tab);
  // With no battery, the power card is hidden and the bars card holds only the no-battery
  // sentence, moved to the tab's top.
  EXPECT_FALSE(tab.powerCard()->isVisible());
  ASSERT_NE(tab.barsCard(), nullptr);
  EXPECT_EQ(ScreenTest::texts(*tab.barsCard()), (std::vector<QString>{QStringLiteral("This computer has no battery.")}));
  EXPECT_EQ(top(*tab.barsCard(), tab), 0);
  // Said once on the whole tab, and the findings still follow.
  const std::vector<QString> shown = ScreenTest::texts(tab);
  // The whole tab says it once, with the findings card still below the bars card.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), QStringLiteral("This computer has no battery.")), 1);
  ASSERT_NE(tab.findingsCard(), nullptr);
  EXPECT_GT(top(*tab.findingsCard(), tab), top(*tab.barsCard(), tab));

  // A battery brings the power and bars cards back.
  tab.setFields({Fixtures::batteryHistory(), calls.actions()});
  QApplication::processEvents();
  EXPECT_TRUE(tab.powerCard()->isVisible());
  EXPECT_FALSE(visible<PopoverBarRow>(*tab.barsCard()).empty());
}

TEST_F(PopoverHistoryTabTest, FindingsCardOnlyWithFindingsAndItsRowsOpenThem) {
  PopoverHistoryContent content = Fixtures::batteryHistory();
  ASSERT_FALSE(content.findings.empty());
  // The added finding has no findingID, so clicking its row opens details rather than a finding.
  content.findings.push_back({"blocker:x", "moon", "Something keeps the computer awake", std::nullopt, std::nullopt});
  PopoverHistoryTab tab({content, calls.actions()});
  PopoverTest::showActive(tab);
  ASSERT_NE(tab.findingsCard(), nullptr);
  EXPECT_GT(top(*tab.findingsCard(), tab), top(*tab.barsCard(), tab));
  auto rows = visible<AttentionItemRow>(tab);
  ASSERT_EQ(rows.size(), content.findings.size());
  std::vector<std::string> expected;
  // Each row is clicked in order, and the expected call is built from that row's item.
  for (AttentionItemRow* row : rows) {
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    const AttentionItem& item = row->item();
    expected.push_back(item.findingID ? "openFinding(" + *item.findingID + ")" : "openDetails");
  }
  EXPECT_EQ(expected.back(), "openDetails");
  // take() returns the recorded calls in order and must match the expected list.
  EXPECT_EQ(calls.take(), expected);

  content.findings.clear();
  // With no findings, setFields removes the findings card and all its rows.
  tab.setFields({content, calls.actions()});
  EXPECT_EQ(tab.findingsCard(), nullptr);
  EXPECT_TRUE(visible<AttentionItemRow>(tab).empty());
}

}  // namespace popover_history_tab_test
