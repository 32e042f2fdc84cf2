/*
 * Tests WeekScreen by building it from Fields made by Host and reading back its child widgets
 * through the screen's accessors. Tests that check geometry first show the screen at a chosen
 * content width, so that layout runs. After each update, ScreenTest::flushDeletes runs the
 * deferred deletions, so widgets from the previous body no longer show up before the new body is
 * inspected. The tests cover the header, which body is chosen, the tile grid and how content maps
 * onto tiles, the energy and CPU cards, and the regression rows.
 */
#include "screens/WeekScreen.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "design/Card.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "design/WeekParts.h"
#include "screens/LoadingCard.h"
#include "screens/NoticeCard.h"
#include "screens/SectionHeader.h"
#include "screens/fixtures/WeekFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace week_screen_test {

// The notice compared by equality against what the notice card holds; its last field is left
// empty.
const StateMessage kMessage{"Cannot read the week", "The database is locked.", "exclamationmark.triangle",
                            std::nullopt};

// Records, in click order, each finding id the screen asks to open, so a test can tell which row
// clicks reached the callback.
struct Host {
  std::vector<std::string> opened;

  // Content without a message gives the loading card; a message wins over any content passed with
  // it.
  WeekScreen::Fields fields(std::optional<WeekContent> content, std::optional<StateMessage> message = std::nullopt) {
    return {std::move(content), std::move(message), [this](const std::string& id) { opened.push_back(id); }};
  }
};

// A screen whose content is `width` wide: the window adds the padding and is
// tall enough for no scroll bar.
void showAtContentWidth(WeekScreen& screen, int width) {
  // The left and right content margins are added so the content area is exactly `width`. For
  // example, 560 makes the tiles see 560.
  screen.resize(width + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 3000);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  // Handles the pending layout and show events before the caller reads geometry.
  QApplication::processEvents();
}

// The tiles' grid rows, as the labels of the tiles at each height.
std::vector<std::vector<QString>> tileRowsShown(const WeekScreen& screen) {
  std::vector<std::vector<QString>> rows;
  // Starting at -1 makes the first tile always open a row; with no tiles the result is empty.
  int lastY = -1;
  for (const StatTile* tile : screen.tiles()) {
    // A change of y starts a new row, so this relies on tiles() listing tiles row by row.
    if (tile->y() != lastY) {
      rows.emplace_back();
      lastY = tile->y();
    }
    rows.back().push_back(tile->fields().label);
  }
  return rows;
}

TEST(WeekScreenTest, HeaderReadsWeekAgainstLastWeek) {
  Host host;
  WeekScreen screen(host.fields(Fixtures::week()));
  EXPECT_EQ(screen.header()->titleLabel()->text(), QStringLiteral("Week"));
  // The title must expose the Heading role to assistive technology, not just read "Week".
  EXPECT_EQ(QAccessible::queryAccessibleInterface(screen.header()->titleLabel())->role(), QAccessible::Heading);
  EXPECT_EQ(static_cast<TextLabel*>(screen.header()->trailing())->text(), QStringLiteral("vs last week"));
}

TEST(WeekScreenTest, BodyIsTheNoticeTheContentOrTheLoadingCard) {
  Host host;
  // With both a message and content, only the notice shows: no content, no loading card, no tiles.
  WeekScreen screen(host.fields(Fixtures::week(), kMessage));
  showAtContentWidth(screen, 800);
  ASSERT_NE(screen.noticeCard(), nullptr);
  EXPECT_EQ(screen.noticeCard()->message(), kMessage);
  EXPECT_EQ(screen.contentBlocks(), nullptr);
  EXPECT_EQ(screen.loadingCard(), nullptr);
  EXPECT_TRUE(screen.tiles().empty());

  // No content and no message selects the loading card.
  screen.update(host.fields(std::nullopt));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.noticeCard(), nullptr);
  ASSERT_NE(screen.loadingCard(), nullptr);
  EXPECT_EQ(screen.loadingCard()->textLabel()->text(), QStringLiteral("Reading the week…"));

  screen.update(host.fields(Fixtures::week()));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.loadingCard(), nullptr);
  ASSERT_NE(screen.contentBlocks(), nullptr);
  // Tiles, the energy card, the regressions card and the one note, 16 apart.
  const std::vector<QWidget*> blocks = screen.blockWidgets();
  ASSERT_EQ(blocks.size(), 4u);
  QApplication::processEvents();
  for (size_t index = 1; index < blocks.size(); ++index) {
    // bottom() is inclusive, so +1 is the first pixel below a block. A block at y 0 with height
    // 100 has bottom 99, so the next block starts at 116.
    EXPECT_EQ(blocks[index]->y(), blocks[index - 1]->geometry().bottom() + 1 + 16) << index;
  }
  ASSERT_EQ(screen.noteLabels().size(), 1u);
  // The note is the last block, after the regressions card.
  EXPECT_EQ(blocks[3], screen.noteLabels()[0]);

  // No notes: nothing follows the regressions card.
  WeekContent noNotes = Fixtures::week();
  noNotes.notes.clear();
  screen.update(host.fields(noNotes));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.blockWidgets().size(), 3u);
  EXPECT_TRUE(screen.noteLabels().empty());
}

TEST(WeekScreenTest, ThreeTilesPerRowFrom560ElseOne) {
  EXPECT_EQ(WeekScreen::tilesPerRow(952), 3);
  EXPECT_EQ(WeekScreen::tilesPerRow(560), 3);
  // 560 is inclusive; anything below it, even by half a pixel, falls to one tile per row.
  EXPECT_EQ(WeekScreen::tilesPerRow(559.5), 1);
  // Indices are split into rows of the given count, and the last row takes the remainder: four
  // tiles at three per row give {0,1,2},{3}.
  EXPECT_EQ(WeekScreen::tileRows(4, 3), (std::vector<std::vector<size_t>>{{0, 1, 2}, {3}}));
  EXPECT_EQ(WeekScreen::tileRows(3, 1), (std::vector<std::vector<size_t>>{{0}, {1}, {2}}));
  EXPECT_TRUE(WeekScreen::tileRows(0, 3).empty());

  Host host;
  WeekContent four = Fixtures::week();
  four.tiles.push_back({"sleep", "Awake", "41h", "", std::nullopt});
  WeekScreen screen(host.fields(four));
  // The first layout assumes the wide width.
  EXPECT_EQ(screen.measuredWidth(), 952);
  showAtContentWidth(screen, 560);
  EXPECT_EQ(screen.measuredWidth(), 560);
  EXPECT_EQ(tileRowsShown(screen),
            (std::vector<std::vector<QString>>{{"Energy", "On battery", "Findings"}, {"Awake"}}));
  // The last row's tile keeps one column's width.
  EXPECT_EQ(screen.tiles()[3]->width(), screen.tiles()[0]->width());

  showAtContentWidth(screen, 559);
  ScreenTest::flushDeletes();
  EXPECT_EQ(tileRowsShown(screen),
            (std::vector<std::vector<QString>>{{"Energy"}, {"On battery"}, {"Findings"}, {"Awake"}}));
  // At one per row, each tile spans the whole 559-pixel content width.
  EXPECT_EQ(screen.tiles()[0]->width(), 559);
}

TEST(WeekScreenTest, TilesTakeTheirSymbolAndChipFromTheContent) {
  EXPECT_EQ(WeekScreen::tileSymbol("energy"), "bolt");
  EXPECT_EQ(WeekScreen::tileSymbol("cpu"), "cpu");
  EXPECT_EQ(WeekScreen::tileSymbol("battery"), "battery.75percent");
  EXPECT_EQ(WeekScreen::tileSymbol("findings"), "exclamationmark.magnifyingglass");
  // Any id not listed falls back to the findings symbol.
  EXPECT_EQ(WeekScreen::tileSymbol("anything"), "exclamationmark.magnifyingglass");

  struct Case {
    std::optional<ChipContent> comparison;
    std::optional<QString> chipText;
    Chip::Kind kind;
  };
  // No comparison gives no chip text and a neutral kind; the done tone still maps to the neutral
  // kind; only the severity tone gives the severity kind.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, Chip::Kind::neutral},
      {ChipContent{"+1%", ChipTone::neutral}, QStringLiteral("+1%"), Chip::Kind::neutral},
      {ChipContent{"Fixed", ChipTone::done}, QStringLiteral("Fixed"), Chip::Kind::neutral},
      {ChipContent{"+2", ChipTone::severity}, QStringLiteral("+2"), Chip::Kind::severity},
  };
  for (const Case& test : cases) {
    const StatTile::Fields fields = WeekScreen::tileFields({"energy", "Energy", "184", "Wh", test.comparison});
    EXPECT_EQ(fields.chipText, test.chipText);
    EXPECT_EQ(fields.chipKind, test.kind);
    // Week tiles never carry a gauge in these cases, and value and unit pass through unchanged.
    EXPECT_EQ(fields.gauge, std::nullopt);
    EXPECT_EQ(fields.value, QStringLiteral("184"));
    EXPECT_EQ(fields.unit, QStringLiteral("Wh"));
  }
}

TEST(WeekScreenTest, EnergyCardPassesTheDaysToTheBars) {
  Host host;
  WeekScreen screen(host.fields(Fixtures::week()));
  ASSERT_NE(screen.dayBars(), nullptr);
  const std::vector<DayPair>& days = screen.dayBars()->days();
  ASSERT_EQ(days.size(), 7u);
  // Friday is flagged as today; Saturday keeps one value and leaves the other empty, as the
  // fixture gives weekend days no this-week bar.
  EXPECT_EQ(days[4], (DayPair{"Fri", 0.6, 0.44, true, "Fri"}));
  EXPECT_EQ(days[5], (DayPair{"Sat", 0.2, std::nullopt, false, "Sat"}));
  showAtContentWidth(screen, 800);
  // Bars 120 high over the days' labels.
  EXPECT_GT(screen.dayBars()->height(), 120);
  EXPECT_LT(screen.dayBars()->height(), 150);
  for (const QString& text : {QStringLiteral("Energy by day"), QStringLiteral("Your apps' CPU energy per day")}) {
    EXPECT_TRUE(ScreenTest::showsText(screen, text)) << text.toStdString();
  }
  // Two legend dots, one for each series the bars draw.
  EXPECT_EQ(screen.findChildren<LegendDot*>().size(), 2u);
}

TEST(WeekScreenTest, TheCpuFormTitlesItsCardAndTilesByTheCpu) {
  Host host;
  WeekScreen screen(host.fields(Fixtures::weekCpu()));
  showAtContentWidth(screen, 800);
  for (const QString& text :
       {QStringLiteral("CPU by day"), QStringLiteral("Your apps' CPU time per day; one hour is one core busy for an hour"),
        QStringLiteral("Power is not measured on this computer, so CPU is shown.")}) {
    EXPECT_TRUE(ScreenTest::showsText(screen, text)) << text.toStdString();
  }
  // The CPU form replaces the energy title rather than adding to it.
  EXPECT_FALSE(ScreenTest::showsText(screen, QStringLiteral("Energy by day")));
  // A desktop without a battery: no On battery tile, and the two others
  // share the row.
  ASSERT_EQ(screen.tiles().size(), 2u);
  EXPECT_EQ(screen.tiles()[0]->fields().symbol, "cpu");
  EXPECT_EQ(screen.tiles()[0]->fields().label, QStringLiteral("CPU"));
  EXPECT_EQ(screen.tiles()[0]->fields().unit, QStringLiteral("CPU hours"));
  EXPECT_EQ(screen.tiles()[1]->fields().label, QStringLiteral("Findings"));
  EXPECT_FALSE(ScreenTest::showsText(screen, QStringLiteral("On battery")));
  EXPECT_FALSE(ScreenTest::showsText(screen, QStringLiteral("No battery")));
  const QRect first = screen.tiles()[0]->geometry();
  const QRect second = screen.tiles()[1]->geometry();
  // The same top, widths within a pixel of each other, and the second tile reaching the parent's
  // right edge show that the two tiles split the row between them.
  EXPECT_EQ(first.top(), second.top());
  EXPECT_NEAR(first.width(), second.width(), 1);
  EXPECT_NEAR(second.right(), screen.tiles()[1]->parentWidget()->width() - 1, 1);
}

TEST(WeekScreenTest, RegressionRowsOpenTheirFindingAndTheEmptyTextShowsWithoutRows) {
  Host host;
  WeekContent content = Fixtures::week();
  // This added regression has no finding to open.
  content.regressions.push_back({"n", "moon", "Awake all night", std::nullopt, std::nullopt});
  WeekScreen screen(host.fields(content));
  showAtContentWidth(screen, 800);
  EXPECT_EQ(screen.regressionsEmptyLabel(), nullptr);
  EXPECT_TRUE(ScreenTest::showsText(screen, QStringLiteral("Resolved findings that came back")));
  ASSERT_EQ(screen.regressionRows().size(), 2u);
  QAbstractButton* fixedByAgent = screen.regressionRows()[0];
  EXPECT_EQ(fixedByAgent->accessibleName(), QStringLiteral("Heavy disk writes"));
  // A click at the row's centre calls the open callback with the row's finding id.
  QTest::mouseClick(fixedByAgent, Qt::LeftButton, {}, fixedByAgent->rect().center());
  EXPECT_EQ(host.opened, std::vector<std::string>{"disk"});
  // A row without a finding calls nothing.
  QTest::mouseClick(screen.regressionRows()[1], Qt::LeftButton, {}, screen.regressionRows()[1]->rect().center());
  // Clicking the row without a finding leaves the record unchanged.
  EXPECT_EQ(host.opened, std::vector<std::string>{"disk"});

  content.regressions.clear();
  // Clearing the regressions replaces the rows with the empty-state label inside the same card.
  screen.update(host.fields(content));
  ScreenTest::flushDeletes();
  EXPECT_TRUE(screen.regressionRows().empty());
  ASSERT_NE(screen.regressionsEmptyLabel(), nullptr);
  EXPECT_EQ(screen.regressionsEmptyLabel()->text(),
            QStringLiteral("None of the resolved findings came back this week."));
}

}  // namespace week_screen_test
