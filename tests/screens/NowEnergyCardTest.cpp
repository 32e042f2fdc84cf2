/*
 * Exercises NowEnergyCard, a list of energy rows that can open to show per-process lines. The
 * fixture builds the card from UsingEnergyContent, shows it at 640 by 800 and waits until it is
 * exposed and active before any key is sent. The click helper presses a row's main row, then runs
 * pending events and deferred deletes, so rows() is read after the card has reacted. The tests
 * cover the one-time automatic opening of the top row, the arrow, Return and Space keys, selection
 * by click, a reorder between press and release, value text, and the placeholder, footnote and
 * back-to-live button.
 */
#include "screens/NowEnergyCard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "design/Buttons.h"
#include "design/WindowRows.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace now_energy_card_test {

using Emphasis = GroupRowContent::Emphasis;

// Builds a one-watt row named by id. With processes it gets two sub-rows; in these tests only rows
// with sub-rows ever open.
GroupRowContent row(const std::string& id, bool withProcesses) {
  GroupRowContent content = Fixtures::energyRow(id, std::nullopt, "app", 1.0, std::nullopt, std::nullopt,
                                                Emphasis::normal, 0);
  if (withProcesses) {
    content.subRows = {{"p1", id + " helper", "0.6 W", "12%"}, {"p2", id, "0.4 W", std::nullopt}};
  }
  return content;
}

// Starts from the sample window's energy section so the placeholder and footnote keep their sample
// values, and replaces only the rows.
UsingEnergyContent listOf(std::vector<GroupRowContent> rows) {
  UsingEnergyContent content = Fixtures::nowWindow().energy;
  content.rows = std::move(rows);
  return content;
}

using ScreenTest::sendKey;

class NowEnergyCardTest : public testing::Test {
 protected:
  // Assigning to card destroys any earlier card, so a test may call show again to start over with
  // fresh content and no selection.
  NowEnergyCard& show(UsingEnergyContent content, std::function<void()> backToLive = {}) {
    card = std::make_unique<NowEnergyCard>(std::move(content), std::move(backToLive));
    card->resize(640, 800);
    card->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    card->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
    return *card;
  }

  // Events are processed first and deferred deletes flushed after, so widgets the card dropped in
  // response are gone before the next check.
  void click(size_t index) {
    QTest::mouseClick(&card->rows().at(index)->mainRow(), Qt::LeftButton);
    QApplication::processEvents();
    ScreenTest::flushDeletes();
  }

  std::set<std::string> expanded() const { return card->expanded(); }

  std::unique_ptr<NowEnergyCard> card;
};

TEST_F(NowEnergyCardTest, TheTopRowOpensOnceByItself) {
  show(listOf({row("a", true), row("b", true)}));
  // Only the first row opens on its own, though the second also has processes; didExpandTop
  // records that this has happened.
  EXPECT_EQ(expanded(), (std::set<std::string>{"a"}));
  EXPECT_TRUE(card->didExpandTop());
  EXPECT_EQ(card->rows().at(0)->processLines().size(), 2u);

  // Closed by the user, it stays closed through new content, also with a new first row.
  click(0);
  EXPECT_TRUE(expanded().empty());
  // The new first row "c" has processes but stays closed, because the top row opens by itself only
  // once.
  card->setContent(listOf({row("c", true), row("a", true)}), {});
  EXPECT_TRUE(expanded().empty());
  EXPECT_TRUE(card->rows().at(0)->processLines().empty());
}

TEST_F(NowEnergyCardTest, AFirstRowWithoutProcessesWaitsForOneThatHasSome) {
  // A top row without sub-rows does not use up the automatic opening. didExpandTop stays false
  // until content arrives whose top row has processes, and that row then opens.
  show(listOf({row("a", false), row("b", true)}));
  EXPECT_TRUE(expanded().empty());
  EXPECT_FALSE(card->didExpandTop());
  card->setContent(listOf({row("b", true), row("a", false)}), {});
  EXPECT_EQ(expanded(), (std::set<std::string>{"b"}));
  EXPECT_TRUE(card->didExpandTop());
}

TEST_F(NowEnergyCardTest, ArrowKeysMoveTheSelectionOpeningTheRowReachedAndClosingTheOneLeft) {
  show(listOf({row("a", true), row("b", false), row("c", true)}));
  // Down from none: the first; Up from none: the last.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(card->selection(), std::optional<std::string>("a"));
  EXPECT_EQ(expanded(), (std::set<std::string>{"a"}));

  // To a row without processes: only the one left closes.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(card->selection(), std::optional<std::string>("b"));
  EXPECT_TRUE(expanded().empty());

  // Going from b to c opens c, and b had nothing open, so the set holds c alone.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(expanded(), (std::set<std::string>{"c"}));
  // Down on the last row changes nothing and is handled.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(card->selection(), std::optional<std::string>("c"));
  EXPECT_EQ(expanded(), (std::set<std::string>{"c"}));

  // On a fresh card, Up with nothing selected picks the last row and opens it.
  show(listOf({row("a", false), row("b", true)}));
  EXPECT_TRUE(sendKey(*card, Qt::Key_Up));
  EXPECT_EQ(card->selection(), std::optional<std::string>("b"));
  EXPECT_EQ(expanded(), (std::set<std::string>{"b"}));

  // With no rows the arrows are not handled, sendKey reports false, and the selection stays empty.
  show(listOf({}));
  EXPECT_FALSE(sendKey(*card, Qt::Key_Down));
  EXPECT_FALSE(sendKey(*card, Qt::Key_Up));
  EXPECT_FALSE(card->selection());
}

TEST_F(NowEnergyCardTest, ReturnAndSpaceOpenOrCloseTheSelectedRowOnly) {
  show(listOf({row("a", false), row("b", true)}));
  // With nothing selected, Return and Space are not handled.
  EXPECT_FALSE(sendKey(*card, Qt::Key_Return));
  EXPECT_FALSE(sendKey(*card, Qt::Key_Space));

  // Up from no selection lands on b, the last row, and opens it. Return then closes it and Space
  // reopens it.
  sendKey(*card, Qt::Key_Up);
  EXPECT_EQ(expanded(), (std::set<std::string>{"b"}));
  EXPECT_TRUE(sendKey(*card, Qt::Key_Return));
  EXPECT_TRUE(expanded().empty());
  EXPECT_TRUE(sendKey(*card, Qt::Key_Space));
  EXPECT_EQ(expanded(), (std::set<std::string>{"b"}));

  // A row without processes keeps its selection and nothing opens.
  sendKey(*card, Qt::Key_Up);
  // Space still counts as handled on a row that cannot open.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Space));
  EXPECT_EQ(card->selection(), std::optional<std::string>("a"));
  EXPECT_TRUE(expanded().empty());

  // A selection whose row left the list selects nothing.
  card->setContent(listOf({row("b", true)}), {});
  EXPECT_FALSE(sendKey(*card, Qt::Key_Return));
}

TEST_F(NowEnergyCardTest, AClickSelectsGivesFocusAndTheArrowsWorkAtOnce) {
  show(listOf({row("a", false), row("b", true), row("c", false)}));
  // Focus is cleared first, so the check below shows that the click itself gives the card focus.
  card->clearFocus();
  click(1);
  EXPECT_TRUE(card->isFocused());
  EXPECT_EQ(card->selection(), std::optional<std::string>("b"));
  EXPECT_EQ(expanded(), (std::set<std::string>{"b"}));
  QApplication::processEvents();
  EXPECT_TRUE(card->rows().at(1)->fields().isSelected);

  // A real key click sent to the card, rather than sendKey, shows the click left keyboard focus
  // there. Moving on to c, which has no processes, closes b.
  QTest::keyClick(card.get(), Qt::Key_Down);
  EXPECT_EQ(card->selection(), std::optional<std::string>("c"));
  EXPECT_TRUE(expanded().empty());
}

// The live list reorders with every reading: a click whose press and release
// straddle a new order opens the row pressed, not the one that moved under
// the pointer; the new order shows once the button is up.
TEST_F(NowEnergyCardTest, AClickOpensTheRowPressedThoughTheListReordersBeforeTheRelease) {
  // Each case presses on row b, swaps b and c with new content while the button is down, then
  // releases either on the same spot or outside the card.
  struct Case {
    const char* name;
    // Where the button goes up: on the row that moved there, or off the card.
    bool releasedOnTheRows;
    std::set<std::string> expanded;
  };
  const Case cases[] = {
      {"released where it was pressed", true, {"b"}},
      {"dragged off the card", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(listOf({row("a", false), row("b", true), row("c", true)}));
    QWindow* window = card->windowHandle();
    ASSERT_NE(window, nullptr);
    // The centre of b's main row, in card coordinates, so the press and release go through the
    // window the way a real pointer would.
    const QPoint point = card->rows().at(1)->mainRow().mapTo(card.get(), card->rows().at(1)->mainRow().rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    // A reading puts "c" where "b" was.
    card->setContent(listOf({row("a", false), row("c", true), row("b", true)}), {});
    QApplication::processEvents();
    ScreenTest::flushDeletes();
    // (-40, -40) lies outside the card, so that release is not on any row.
    QTest::mouseRelease(window, Qt::LeftButton, {}, c.releasedOnTheRows ? point : QPoint(-40, -40));
    QApplication::processEvents();
    ScreenTest::flushDeletes();
    // Only a release where the press began opens b, even though c is under the pointer by then. A
    // release off the card opens nothing.
    EXPECT_EQ(expanded(), c.expanded);
    // The rows now show the new order.
    ASSERT_EQ(card->rows().size(), 3u);
    EXPECT_EQ(card->rows().at(1)->fields().name, QStringLiteral("c"));
    // b now sits third, and it is open exactly when the case expects an opened row.
    EXPECT_EQ(card->rows().at(2)->fields().isExpanded, !c.expanded.empty());
  }
}

TEST_F(NowEnergyCardTest, RowsShowTheirValueSuffixAndNoSecondFigure) {
  // A zero-watt row keeps its "0.0" text and gets the W suffix. A row with no watts shows its dash
  // without a suffix.
  GroupRowContent zero = row("zero", true);
  zero.watts = 0;
  zero.valueText = "0.0";
  GroupRowContent none = row("none", false);
  none.watts = std::nullopt;
  none.valueText = "—";
  show(listOf({zero, none}));
  EXPECT_EQ(card->rows().at(0)->fields().value, QStringLiteral("0.0 W"));
  EXPECT_EQ(card->rows().at(1)->fields().value, QStringLiteral("—"));
  // Sub-rows carry no secondary value, even though the fixture gives the first process a
  // percentage.
  for (const SubRowValue& line : card->rows().at(0)->fields().subRows) {
    EXPECT_FALSE(line.secondaryValue) << line.name.toStdString();
  }
}

TEST_F(NowEnergyCardTest, HeaderPlaceholderFootnoteAndBackToLive) {
  UsingEnergyContent content = listOf({row("a", false)});
  // An empty footnote and no back-to-live callback give no footnote label and no button. The
  // placeholder sits above the first row.
  content.placeholder = "Nothing was recorded at 09:20.";
  content.footnote = "";
  show(content);
  EXPECT_EQ(card->backToLiveButton(), nullptr);
  EXPECT_EQ(card->footnoteLabel(), nullptr);
  ASSERT_NE(card->placeholderLabel(), nullptr);
  EXPECT_LT(card->placeholderLabel()->mapTo(card.get(), QPoint()).y(), card->rows().at(0)->mapTo(card.get(), QPoint()).y());

  // Passing a callback through setContent adds the back-to-live button, and one click runs the
  // callback once.
  int backs = 0;
  content.footnote = "Estimated.";
  card->setContent(content, [&] { ++backs; });
  ASSERT_NE(card->backToLiveButton(), nullptr);
  EXPECT_EQ(card->backToLiveButton()->title(), QStringLiteral("Back to live"));
  EXPECT_EQ(card->backToLiveButton()->role(), PillRole::secondary);
  ASSERT_NE(card->footnoteLabel(), nullptr);
  EXPECT_EQ(card->footnoteLabel()->text(), QStringLiteral("Estimated."));
  QApplication::processEvents();
  QTest::mouseClick(card->backToLiveButton(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);
}

}  // namespace now_energy_card_test
