/*
 * Tests the timeline's events card, moment card, date stepper and Now button, each built on its
 * own, shown at a fixed width and checked through the rows, buttons and labels it exposes. The
 * shared show helper sizes the widget, waits for it to be exposed and flushes events, so layout
 * has run before any geometry is read. Clicks and key presses go through QTest. The lambdas passed
 * in as actions record each call, so every test asserts both what was called and in which order.
 */
#include <QAccessible>
#include <QApplication>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "design/LineText.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/CapsuleButton.h"
#include "screens/DateStepper.h"
#include "screens/LatestButton.h"
#include "screens/TimelineEventsCard.h"
#include "screens/TimelineMomentCard.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/TimelineFixtures.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/screens/TimelineTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace timeline_cards_test {

using ScreenTest::showsText;
using TimelineTest::sampleMoment;

// Takes the taller of sizeHint and heightForWidth, so a widget whose heightForWidth gives -1 still
// gets its hint's height. processEvents after exposure lets pending layout requests run before the
// tests read sizes and positions.
void show(QWidget& widget, int width) {
  widget.resize(width, std::max(widget.sizeHint().height(), widget.heightForWidth(width)));
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QApplication::processEvents();
}

// Builds a warning-dot event on the fixture reference date with fixed texts; only the id and the
// optional finding id vary between callers.
TimelineEvent event(std::string id, std::optional<std::string> findingID = std::nullopt) {
  return {std::move(id), Fixtures::referenceDate(), "10:22", false, "Fast battery drain", "Until 13:30",
          "Finding · 16 W", TimelineEvent::Dot::warn, std::move(findingID)};
}

TEST(TimelineCardsTest, NoEventsShowTheTitleAndTheEmptyText) {
  TimelineEventsCard card({}, "Nothing on this day yet.", {});
  show(card, 296);
  EXPECT_TRUE(showsText(card, QStringLiteral("What happened")));
  EXPECT_TRUE(showsText(card, QStringLiteral("Nothing on this day yet.")));
  // The empty text is not an EventRow: rows() stays empty rather than holding a placeholder row.
  EXPECT_TRUE(card.rows().empty());
}

TEST(TimelineCardsTest, OneEventIsTheLastAndShowsNoEmptyText) {
  TimelineEventsCard card({event("only")}, "Nothing on this day yet.", {});
  show(card, 296);
  EXPECT_FALSE(showsText(card, QStringLiteral("Nothing on this day yet.")));
  ASSERT_EQ(card.rows().size(), 1u);
  // A lone row is both first and last, so isLast is set at index 0.
  EXPECT_TRUE(card.rows()[0]->fields().isLast);
}

TEST(TimelineCardsTest, EventRowsTakeTheEventsFieldsAndOnlyFindingsAreButtons) {
  std::vector<std::string> opened;
  TimelineActions actions;
  actions.openFinding = [&opened](const std::string& id) { opened.push_back(id); };
  const std::vector<TimelineEvent> events = Fixtures::timeline().events;
  TimelineEventsCard card(events, "", actions);
  show(card, 296);
  // The sample timeline has five events, and the row indices below follow the fixture's event
  // order.
  ASSERT_EQ(card.rows().size(), 5u);
  // The whole Fields value is compared, so every field the row takes from the event is pinned at
  // once.
  EXPECT_EQ(card.rows()[1]->fields(),
            (EventRow::Fields{std::nullopt, false, QStringLiteral("Fast battery drain"), QStringLiteral("Until 13:30"),
                              QStringLiteral("Finding · 16 W"), EventRow::Dot::warn, false}));
  EXPECT_EQ(card.rows()[0]->fields().dot, EventRow::Dot::data);
  EXPECT_EQ(card.rows()[2]->fields().dot, EventRow::Dot::neutral);
  EXPECT_TRUE(card.rows()[4]->fields().isNow);
  EXPECT_TRUE(card.rows()[4]->fields().isLast);
  EXPECT_FALSE(card.rows()[3]->fields().isLast);

  // "drain" and "bg" are findings.
  const std::vector<RowButton*>& buttons = card.buttons();
  ASSERT_EQ(buttons.size(), 5u);
  // buttons() runs parallel to rows(), with one slot per row and nullptr where the row is plain,
  // so indices line up across the two.
  for (const size_t plain : {0u, 2u, 4u}) {
    EXPECT_EQ(buttons[plain], nullptr) << plain;
  }
  ASSERT_NE(buttons[1], nullptr);
  EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Opens this finding in Findings"));
  // The highlight reaches 6 past the row on both sides.
  EXPECT_EQ(buttons[1]->width(), card.rows()[1]->width() + 12);
  // Row 3 is clicked before row 1, and the log reads bg then drain, so each call is made at click
  // time rather than in row order.
  QTest::mouseClick(buttons[3], Qt::LeftButton);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  // A click on a plain row does nothing.
  QTest::mouseClick(card.rows()[0], Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::string>{"bg", "drain"}));

  // The finding id goes out as stored, prefixes and all.
  opened.clear();
  // An id with a prefix shows the card passes it on untouched; the capsule rows in the chart
  // card's tests, by contrast, log openFinding(abc) for finding:abc.
  TimelineEventsCard prefixed({event("f", "finding:x")}, "", actions);
  show(prefixed, 296);
  QTest::mouseClick(prefixed.buttons()[0], Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::string>{"finding:x"}));
}

TEST(TimelineCardsTest, TheMomentCardShowsRowsFootnoteAndClear) {
  int clears = 0;
  TimelineMomentCard card(sampleMoment(), [&clears] { ++clears; });
  show(card, 296);
  // The heading's accessible name joins the moment's time and watts into one sentence.
  EXPECT_EQ(card.heading()->accessibleName(), QStringLiteral("At 10:31, 19.2 watts"));
  ASSERT_EQ(card.rows().size(), 2u);
  EXPECT_EQ(card.rows()[0]->fields().name, QStringLiteral("Xcode"));
  EXPECT_EQ(card.rows()[0]->fields().value, QStringLiteral("6.2"));
  EXPECT_TRUE(card.rows()[0]->fields().isLeader);
  EXPECT_DOUBLE_EQ(card.rows()[1]->fields().fraction, 0.5);
  // No icon for the bundle on this machine: the row's symbol.
  EXPECT_EQ(card.rows()[1]->fields().icon, GroupIcon::symbol("apple.terminal"));
  EXPECT_EQ(card.rows()[0]->accessibleName(), QStringLiteral("Xcode"));
  ASSERT_NE(card.footnoteText(), nullptr);
  EXPECT_EQ(card.footnoteText()->text(), QStringLiteral("Estimated from each app's CPU energy."));

  // Clear can fire by click or through escapeKey's shortcut; both go to the same callback, counted
  // in clears.
  CapsuleButton* clear = card.clearButton();
  EXPECT_EQ(clear->title(), QStringLiteral("Clear"));
  EXPECT_EQ(clear->toolTip(), QStringLiteral("Clears the selected moment (Esc)"));
  EXPECT_EQ(clear->accessibleName(), QStringLiteral("Clear the selected moment"));
  EXPECT_EQ(card.escapeKey()->key(), QKeySequence(Qt::Key_Escape));
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(clears, 1);
  // A QShortcut with the default window context fires only in the active window, so the card is
  // made active and awaited first; otherwise Esc would not reach the shortcut and clears would
  // stay at 1.
  QApplication::setActiveWindow(&card);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
  QTest::keyClick(&card, Qt::Key_Escape);
  EXPECT_EQ(clears, 2);
}

TEST(TimelineCardsTest, AMomentsPlaceholderHidesRowsAndFootnote) {
  TimelineMomentContent content = sampleMoment();
  // A placeholder turns the body into text alone: no rows are built, and footnoteText() returns
  // nullptr rather than a hidden label.
  content.placeholder = "Nothing was recorded at 10:31.";
  TimelineMomentCard card(content, {});
  show(card, 296);
  ASSERT_NE(card.placeholderText(), nullptr);
  EXPECT_EQ(card.placeholderText()->text(), QStringLiteral("Nothing was recorded at 10:31."));
  EXPECT_TRUE(card.rows().empty());
  EXPECT_EQ(card.footnoteText(), nullptr);
  EXPECT_FALSE(showsText(card, QStringLiteral("Estimated from each app's CPU energy.")));
}

TEST(TimelineCardsTest, TheStepperNamesTheWindowAndStepsOnlyWhereItCan) {
  std::vector<int> steps;
  TimelineWindowControls controls = Fixtures::timeline().controls;
  controls.canGoBack = false;
  controls.canGoForward = false;
  // With both directions off, the chevrons draw at 0.35 opacity and ignore clicks, so steps stays
  // empty after both are clicked.
  DateStepper off(controls, [&steps](int by) { steps.push_back(by); });
  show(off, off.sizeHint().width());
  for (StepperChevron* chevron : {off.backButton(), off.forwardButton()}) {
    EXPECT_EQ(chevron->opacity(), 0.35);
    EXPECT_EQ(chevron->size(), QSize(26, 26));
    QTest::mouseClick(chevron, Qt::LeftButton);
  }
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(off.titleText()->accessibleName(), QStringLiteral("Showing Fri, Nov 13"));
  EXPECT_GE(off.titleText()->width(), 84);
  // The chevrons take their tool tip and accessible name from the controls' labels, so the wording
  // comes from the content.
  EXPECT_EQ(off.backButton()->toolTip(), QString::fromStdString(controls.backLabel));
  EXPECT_EQ(off.backButton()->accessibleName(), QString::fromStdString(controls.backLabel));
  EXPECT_EQ(off.forwardButton()->accessibleName(), QString::fromStdString(controls.forwardLabel));

  controls.canGoBack = true;
  controls.canGoForward = true;
  controls.title = "Yesterday, 09:30–10:30 and a good deal more";
  // Back reports -1 and forward +1; the callback gets the step direction, not a date.
  DateStepper on(controls, [&steps](int by) { steps.push_back(by); });
  show(on, on.sizeHint().width());
  EXPECT_EQ(on.backButton()->opacity(), 1);
  QTest::mouseClick(on.backButton(), Qt::LeftButton);
  QTest::mouseClick(on.forwardButton(), Qt::LeftButton);
  EXPECT_EQ(steps, (std::vector<int>{-1, 1}));
  // A long title stays on one line, whole.
  EXPECT_EQ(on.titleText()->currentFit().text, QString::fromStdString(controls.title));
  // A height equal to the hint's shows the long title was not wrapped onto a second line.
  EXPECT_EQ(on.titleText()->height(), on.titleText()->sizeHint().height());
}

TEST(TimelineCardsTest, TheLatestButtonSaysNowAndCallsItsAction) {
  int calls = 0;
  // The constructor's string becomes the tool tip and accessible name, while the visible title
  // reads Now.
  LatestButton button(QStringLiteral("Show the last 6 hours"), [&calls] { ++calls; });
  show(button, button.sizeHint().width());
  EXPECT_EQ(button.title(), QStringLiteral("Now"));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Show the last 6 hours"));
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Show the last 6 hours"));
  EXPECT_TRUE(button.look().leadingDot);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
}

}  // namespace timeline_cards_test
