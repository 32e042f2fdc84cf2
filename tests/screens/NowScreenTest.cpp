/*
 * Tests NowScreen's layouts and its two-way bindings. Host holds the values behind the screen's
 * bindings and logs each selection or span write, so a test can see exactly what the screen wrote
 * back and in what order. showAtContentWidth gives the content area an exact width, and blockOrder
 * turns the visible blocks into a top-to-bottom list of names. The tests cover the width
 * thresholds as pure functions, how a shown screen moves between a wide layout with a side column
 * and stacked medium and narrow layouts, notices, the empty-data message, when the energy card is
 * rebuilt, the three ways back to live, and how bindings and actions reach the child cards.
 */
#include "screens/NowScreen.h"

#include <QApplication>
#include <QShortcut>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "design/Buttons.h"
#include "design/WindowRows.h"
#include "screens/HappeningCard.h"
#include "screens/NoticeCard.h"
#include "screens/NowEnergyCard.h"
#include "screens/NowHeroCard.h"
#include "screens/NowSideColumn.h"
#include "screens/NowTiles.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/NowHistoryFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace now_screen_test {

// The host's side: it owns the bindings' values and counts their writes.
struct Host {
  NowRange range = NowRange::sixHours;
  NowChartMetric metric = NowChartMetric::power;
  std::optional<Date> selection;
  std::optional<ClosedDateRange> span;
  // Only selection and span writes are logged here; range and metric writes show up only as
  // changed values.
  std::vector<std::string> writes;

  // Range and metric bind straight to Host's members. With withSelections false, selection and
  // rangeSelection stay nullopt, which is how a test builds a screen that can never show a moment.
  NowScreen::Fields fields(NowWindowContent content = Fixtures::nowWindow(), bool withSelections = true) {
    NowScreen::Fields fields{std::move(content), {}, Binding<NowRange>::to(range), std::nullopt,
                             Binding<NowChartMetric>::to(metric), std::nullopt, std::nullopt};
    if (withSelections) {
      fields.selection = Binding<std::optional<Date>>{[this] { return selection; }, [this](std::optional<Date> date) {
                                                        // The label is pushed before the value is stored,
                                                        // and each binding pushes its own label, so writes
                                                        // keeps the order of writes across both bindings and
                                                        // tells clearing apart from setting.
                                                        writes.push_back(date ? "selection date" : "selection none");
                                                        selection = date;
                                                      }};
      fields.rangeSelection = Binding<std::optional<ClosedDateRange>>{
          [this] { return span; }, [this](std::optional<ClosedDateRange> picked) {
            writes.push_back(picked ? "span range" : "span none");
            span = picked;
          }};
    }
    return fields;
  }
};

// Offsets from the fixture reference date, e.g. at(-600) is ten minutes before it and at(-900)
// fifteen.
Date at(double seconds) { return dateFromUnixSeconds(unixSeconds(Fixtures::referenceDate()) + seconds); }

// A screen whose content is `width` wide, in a window tall enough for no
// scroll bar.
void showAtContentWidth(NowScreen& screen, int width) {
  // The scroll area's left and right content margins are added to the outer width, so
  // measuredWidth comes out equal to width exactly.
  screen.resize(width + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 3000);
  // Only the first call shows the window and waits for exposure; later calls just resize, so one
  // screen can step through several widths.
  if (!screen.isVisible()) {
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  }
  // Lets the resize and the re-layout it triggers run before the caller asserts.
  QApplication::processEvents();
}

// The screen's blocks from top to bottom, named.
std::vector<std::string> blockOrder(NowScreen& screen) {
  std::vector<std::pair<int, std::string>> found;
  auto add = [&](QWidget* widget, const std::string& name) {
    // Null blocks and blocks hidden within the screen are skipped, so a missing block takes no
    // place in the order.
    if (widget != nullptr && widget->isVisibleTo(&screen)) {
      // Each block's top-left is mapped into screen coordinates, so blocks with different parents
      // compare on one axis.
      found.emplace_back(widget->mapTo(&screen, QPoint()).y(), name);
    }
  };
  add(screen.noticeCard(), "notice");
  add(screen.heroCard(), "hero");
  add(screen.energyCard(), "energy");
  // In the wide layout the awake notice, tiles and happening card live inside the side column, so
  // only the column itself is ranked.
  if (screen.sideColumn() == nullptr) {
    add(screen.awakeNotice(), "awake");
    add(screen.tiles(), "tiles");
    add(screen.happeningCard(), "happening");
  } else {
    add(screen.sideColumn(), "side");
  }
  // stable_sort keeps the add order for blocks whose tops are equal.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& entry : found) {
    names.push_back(entry.second);
  }
  return names;
}

TEST(NowScreenLayoutTest, ThresholdsOfTheLayoutsAndTheTiles) {
  struct Case {
    double width;
    NowLayout layout;
    int tiles;
  };
  // Widths are doubles, so each pair brackets a threshold: wide from 796, medium from 640, four
  // tiles per row from 560, e.g. 795.5 is medium and 559.5 gets two tiles.
  for (const Case& c : std::vector<Case>{{952, NowLayout::wide, 4},
                                         {796, NowLayout::wide, 4},
                                         {795.5, NowLayout::medium, 4},
                                         {640, NowLayout::medium, 4},
                                         {639.5, NowLayout::narrow, 4},
                                         {560, NowLayout::narrow, 4},
                                         {559.5, NowLayout::narrow, 2},
                                         {0, NowLayout::narrow, 2}}) {
    EXPECT_EQ(NowLayouts::forWidth(c.width), c.layout) << c.width;
    EXPECT_EQ(NowLayouts::tilesPerRow(c.width), c.tiles) << c.width;
  }
}

TEST(NowScreenLayoutTest, WideUntilMeasuredThenFollowsTheWidth) {
  Host host;
  NowScreen screen(host.fields());
  // Before any measurement the screen assumes 952, so it starts wide and has a side column
  // straight after construction.
  EXPECT_EQ(screen.measuredWidth(), 952);
  EXPECT_EQ(screen.currentLayout(), NowLayout::wide);
  ASSERT_NE(screen.sideColumn(), nullptr);

  struct Step {
    int width;
    NowLayout layout;
    bool stacked;
    int perRow;
  };
  // In the wide steps perRow is 2 even where tilesPerRow would give 4, since the tiles sit in the
  // 300-wide side column; only narrow stacks the hero card. The last step goes back to 900 to
  // check wide returns after narrow.
  for (const Step& step : std::vector<Step>{{796, NowLayout::wide, false, 2},
                                            {795, NowLayout::medium, false, 4},
                                            {640, NowLayout::medium, false, 4},
                                            {639, NowLayout::narrow, true, 4},
                                            {560, NowLayout::narrow, true, 4},
                                            {559, NowLayout::narrow, true, 2},
                                            {900, NowLayout::wide, false, 2}}) {
    showAtContentWidth(screen, step.width);
    EXPECT_EQ(screen.measuredWidth(), step.width);
    EXPECT_EQ(screen.currentLayout(), step.layout) << step.width;
    EXPECT_EQ(screen.heroCard()->fields().stacked, step.stacked) << step.width;
    ASSERT_NE(screen.tiles(), nullptr);
    EXPECT_EQ(screen.tiles()->perRow(), step.perRow) << step.width;
    if (step.layout == NowLayout::wide) {
      ASSERT_NE(screen.sideColumn(), nullptr);
      EXPECT_EQ(screen.sideColumn()->width(), 300);
      EXPECT_EQ(blockOrder(screen), (std::vector<std::string>{"hero", "energy", "side"}));
      // The awake notice heads the side column.
      EXPECT_EQ(screen.awakeNotice()->parentWidget(), screen.sideColumn());
      // The y is within the side column, its parent.
      EXPECT_EQ(screen.awakeNotice()->y(), 0);
    } else {
      EXPECT_EQ(screen.sideColumn(), nullptr);
      EXPECT_EQ(blockOrder(screen),
                (std::vector<std::string>{"hero", "awake", "energy", "tiles", "happening"}));
    }
  }
}

// Stacked at 700 and then wide at 952, with the notice always first and no empty slot where the
// awake notice would go.
TEST(NowScreenLayoutTest, ANoticeComesFirstAndAMissingAwakeNoticeTakesNoPlace) {
  Host host;
  NowWindowContent content = Fixtures::nowWindow();
  content.awake = std::nullopt;
  content.notice = StateMessage{"The collector is not running", "History stopped.", "pause.circle", std::nullopt};
  NowScreen screen(host.fields(content));
  showAtContentWidth(screen, 700);
  EXPECT_EQ(blockOrder(screen), (std::vector<std::string>{"notice", "hero", "energy", "tiles", "happening"}));
  // The gap from the notice's bottom edge to the hero's top edge is 16 pixels.
  EXPECT_EQ(screen.heroCard()->y() - (screen.noticeCard()->y() + screen.noticeCard()->height()), 16);

  showAtContentWidth(screen, 952);
  EXPECT_EQ(blockOrder(screen), (std::vector<std::string>{"notice", "hero", "energy", "side"}));
  EXPECT_EQ(screen.awakeNotice(), nullptr);
  // The side column starts with the tiles.
  EXPECT_EQ(screen.tiles()->y(), 0);

  content.notice = std::nullopt;
  // update with new fields drops the notice on the same screen, without building a new one.
  screen.update(host.fields(content));
  EXPECT_EQ(blockOrder(screen), (std::vector<std::string>{"hero", "energy", "side"}));
}

TEST(NowScreenLayoutTest, WhileNothingIsMeasuredTheMessageShowsOnce) {
  Host host;
  const NowWindowContent empty = Fixtures::nowWindowEmpty();
  ASSERT_TRUE(empty.energy.placeholder.has_value());
  const QString message = QString::fromStdString(empty.headline);
  // Each width gets a fresh screen, so neither case inherits layout from the other.
  for (const int width : {952, 600}) {
    NowScreen screen(host.fields(empty));
    showAtContentWidth(screen, width);
    const std::vector<QString> shown = ScreenTest::texts(screen);
    // The empty fixture's energy placeholder is set, yet the headline text appears exactly once
    // among all shown texts.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), message), 1) << width;
    // The energy card keeps its title.
    EXPECT_TRUE(screen.energyCard()->isVisibleTo(&screen));
  }
  // A placeholder with words of its own still shows.
  NowWindowContent other = empty;
  other.energy.placeholder = "Reading the first minute";
  NowScreen screen(host.fields(other));
  showAtContentWidth(screen, 952);
  EXPECT_TRUE(ScreenTest::showsText(screen, QStringLiteral("Reading the first minute")));
}

// Pointer identity shows whether the energy card was kept: it survives a move between medium and
// narrow and a content update, but not a move to wide.
TEST(NowScreenLayoutTest, TheEnergyCardStartsOverOnlyBetweenWideAndTheOthers) {
  Host host;
  NowScreen screen(host.fields());
  showAtContentWidth(screen, 700);
  NowEnergyCard* medium = screen.energyCard();
  // The user closes the top row, which opened by itself.
  QTest::mouseClick(&screen.energyCard()->rows().front()->mainRow(), Qt::LeftButton);
  EXPECT_TRUE(medium->expanded().empty());

  showAtContentWidth(screen, 600);
  EXPECT_EQ(screen.energyCard(), medium);
  EXPECT_TRUE(screen.energyCard()->expanded().empty());
  // New content keeps the card and its state too.
  screen.update(host.fields(Fixtures::historyNowWindow()));
  EXPECT_EQ(screen.energyCard(), medium);

  showAtContentWidth(screen, 900);
  // A different pointer means a new card, which opens its first row again, here the history
  // fixture's first energy row id.
  ASSERT_NE(screen.energyCard(), medium);
  // A new card: the top row opens by itself again.
  EXPECT_EQ(screen.energyCard()->expanded(),
            (std::set<std::string>{Fixtures::historyNowWindow().energy.rows.front().id}));
}

// Escape, a background click and the card's button, each with a fresh moment.
enum class Way { escape, background, button };

// Each gesture is followed by processEvents, so the handlers run before the caller checks the
// writes.
void goBack(NowScreen& screen, Way way) {
  switch (way) {
    case Way::escape:
      QTest::keyClick(&screen, Qt::Key_Escape);
      break;
    case Way::background:
      // Below the cards, on the bare background.
      QTest::mouseClick(screen.frame(), Qt::LeftButton, {}, QPoint(5, screen.frame()->height() - 5));
      break;
    case Way::button: {
      PillButton* button = screen.energyCard()->backToLiveButton();
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
      break;
    }
  }
  QApplication::processEvents();
}

class NowScreenBackToLiveTest : public testing::TestWithParam<Way> {};

TEST_P(NowScreenBackToLiveTest, AMomentOrASpanGoesBackToLiveAndNeitherWritesNothing) {
  Host host;
  NowScreen screen(host.fields());
  showAtContentWidth(screen, 952);
  // The Escape shortcut acts only in an active window, so the test waits for activation before
  // sending keys.
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));

  // Nothing picked: no button, no shortcut, no writes.
  EXPECT_FALSE(screen.isShowingMoment());
  EXPECT_EQ(screen.energyCard()->backToLiveButton(), nullptr);
  EXPECT_EQ(screen.escapeShortcut(), nullptr);
  // With nothing picked there is no button to click, so only Escape and the background click are
  // tried here.
  if (GetParam() != Way::button) {
    goBack(screen, GetParam());
    EXPECT_TRUE(host.writes.empty());
  }

  // A moment (a span may be held alongside).
  host.selection = at(-600);
  host.span = ClosedDateRange{at(-900), at(-600)};
  screen.update(host.fields(Fixtures::historyNowWindowMoment()));
  EXPECT_TRUE(screen.isShowingMoment());
  ASSERT_NE(screen.energyCard()->backToLiveButton(), nullptr);
  EXPECT_EQ(screen.energyCard()->backToLiveButton()->toolTip(), QStringLiteral("Shows what your apps use now (Esc)"));
  EXPECT_EQ(screen.energyCard()->backToLiveButton()->pillHeight(), 26);
  EXPECT_NE(screen.escapeShortcut(), nullptr);
  goBack(screen, GetParam());
  // Both bindings are cleared, selection first and then span.
  EXPECT_EQ(host.writes, (std::vector<std::string>{"selection none", "span none"}));
  EXPECT_FALSE(host.selection);
  EXPECT_FALSE(host.span);
  EXPECT_EQ(screen.energyCard()->backToLiveButton(), nullptr);
  EXPECT_EQ(screen.escapeShortcut(), nullptr);

  // Only a span.
  host.writes.clear();
  host.span = ClosedDateRange{at(-900), at(-600)};
  screen.update(host.fields(Fixtures::historyNowWindow()));
  EXPECT_TRUE(screen.isShowingMoment());
  goBack(screen, GetParam());
  // Even with only a span held, going back writes both bindings, in the same order.
  EXPECT_EQ(host.writes, (std::vector<std::string>{"selection none", "span none"}));
  EXPECT_FALSE(host.span);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, NowScreenBackToLiveTest,
                         testing::Values(Way::escape, Way::background, Way::button));

// The host holds a moment and a span, but with no selection bindings the screen never sees them,
// so there is no moment and a background click writes nothing.
TEST(NowScreenBackToLiveTest, WithoutSelectionBindingsNeverAMoment) {
  Host host;
  host.selection = at(-600);
  host.span = ClosedDateRange{at(-900), at(-600)};
  NowScreen screen(host.fields(Fixtures::nowWindow(), false));
  showAtContentWidth(screen, 952);
  EXPECT_FALSE(screen.isShowingMoment());
  EXPECT_EQ(screen.energyCard()->backToLiveButton(), nullptr);
  EXPECT_EQ(screen.escapeShortcut(), nullptr);
  goBack(screen, Way::background);
  EXPECT_TRUE(host.writes.empty());
}

TEST(NowScreenTest, HandsTheBindingsToTheHeroAndTheActionsToTheHappeningCard) {
  Host host;
  std::vector<std::string> calls;
  NowScreen::Fields fields = host.fields();
  fields.actions.openFinding = [&](const std::string& id) { calls.push_back("open " + id); };
  fields.actions.analyze = [&](const std::string& id) -> std::optional<std::string> {
    calls.push_back("analyze " + id);
    return std::nullopt;
  };
  NowScreen screen(std::move(fields));
  showAtContentWidth(screen, 952);

  // Metric segment 2 is gpu and range segment 3 is day, so each click lands in Host's values
  // through the bindings handed to the hero card.
  QTest::mouseClick(screen.heroCard()->metricControl()->segment(2), Qt::LeftButton);
  EXPECT_EQ(host.metric, NowChartMetric::gpu);
  QTest::mouseClick(screen.heroCard()->rangeControl()->segment(3), Qt::LeftButton);
  EXPECT_EQ(host.range, NowRange::day);

  QTest::mouseClick(screen.happeningCard()->rowButtons().at(1), Qt::LeftButton);
  QTest::mouseClick(screen.happeningCard()->analyzeButtons().at(0), Qt::LeftButton);
  // The second row opens the fixture's f2 and the first analyze button analyzes f1, so each action
  // reaches the happening card's own control.
  EXPECT_EQ(calls, (std::vector<std::string>{"open f2", "analyze f1"}));
}

}  // namespace now_screen_test
