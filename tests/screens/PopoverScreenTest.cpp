// The popover screen: its width, tabs, which tab's cards show, its two
// buttons, and that new fields keep what stays on screen.
#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "design/Buttons.h"
#include "design/PowerChart.h"
#include "design/RangeSegments.h"
#include "design/SegmentedTabs.h"
#include "screens/AttentionItemRow.h"
#include "screens/PopoverHistoryTab.h"
#include "screens/PopoverMenu.h"
#include "screens/PopoverNowTab.h"
#include "screens/PopoverPowerCard.h"
#include "screens/PopoverScreen.h"
#include "screens/PopoverTabControl.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/PopoverTestSupport.h"
#include "tests/screens/ScreenTestSupport.h"

namespace popover_screen_test {

using PopoverTest::showActive;

// The tab and range members are what the screen's bindings read and write, so tab clicks and range
// clicks show up in them.
class PopoverScreenTest : public testing::Test {
 protected:
  PopoverTab tab = PopoverTab::now;
  NowRange range = NowRange::oneHour;
  PopoverCalls calls;

  // By default the Now fixture with no history, every action recorded, and both bindings pointing
  // at this fixture's members.
  PopoverScreen::Fields fields(PopoverNowContent now = Fixtures::popoverNow(),
                               std::optional<PopoverHistoryContent> history = std::nullopt) {
    return {Binding<PopoverTab>::to(tab),
            std::move(now),
            std::move(history),
            {},
            "Analyze with agent",
            calls.actions(),
            Binding<NowRange>::to(range),
            std::nullopt,
            std::nullopt};
  }

  // The segment index is the tab's enum value, so the enum order must stay Now, Battery, Today, as
  // the segments are.
  static QAbstractButton* segment(const PopoverScreen& screen, PopoverTab tab) {
    return screen.tabControl()->control()->segmentButton(int(tab));
  }
};

TEST_F(PopoverScreenTest, Is352WideWhateverTheContent) {
  PopoverNowContent longTexts = Fixtures::popoverNow();
  // Strings without spaces cannot wrap, so they have to be cut inside the padding.
  longTexts.energy.rows.front().name = std::string(300, 'W');
  longTexts.energy.footnote = std::string(400, 'x');
  longTexts.attention.front().title = std::string(200, 'M');
  longTexts.hero.label = std::string(200, 'L');
  PopoverHistoryContent longHistory = Fixtures::batteryHistory();
  longHistory.note = std::string(500, 'n');
  longHistory.bars.front().name = std::string(300, 'B');

  // Now with no history, Battery with its history and Today with the long history, so each tab's
  // cards are measured.
  for (auto& [shown, history] : std::vector<std::pair<PopoverTab, std::optional<PopoverHistoryContent>>>{
           {PopoverTab::now, std::nullopt},
           {PopoverTab::battery, Fixtures::batteryHistory()},
           {PopoverTab::today, longHistory}}) {
    // Every tab is tried with the normal, the empty and the long Now content: nine screens in all.
    for (const PopoverNowContent& now : {Fixtures::popoverNow(), Fixtures::popoverNowEmpty(), longTexts}) {
      tab = shown;
      PopoverScreen screen(fields(now, history));
      screen.show();
      QApplication::processEvents();
      // Both the actual width and the hinted width are the fixed screen width.
      EXPECT_EQ(screen.width(), PopoverScreen::screenWidth);
      EXPECT_EQ(screen.sizeHint().width(), PopoverScreen::screenWidth);
      EXPECT_GT(screen.sizeHint().height(), 200);
      // Long texts wrap or are cut inside the padding.
      screen.resize(screen.sizeHint());
      QApplication::processEvents();
      for (const QWidget* child : ScreenTest::visible<QWidget>(screen)) {
        const QRect area(child->mapTo(&screen, QPoint()), child->size());
        // Every visible descendant stays within the padding. right() is inclusive, hence the minus
        // one.
        EXPECT_GE(area.left(), PopoverScreen::padding) << child->metaObject()->className();
        EXPECT_LE(area.right(), PopoverScreen::screenWidth - PopoverScreen::padding - 1)
            << child->metaObject()->className();
      }
    }
  }
}

TEST_F(PopoverScreenTest, TabsAreNowBatteryAndTodayWithNowLive) {
  PopoverScreen screen(fields());
  SegmentedTabsControl* control = screen.tabControl()->control();
  ASSERT_EQ(control->segmentCount(), 3);
  EXPECT_EQ(control->segmentButton(0)->text(), QStringLiteral("Now"));
  EXPECT_EQ(control->segmentButton(1)->text(), QStringLiteral("Battery"));
  EXPECT_EQ(control->segmentButton(2)->text(), QStringLiteral("Today"));
  // Only the Now segment carries a tooltip.
  EXPECT_EQ(control->segmentButton(0)->toolTip(), QStringLiteral("Now, live"));
  EXPECT_EQ(control->segmentButton(1)->toolTip(), QString());
  EXPECT_EQ(control->accessibleName(), QStringLiteral("Popover view"));
  // The tab member starts at Now, so segment 0 starts selected.
  EXPECT_EQ(control->selectedSegment(), 0);

  // Shown and active so that the clicks reach the segments.
  showActive(screen);
  QTest::mouseClick(segment(screen, PopoverTab::today), Qt::LeftButton);
  // A click writes the new tab through the binding.
  EXPECT_EQ(tab, PopoverTab::today);
  QTest::mouseClick(segment(screen, PopoverTab::battery), Qt::LeftButton);
  EXPECT_EQ(tab, PopoverTab::battery);
}

TEST_F(PopoverScreenTest, DisabledTabsCannotBePicked) {
  PopoverScreen::Fields disabled = fields();
  // Only Now can be picked.
  disabled.disabledTabs = {PopoverTab::battery, PopoverTab::today};
  PopoverScreen screen(std::move(disabled));
  showActive(screen);
  EXPECT_TRUE(segment(screen, PopoverTab::now)->isEnabled());
  for (const PopoverTab picked : {PopoverTab::battery, PopoverTab::today}) {
    EXPECT_FALSE(segment(screen, picked)->isEnabled());
    QTest::mouseClick(segment(screen, picked), Qt::LeftButton);
    // The click leaves both the bound tab and the shown selection on Now.
    EXPECT_EQ(tab, PopoverTab::now);
    EXPECT_EQ(screen.tabControl()->control()->selectedSegment(), 0);
  }

  // Once the database holds samples, the host enables them again.
  PopoverScreen::Fields enabled = fields();
  // The default fields list no disabled tabs, so Battery can be picked again.
  screen.setFields(std::move(enabled));
  QTest::mouseClick(segment(screen, PopoverTab::battery), Qt::LeftButton);
  EXPECT_EQ(tab, PopoverTab::battery);
}

TEST_F(PopoverScreenTest, HistoryShowsOnlyOnItsTabWithItsContent) {
  // Battery selected before its content arrived: the Now cards, Battery selected.
  tab = PopoverTab::battery;
  PopoverScreen screen(fields());
  ASSERT_NE(screen.nowTab(), nullptr);
  EXPECT_EQ(screen.historyTab(), nullptr);
  // The selection shows Battery even while the Now cards fill the body.
  EXPECT_EQ(screen.tabControl()->control()->selectedSegment(), 1);

  screen.setFields(fields(Fixtures::popoverNow(), Fixtures::batteryHistory()));
  ASSERT_NE(screen.historyTab(), nullptr);
  // Once history arrives, the Now tab is removed rather than hidden.
  EXPECT_EQ(screen.nowTab(), nullptr);
  EXPECT_EQ(screen.historyTab()->fields().content, Fixtures::batteryHistory());

  // Now selected while history content is still passed: the Now cards.
  tab = PopoverTab::now;
  // Now is selected again, and Today history is passed as well.
  screen.setFields(fields(Fixtures::popoverNow(), Fixtures::todayHistory()));
  ASSERT_NE(screen.nowTab(), nullptr);
  EXPECT_EQ(screen.historyTab(), nullptr);
  EXPECT_EQ(screen.nowTab()->fields().content, Fixtures::popoverNow());
  EXPECT_EQ(screen.tabControl()->control()->selectedSegment(), 0);
}

TEST_F(PopoverScreenTest, DetailsAndAnalyzeButtons) {
  PopoverScreen::Fields copied = fields();
  // The host's title is shown on the Analyze button in place of the default.
  copied.analyzeTitle = "Prompt copied";
  PopoverScreen screen(std::move(copied));
  showActive(screen);
  PillButton* details = screen.detailsButton();
  PillButton* analyze = screen.analyzeButton();
  EXPECT_EQ(details->title(), QStringLiteral("Details"));
  EXPECT_EQ(details->role(), PillRole::secondary);
  EXPECT_EQ(analyze->title(), QStringLiteral("Prompt copied"));
  EXPECT_EQ(analyze->role(), PillRole::primary);
  // Both pills are 38 high.
  EXPECT_EQ(details->pillHeight(), 38);
  EXPECT_EQ(analyze->pillHeight(), 38);
  // Side by side below the cards, sharing the width.
  const QPoint left = details->mapTo(&screen, QPoint());
  const QPoint right = analyze->mapTo(&screen, QPoint());
  EXPECT_EQ(left.y(), right.y());
  // The pair spans from the left padding to the right padding, and their widths differ by at most
  // 1, which leaves room for an odd leftover pixel.
  EXPECT_EQ(left.x(), PopoverScreen::padding);
  EXPECT_EQ(right.x() + analyze->width(), PopoverScreen::screenWidth - PopoverScreen::padding);
  EXPECT_NEAR(details->width(), analyze->width(), 1);
  // The buttons sit below the Now cards.
  EXPECT_GT(PopoverTest::top(*details, screen), PopoverTest::top(*screen.nowTab(), screen));

  QTest::mouseClick(details, Qt::LeftButton, {}, details->rect().center());
  QTest::mouseClick(analyze, Qt::LeftButton, {}, analyze->rect().center());
  // The calls follow the order of the clicks.
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"openDetails", "analyze"}));

  // The title goes back once the host's timer has run.
  screen.setFields(fields());
  // The default fields carry the default title again.
  EXPECT_EQ(screen.analyzeButton()->title(), QStringLiteral("Analyze with agent"));
}

// The popover caps its height at the screen's room: the tabs and the buttons
// stay whole at its edges and the cards between them scroll. Given more
// than it asks for, the power card's chart takes the room.
TEST_F(PopoverScreenTest, TheCardsGiveWayBetweenWholeTabsAndButtons) {
  PopoverNowContent tall = Fixtures::popoverNowCollectorStopped();
  // One more attention row makes the cards taller still.
  tall.attention.push_back({"disk", "internaldrive", "Heavy disk writes", "2.1 GB", "f2"});
  PopoverScreen screen(fields(tall));
  showActive(screen);
  const int natural = screen.sizeHint().height();
  // The minimum height must be more than 200 below the natural height, so the shortest size tried
  // can actually be set.
  ASSERT_LT(screen.minimumSizeHint().height(), natural - 200);
  // The tabs stand at the top padding at their full hinted height, and the Details button keeps
  // its full height, with its inclusive bottom row one above the bottom padding.
  const auto edgesAreWhole = [&] {
    const QRect tabs(screen.tabControl()->mapTo(&screen, QPoint()), screen.tabControl()->size());
    const QRect details(screen.detailsButton()->mapTo(&screen, QPoint()), screen.detailsButton()->size());
    EXPECT_EQ(tabs.top(), PopoverScreen::padding);
    EXPECT_EQ(tabs.height(), screen.tabControl()->sizeHint().height());
    EXPECT_EQ(details.height(), PopoverScreen::buttonHeight);
    EXPECT_EQ(details.bottom(), screen.height() - PopoverScreen::padding - 1);
  };
  // Shorter than, equal to and taller than the natural height.
  for (const int height : {natural - 200, natural, natural + 150}) {
    SCOPED_TRACE(height);
    screen.resize(PopoverScreen::screenWidth, height);
    QApplication::processEvents();
    edgesAreWhole();
    QScrollBar* bar = screen.bodyScroll()->verticalScrollBar();
    // Only a shorter screen leaves the cards with a scroll range.
    if (height < natural) {
      EXPECT_GT(bar->maximum(), 0) << "the cards scroll";
    } else {
      EXPECT_EQ(bar->maximum(), 0);
    }
    const int chart = screen.nowTab()->powerCard()->chart()->height();
    // Extra height goes to the chart, up to the tallest chart height. At or below the natural
    // height the chart keeps its base height.
    if (height > natural) {
      EXPECT_GT(chart, PopoverPowerCard::chartHeight) << "the chart takes the room";
      EXPECT_LE(chart, PopoverPowerCard::tallestChartHeight);
    } else {
      EXPECT_EQ(chart, PopoverPowerCard::chartHeight);
    }
  }
  // A screen made to weigh these fields asks for the same height.
  EXPECT_EQ(PopoverScreen::naturalHeight(fields(tall)), natural);
}

TEST_F(PopoverScreenTest, AnalyzeIsEnabledWhenTheNowContentAllowsItOrTheHistoryHasFindings) {
  PopoverHistoryContent noFindings = Fixtures::batteryHistory();
  noFindings.findings.clear();
  struct Case {
    bool canAnalyze;
    std::optional<PopoverHistoryContent> history;
    bool enabled;
  };
  // Analyze is enabled when the Now content allows it or when the history has at least one
  // finding.
  const std::vector<Case> cases{
      {true, std::nullopt, true},
      {false, std::nullopt, false},
      {false, noFindings, false},
      {false, Fixtures::batteryHistory(), true},
      {true, noFindings, true},
  };
  // Battery selected, so the history content is what the screen shows whenever it is passed.
  tab = PopoverTab::battery;
  for (const Case& test : cases) {
    PopoverNowContent now = Fixtures::popoverNow();
    now.canAnalyze = test.canAnalyze;
    PopoverScreen screen(fields(now, test.history));
    showActive(screen);
    // 99 in the message stands for "no history passed".
    EXPECT_EQ(screen.analyzeButton()->isEnabled(), test.enabled)
        << test.canAnalyze << " " << (test.history ? test.history->findings.size() : 99);
    // A button that cannot be pressed says why, to the pointer and to assistive tools.
    const QString reason = test.enabled ? QString() : QString::fromUtf8(PopoverScreen::noFindingsReason);
    EXPECT_EQ(screen.analyzeButton()->toolTip(), reason);
    EXPECT_EQ(screen.analyzeButton()->accessibleDescription(), reason);
    QTest::mouseClick(screen.analyzeButton(), Qt::LeftButton, {}, screen.analyzeButton()->rect().center());
    // A click on a disabled button records nothing.
    EXPECT_EQ(calls.take().size(), test.enabled ? 1U : 0U);
  }
}

TEST_F(PopoverScreenTest, NewFieldsKeepTheChartAndReachTheNewCallbacks) {
  PopoverScreen screen(fields());
  PopoverNowTab* now = screen.nowTab();
  PowerChart* chart = now->powerCard()->chart();

  PopoverNowContent next = Fixtures::popoverNow();
  // A new value and one sample fewer.
  next.hero.value = "15.0";
  next.hero.series.pop_back();
  PopoverCalls later;
  PopoverScreen::Fields newer = fields(next);
  // Callbacks from a second recorder, so each click shows which set of callbacks it reached.
  newer.actions = later.actions();
  screen.setFields(std::move(newer));
  // The same Now tab and chart objects, updated in place.
  EXPECT_EQ(screen.nowTab(), now);
  EXPECT_EQ(now->powerCard()->chart(), chart);
  // The chart follows the shortened series.
  EXPECT_EQ(chart->fields().points.size(), next.hero.series.size());

  showActive(screen);
  auto rows = ScreenTest::visible<AttentionItemRow>(screen);
  ASSERT_EQ(rows.size(), 2U);
  QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
  QTest::mouseClick(screen.detailsButton(), Qt::LeftButton, {}, screen.detailsButton()->rect().center());
  // The old recorder stays empty, so the replaced callbacks are never called.
  EXPECT_TRUE(calls.take().empty());
  EXPECT_EQ(later.take(), (std::vector<std::string>{"openFinding(f1)", "openDetails"}));
}

TEST_F(PopoverScreenTest, AHostThatRebuildsInsideAClickIsSafe) {
  // The host closes the popover and hands in new content from the click of
  // the very row that the new content removes.
  PopoverScreen* screen = nullptr;
  PopoverScreen::Fields initial = fields();
  // This callback, called from the clicked row, removes every attention row, that row included,
  // while its click is still running.
  initial.actions.openFinding = [&](const std::string&) {
    PopoverNowContent gone = Fixtures::popoverNow();
    gone.attention.clear();
    screen->setFields(fields(gone));
    calls.calls.push_back("rebuilt");
  };
  // The callback captures the pointer by reference, so it sees the address set just below.
  PopoverScreen owned(std::move(initial));
  screen = &owned;
  showActive(owned);
  auto rows = ScreenTest::visible<AttentionItemRow>(owned);
  ASSERT_EQ(rows.size(), 2U);
  QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
  // Run before the checks, so that any removal deferred during the click has taken place.
  ScreenTest::flushDeletes();
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"rebuilt"}));
  // After the rebuild inside the click, the attention card and its rows are gone.
  EXPECT_EQ(owned.nowTab()->attentionCard(), nullptr);
  EXPECT_TRUE(ScreenTest::visible<AttentionItemRow>(owned).empty());
}

TEST_F(PopoverScreenTest, TheRangeControlWritesTheRangeBindingAndFollowsIt) {
  PopoverScreen screen(fields());
  showActive(screen);
  RangeSegmentsControl* control = screen.nowTab()->powerCard()->rangeControl();
  ASSERT_NE(control, nullptr);
  // The third segment writes twelveHours.
  QTest::mouseClick(control->segment(2), Qt::LeftButton, {}, control->segment(2)->rect().center());
  EXPECT_EQ(range, NowRange::twelveHours);

  range = NowRange::sixHours;
  screen.setFields(fields());
  // The control follows the binding's value when new fields come in: sixHours selects index 1.
  EXPECT_EQ(screen.nowTab()->powerCard()->rangeControl()->selectedIndex(), 1);

  // Without a range binding: no control, no hover.
  PopoverScreen::Fields unbound = fields();
  // Removing the range binding from the fields takes away the control and turns hover off on the
  // next setFields.
  unbound.nowRange.reset();
  screen.setFields(std::move(unbound));
  EXPECT_EQ(screen.nowTab()->powerCard()->rangeControl(), nullptr);
  EXPECT_FALSE(screen.nowTab()->powerCard()->chart()->fields().showsHover);
}

}  // namespace popover_screen_test
