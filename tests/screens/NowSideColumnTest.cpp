/*
 * Tests the widgets that fill the Now screen's side column. NowTiles cuts tiles into rows of a set
 * width, left-aligned with a fixed gap and equal heights within a row. HappeningCard shows an
 * empty line or items split by dividers; a row opens its finding and the analyze button only
 * analyzes, with an injected ResetTimer holding a "Prompt copied" title until the newest reset
 * fires. NowSideColumn stacks the awake notice, tiles and happening card, and a wrapped awake
 * title pushes the tiles down. tiles() builds plain numbered content and rowSizes reads how the
 * grid split it.
 */
#include "screens/NowSideColumn.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "design/Backdrop.h"
#include "design/Buttons.h"
#include "design/Rows.h"
#include "design/WindowRows.h"
#include "design/WrappedText.h"
#include "screens/HappeningCard.h"
#include "screens/NowTiles.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace now_side_column_test {

// Ids run t0, t1, … and each tile shows its index as text; the other fields are left empty or
// false.
std::vector<MiniTileContent> tiles(int count) {
  std::vector<MiniTileContent> made;
  for (int index = 0; index < count; ++index) {
    made.push_back({"t" + std::to_string(index), "Tile", std::to_string(index), std::nullopt, std::nullopt, false});
  }
  return made;
}

std::vector<size_t> rowSizes(const NowTiles& grid) {
  std::vector<size_t> sizes;
  for (const auto& row : grid.rows()) {
    sizes.push_back(row.size());
  }
  return sizes;
}

TEST(NowTilesTest, CutIntoRowsOfPerRowWithTheRestInTheFirstColumns) {
  // With five tiles, rows of two give 2, 2, 1 and rows of four give 4, 1.
  EXPECT_EQ(rowSizes(NowTiles(tiles(5), 2)), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(rowSizes(NowTiles(tiles(5), 4)), (std::vector<size_t>{4, 1}));
  EXPECT_EQ(rowSizes(NowTiles(tiles(4), 4)), (std::vector<size_t>{4}));
  EXPECT_TRUE(NowTiles(tiles(0), 2).rows().empty());
  // A row count below one counts as one.
  EXPECT_EQ(NowTiles(tiles(2), 0).perRow(), 1);

  NowTiles grid(tiles(5), 4);
  grid.resize(600, 300);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The leftover tile in row 1 shares the first column's x, so a short last row is left-aligned.
  EXPECT_EQ(grid.rows()[1][0]->x(), grid.rows()[0][0]->x());
  // Columns are 10 pixels apart.
  EXPECT_EQ(grid.rows()[0][1]->x() - grid.rows()[0][0]->x() - grid.rows()[0][0]->width(), 10);
}

TEST(NowTilesTest, TheTilesOfARowAreEquallyTall) {
  std::vector<MiniTileContent> content = tiles(3);
  // Tile 1 gets a detail and a unit, which makes it taller than tile 0 alone would be.
  content[1].detail = "swap 1.4 GB";
  content[1].unit = "GB";
  NowTiles grid(content, 2);
  grid.resize(400, 400);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // Tile 0 is stretched to tile 1's height within row 0.
  EXPECT_EQ(grid.rows()[0][0]->height(), grid.rows()[0][1]->height());
  // Greater than hint minus one is at least the hint: row 0's height is no less than a plain
  // tile's preferred height.
  EXPECT_GT(grid.rows()[0][0]->height(), grid.rows()[1][0]->sizeHint().height() - 1);
}

// Empty items and default actions give only the title and the empty line, with no dividers and no
// buttons.
TEST(HappeningCardTest, EmptyCardSaysNothingNeedsAttention) {
  HappeningCard card({}, {});
  EXPECT_TRUE(ScreenTest::showsText(card, "Happening now"));
  ASSERT_NE(card.emptyLine(), nullptr);
  EXPECT_EQ(card.emptyLine()->text(), QStringLiteral("Nothing needs attention right now."));
  EXPECT_TRUE(card.dividers().empty());
  EXPECT_TRUE(ScreenTest::visible<QAbstractButton>(card).empty());
}

TEST(HappeningCardTest, DividersGoBetweenItems) {
  const std::vector<HappeningItem> three{{"a", "A", "a"}, {"b", "B", "b"}, {"c", "C", "c"}};
  // One item needs no divider.
  EXPECT_EQ(HappeningCard({three[0]}, {}).dividers().size(), 0u);
  HappeningCard card(three, {});
  card.resize(300, 600);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  ASSERT_EQ(card.dividers().size(), 2u);
  EXPECT_EQ(card.emptyLine(), nullptr);
  for (size_t index = 0; index < 2; ++index) {
    // Each divider's y must lie between the row above it and the row below it, and it is one pixel
    // tall.
    const int divider = card.dividers()[index]->mapTo(&card, QPoint()).y();
    EXPECT_LT(card.rowButtons()[index]->mapTo(&card, QPoint()).y(), divider);
    EXPECT_GT(card.rowButtons()[index + 1]->mapTo(&card, QPoint()).y(), divider);
    EXPECT_EQ(card.dividers()[index]->height(), 1);
  }
}

TEST(HappeningCardTest, TheRowOpensTheFindingAndTheButtonOnlyAnalyzes) {
  std::vector<std::string> calls;
  // NowActions takes analyze first and openFinding second; analyze returns nullopt here, so no
  // text is given for the button.
  NowActions actions{[&](const std::string& id) -> std::optional<std::string> {
                       calls.push_back("analyze " + id);
                       return std::nullopt;
                     },
                     [&](const std::string& id) { calls.push_back("open " + id); }};
  HappeningCard card(Fixtures::nowWindow().happening, actions);
  card.resize(300, 400);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  ASSERT_EQ(card.rowButtons().size(), 2u);
  EXPECT_EQ(card.rowButtons()[0]->toolTip(), QStringLiteral("Opens this finding in Findings"));
  EXPECT_EQ(card.analyzeButtons()[0]->toolTip(), QStringLiteral("Copies a prompt for your agent about this finding"));
  EXPECT_EQ(card.analyzeButtons()[0]->title(), QStringLiteral("Analyze with agent"));
  EXPECT_EQ(card.analyzeButtons()[0]->pillHeight(), 28);

  // The fixture's two happening items, with the second being f2, so row 1 opens f2 and analyze
  // button 1 analyzes f2.
  QTest::mouseClick(card.rowButtons()[1], Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"open f2"}));
  calls.clear();
  QTest::mouseClick(card.analyzeButtons()[1], Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"analyze f2"}));
  // An agent took the prompt: nothing to say on the button.
  EXPECT_EQ(card.analyzeButtons()[1]->title(), QStringLiteral("Analyze with agent"));
}

// A prompt that went to the clipboard shows on its button, in the host's
// words, as the popover's does, until the reset of the newest copy ends; the
// other buttons keep their title.
TEST(HappeningCardTest, ACopiedPromptReadsPromptCopiedForAMoment) {
  std::vector<std::function<void()>> resets;
  std::vector<int> waits;
  // The fake timer stores the delay and the callback instead of scheduling anything, so the test
  // fires each reset by hand.
  ResetTimer timer = [&](QObject*, int milliseconds, std::function<void()> done) {
    waits.push_back(milliseconds);
    resets.push_back(std::move(done));
  };
  // Analyze returns the host's words, which become the button's title.
  NowActions actions{[](const std::string&) -> std::optional<std::string> { return "Prompt copied"; }, {}};
  HappeningCard card(Fixtures::nowWindow().happening, actions, nullptr, timer);
  ASSERT_EQ(card.analyzeButtons().size(), 2u);

  card.analyzeButtons()[0]->click();
  EXPECT_EQ(card.analyzeButtons()[0]->title(), QStringLiteral("Prompt copied"));
  EXPECT_EQ(card.analyzeButtons()[1]->title(), QStringLiteral("Analyze with agent"));
  // A second click on the same button starts a second reset, both of 1500 ms.
  card.analyzeButtons()[0]->click();
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(waits, (std::vector<int>{1500, 1500}));
  // Firing the older reset leaves the title, since a newer copy's reset is still pending; only the
  // newest reset restores the default.
  resets[0]();
  EXPECT_EQ(card.analyzeButtons()[0]->title(), QStringLiteral("Prompt copied"));
  resets[1]();
  EXPECT_EQ(card.analyzeButtons()[0]->title(), QStringLiteral("Analyze with agent"));
}

TEST(NowSideColumnTest, AwakeNoticeFirstWhenThereIsOne) {
  NowWindowContent content = Fixtures::nowWindow();
  NowSideColumn column(content, {}, 2);
  column.resize(300, 800);
  column.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
  ASSERT_NE(column.awakeNotice(), nullptr);
  EXPECT_EQ(column.awakeNotice()->y(), 0);
  // The tiles start 10 pixels below the awake notice's bottom edge, which sits at y 0.
  EXPECT_EQ(column.tiles()->y() - column.awakeNotice()->height(), 10);
  EXPECT_EQ(column.tiles()->perRow(), 2);
  EXPECT_GT(column.happeningCard()->y(), column.tiles()->y());

  content.awake = std::nullopt;
  // Same content without an awake notice: the tiles move up to y 0.
  NowSideColumn without(content, {}, 2);
  without.resize(300, 800);
  without.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&without));
  EXPECT_EQ(without.awakeNotice(), nullptr);
  EXPECT_EQ(without.tiles()->y(), 0);
}

TEST(NowSideColumnTest, ALongAwakeTitleTakesTheLinesItNeedsAndPushesTheTilesDown) {
  NowWindowContent content = Fixtures::nowWindow();
  content.awake->title = "Short title";
  NowSideColumn oneLine(content, {}, 2);
  content.awake->title = "Some Long Helper App is keeping your computer awake";
  NowSideColumn column(content, {}, 2);
  // Both columns are pinned to columnWidth, so they wrap their titles at the same width and differ
  // only in title length.
  for (NowSideColumn* shown : {&oneLine, &column}) {
    shown->setFixedWidth(NowSideColumn::columnWidth);
    shown->resize(NowSideColumn::columnWidth, 800);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  }
  const WrappedText* title = column.awakeNotice()->findChild<WrappedText*>();
  ASSERT_NE(title, nullptr);
  // The long title wraps onto more than one line at its own width.
  EXPECT_GT(title->lineCount(title->width()), 1);
  // The title gets at least the height its wrapped lines need, so no line is cut off.
  EXPECT_GE(title->height(), title->heightForWidth(title->width()));
  EXPECT_GT(column.awakeNotice()->height(), oneLine.awakeNotice()->height());
  // The taller notice still leaves the same 10-pixel gap above the tiles.
  EXPECT_EQ(column.tiles()->y() - column.awakeNotice()->height(), 10);
}

}  // namespace now_side_column_test
