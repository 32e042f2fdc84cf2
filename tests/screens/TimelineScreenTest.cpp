/*
 * Drives the real TimelineScreen widget with fixture content and checks its layout, its update
 * paths and its writes to the host's selection. A Host hands the screen a getter and setter for
 * the selected moment and records every write. SteppingHost also answers the stepper's step and
 * latest actions by updating the screen at once with reading content. Most tests show the screen
 * at an exact content width and compare widget rectangles mapped into the screen's coordinates.
 * Some click at fixed spots or send keys and then check what was written.
 */
#include "screens/TimelineScreen.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "design/Card.h"
#include "design/PowerChart.h"
#include "design/TimelineParts.h"
#include "design/TextLabel.h"
#include "screens/CapsuleButton.h"
#include "screens/DateStepper.h"
#include "screens/NoticeCard.h"
#include "screens/TimelineChartCard.h"
#include "screens/TimelineEventsCard.h"
#include "screens/TimelineMomentCard.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/TimelineFixtures.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/screens/TimelineTestSupport.h"
#include "tests/support/qt/WidgetRender.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/features/timeline/TimelineWindowControls.h"
#include "ui/foundations/text/LocalCalendar.h"

namespace timeline_screen_test {

using ScreenTest::showsText;
using TimelineTest::sampleMoment;

// The host's side: it owns the selection and counts what the screen writes.
struct Host {
  // The moment the screen reads back through the binding's getter.
  std::optional<Date> selection;
  // Every value the screen passes to the setter, in order, including nullopt clears; tests compare
  // against it to count writes.
  std::vector<std::optional<Date>> writes;

  // The getter and setter capture this, so the host must outlive the screen; every test declares
  // the host before the screen, which is then destroyed first.
  TimelineScreen::Fields fields(std::optional<TimelineScreenContent> content,
                                std::optional<StateMessage> message = std::nullopt) {
    return {std::move(content),
            std::move(message),
            {},
            {[this] { return selection; },
             [this](std::optional<Date> date) {
               selection = date;
               writes.push_back(date);
             }},
            std::nullopt};
  }
};

// A message shown in place of the day in the error tests; its last field is left empty.
const StateMessage locked{"Cannot read the day", "The database is locked.", "exclamationmark.triangle",
                          std::nullopt};

void showAtContentWidth(TimelineScreen& screen, int width, int height = 3000) {
  // Adding the scroll area's left and right content margins makes the content itself exactly
  // `width` wide, so measuredWidth() reports `width`.
  screen.resize(width + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), height);
  screen.show();
  // Waiting for the window to be exposed and then processing events lets the layouts settle before
  // any geometry is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  QApplication::processEvents();
}

QRect geometryIn(const QWidget& widget, const QWidget& root) {
  // Mapping the origin into the root gives rectangles from different parents one coordinate frame,
  // so their tops and edges can be compared.
  return QRect(widget.mapTo(&root, QPoint()), widget.size());
}

TEST(TimelineScreenTest, WidthsChooseTheTileColumnsAndTheArrangement) {
  struct Case {
    int width;
    int columns;
    bool wide;
  };
  // Each case sits on one side of a threshold: below 720 the tiles take two columns, from 720
  // four, and from 780 the side column goes beside the chart.
  for (const Case& check : {Case{719, 2, false}, Case{720, 4, false}, Case{779, 4, false}, Case{780, 4, true}}) {
    Host host;
    TimelineScreenContent content = Fixtures::timeline();
    content.moment = sampleMoment();
    TimelineScreen screen(host.fields(content));
    // Before the screen is shown it measures 952 and counts as wide, so the thresholds only act
    // once it has a real width.
    EXPECT_EQ(screen.measuredWidth(), 952);
    EXPECT_TRUE(screen.isWide());
    showAtContentWidth(screen, check.width);
    SCOPED_TRACE(check.width);
    EXPECT_EQ(screen.measuredWidth(), check.width);
    EXPECT_EQ(screen.columns(), check.columns);
    EXPECT_EQ(screen.isWide(), check.wide);

    const QRect chart = geometryIn(*screen.chartCard(), screen);
    const QRect moment = geometryIn(*screen.momentCard(), screen);
    const QRect events = geometryIn(*screen.eventsCard(), screen);
    const QRect firstTile = geometryIn(*screen.tiles().front(), screen);
    const QRect lastTile = geometryIn(*screen.tiles().back(), screen);
    // Four tiles on one row or on two.
    EXPECT_EQ(lastTile.top() == firstTile.top(), check.columns == 4);
    // Tiles share the width less 14 between columns, e.g. 719 in two columns: (719 − 14) / 2 =
    // 352.5; the tolerance of 1 allows for rounding to pixels.
    EXPECT_NEAR(screen.tiles().front()->width(), (check.width - 14 * (check.columns - 1)) / double(check.columns), 1);
    if (check.wide) {
      // The side column is 296 wide and 16 from the chart, so at 780 the chart keeps 780 − 296 −
      // 16 = 468.
      EXPECT_EQ(screen.sideColumn()->width(), 296);
      EXPECT_EQ(chart.width(), check.width - 296 - 16);
      // right() is inclusive in QRect, hence the + 1 before the 16 px gap.
      EXPECT_EQ(moment.left(), chart.right() + 1 + 16);
      EXPECT_EQ(moment.top(), chart.top());
      // In the side column the events card follows the moment card 16 below it.
      EXPECT_EQ(events.top(), moment.bottom() + 1 + 16);
    } else {
      // Chart, moment and events follow one another at the full width.
      EXPECT_EQ(chart.width(), check.width);
      EXPECT_EQ(moment.width(), check.width);
      EXPECT_EQ(events.width(), check.width);
      EXPECT_EQ(moment.top(), chart.bottom() + 1 + 16);
      EXPECT_EQ(events.top(), moment.bottom() + 1 + 16);
    }
    // In both arrangements the chart starts 16 below the last row of tiles.
    EXPECT_EQ(chart.top(), lastTile.bottom() + 1 + 16);
  }
}

TEST(TimelineScreenTest, TheMomentCardsSubtitleWrapsWholeBesideTheChartAtEveryWindowWidth) {
  // The content widths of the window at 1366 and 1920 wide, and one just
  // wide enough for the side column.
  for (const int width : {780, 1366 - 220, 1920 - 220}) {
    SCOPED_TRACE(width);
    Host host;
    TimelineScreenContent content = Fixtures::timeline();
    content.moment = sampleMoment();
    // The no-break spaces (U+00A0) bind each figure to its label, and the middle dot separates the
    // two parts.
    content.moment->subtitle = "Whole computer\u00A012.4\u00A0W \u00B7 battery\u00A063%";
    TimelineScreen screen(host.fields(content));
    showAtContentWidth(screen, width);
    ASSERT_TRUE(screen.isWide());
    ASSERT_NE(screen.momentCard(), nullptr);
    const TextLabel* subtitle = screen.momentCard()->subtitleText();
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), QString::fromUtf8(content.moment->subtitle->c_str()));
    // The line is wider than the card's heading has room for, so it takes a
    // second line, and the label is tall enough to show both.
    const QFontMetricsF metrics(subtitle->textStyle().font());
    // The text is wider than the label on one line, so it must wrap.
    EXPECT_GT(metrics.horizontalAdvance(subtitle->text()), subtitle->width());
    // The label is at least as tall as its own height for the width and about two lines tall; the
    // − 1 absorbs rounding.
    EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    EXPECT_GE(subtitle->height(), 2 * metrics.height() - 1);
    // Each figure stays on the line of its label.
    QTextLayout layout(subtitle->text(), subtitle->textStyle().font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QString> lines;
    // Each line is recorded as its substring of the text so that its ends can be checked.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(subtitle->width());
      lines.push_back(subtitle->text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    ASSERT_GE(lines.size(), 2u);
    for (const QString& line : lines) {
      const QString text = line.trimmed();
      // A line ending in a label word or starting with a figure would mean the text broke at one
      // of the no-break spaces.
      for (const char* label : {"computer", "12.4", "battery"}) {
        EXPECT_FALSE(text.endsWith(QString::fromUtf8(label))) << line.toStdString();
      }
      for (const char* figure : {"12.4", "W \u00B7", "63%"}) {
        EXPECT_FALSE(text.startsWith(QString::fromUtf8(figure))) << line.toStdString();
      }
    }
  }
}

TEST(TimelineScreenTest, TilesAreCutIntoRowsOfTheColumnCount) {
  // rowStarts gives the index of each row's first tile: 5 in 4 columns gives 0 and 4, 5 in 2 gives
  // 0, 2 and 4, and no tiles give no rows.
  EXPECT_EQ(TimelineScreen::rowStarts(5, 4), (std::vector<size_t>{0, 4}));
  EXPECT_EQ(TimelineScreen::rowStarts(5, 2), (std::vector<size_t>{0, 2, 4}));
  EXPECT_EQ(TimelineScreen::rowStarts(0, 4), (std::vector<size_t>{}));

  Host host;
  TimelineScreenContent content = Fixtures::timeline();
  // A fifth tile with no chip and no gauge, which does not warn, forces a second row at four
  // columns.
  content.tiles.push_back({"extra", "bolt", "Extra", "1", "", std::nullopt, std::nullopt, false});
  TimelineScreen screen(host.fields(content));
  showAtContentWidth(screen, 952);
  ASSERT_EQ(screen.tiles().size(), 5u);
  const QRect first = geometryIn(*screen.tiles()[0], screen);
  const QRect fourth = geometryIn(*screen.tiles()[3], screen);
  const QRect fifth = geometryIn(*screen.tiles()[4], screen);
  EXPECT_EQ(fourth.top(), first.top());
  EXPECT_EQ(fifth.left(), first.left());
  // Rows of tiles are 14 apart, the same as the columns.
  EXPECT_EQ(fifth.top(), first.bottom() + 1 + 14);
  // The last row keeps the columns: its one tile is as wide as the others.
  EXPECT_EQ(fifth.width(), first.width());
}

TEST(TimelineScreenTest, ThreeTilesWithoutABatteryFillTheRow) {
  // A desktop without a battery: CPU, Power and Sleep share the wide row;
  // below 720 they stand two to a row as four would.
  Host host;
  // The CPU fixture has three tiles and no battery tile.
  TimelineScreen screen(host.fields(Fixtures::timelineCpu()));
  showAtContentWidth(screen, 952);
  ASSERT_EQ(screen.tiles().size(), 3u);
  EXPECT_EQ(screen.tiles()[1]->fields().label, QStringLiteral("Power"));
  const QRect first = geometryIn(*screen.tiles()[0], screen);
  const QRect last = geometryIn(*screen.tiles()[2], screen);
  EXPECT_EQ(last.top(), first.top());
  // Three tiles share 952 less two gaps of 14: 924 / 3 = 308.
  EXPECT_NEAR(first.width(), (952 - 2 * 14) / 3.0, 1);
  // The last tile's right edge reaches the full width (left + 951), so three tiles fill the row
  // instead of leaving a fourth column empty.
  EXPECT_NEAR(last.right(), first.left() + 952 - 1, 1);

  showAtContentWidth(screen, 700);
  const QRect narrowFirst = geometryIn(*screen.tiles()[0], screen);
  const QRect narrowLast = geometryIn(*screen.tiles()[2], screen);
  EXPECT_EQ(narrowLast.left(), narrowFirst.left());
  EXPECT_EQ(narrowLast.top(), narrowFirst.bottom() + 1 + 14);
  // At 700 two tiles share 700 − 14 = 686, 343 each.
  EXPECT_NEAR(narrowFirst.width(), (700 - 14) / 2.0, 1);
}

TEST(TimelineScreenTest, NoTilesLeaveAnEmptyGridAndTheCardsFollow) {
  Host host;
  TimelineScreenContent content = Fixtures::timeline();
  content.tiles.clear();
  // With no tiles the grid is still built and stays empty.
  TimelineScreen screen(host.fields(content));
  showAtContentWidth(screen, 952);
  EXPECT_TRUE(screen.tiles().empty());
  ASSERT_NE(screen.tileGrid(), nullptr);
  EXPECT_NE(screen.chartCard(), nullptr);
  EXPECT_NE(screen.eventsCard(), nullptr);
  // The plain fixture has no moment, so there is no moment card.
  EXPECT_EQ(screen.momentCard(), nullptr);
  // Without a moment the side column holds the events card alone, still 296 wide.
  EXPECT_EQ(screen.sideColumn()->width(), 296);
  // The events card moves up to the top of the side column, level with the chart.
  EXPECT_EQ(geometryIn(*screen.eventsCard(), screen).top(), geometryIn(*screen.chartCard(), screen).top());
}

TEST(TimelineScreenTest, AMessageOrTheLoadingCardReplacesTheDay) {
  Host host;
  // A message wins over content: it shows in a notice card and no part of the day is built.
  TimelineScreen screen(host.fields(Fixtures::timeline(), locked));
  showAtContentWidth(screen, 952);
  ASSERT_NE(screen.noticeCard(), nullptr);
  EXPECT_EQ(screen.noticeCard()->message(), locked);
  EXPECT_EQ(screen.chartCard(), nullptr);
  EXPECT_EQ(screen.tileGrid(), nullptr);
  EXPECT_EQ(screen.loadingCard(), nullptr);
  EXPECT_FALSE(showsText(screen, QStringLiteral("What happened")));

  // No content and no message give the loading card in place of the notice.
  screen.update(host.fields(std::nullopt));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.noticeCard(), nullptr);
  ASSERT_NE(screen.loadingCard(), nullptr);
  EXPECT_TRUE(showsText(screen, QStringLiteral("Reading the day…")));
  EXPECT_EQ(screen.chartCard(), nullptr);

  // Real content replaces the loading card with the full day, including all four tiles.
  screen.update(host.fields(Fixtures::timeline()));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.loadingCard(), nullptr);
  EXPECT_FALSE(showsText(screen, QStringLiteral("Reading the day…")));
  EXPECT_NE(screen.chartCard(), nullptr);
  EXPECT_EQ(screen.tiles().size(), 4u);

  // Returning to a message removes the chart again.
  screen.update(host.fields(Fixtures::timeline(), locked));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.chartCard(), nullptr);
  EXPECT_NE(screen.noticeCard(), nullptr);
  // None of these updates wrote to the selection.
  EXPECT_TRUE(host.writes.empty());
}

// A step: the new window's controls at once, with the reading line and
// nothing of the day shown before (no tiles, chart, titles or events) until
// the new day's content comes, in either arrangement; the tiles, the chart
// card and the side column keep their room meanwhile.
TEST(TimelineScreenTest, AWindowBeingReadShowsItsControlsAndNothingOfTheDayBefore) {
  const TimelineScreenContent reading = Fixtures::timelineReadingPastDay();
  // 952 is the wide arrangement and 632 the stacked one.
  for (const int width : {952, 632}) {
    SCOPED_TRACE(width);
    Host host;
    TimelineScreen screen(host.fields(Fixtures::timeline()));
    showAtContentWidth(screen, width, 1200);
    ASSERT_TRUE(showsText(screen, QStringLiteral("Power since unplugged")));
    const QRect chartBefore = geometryIn(*screen.chartCard(), screen);
    const QRect sideBefore = geometryIn(*screen.sideColumn(), screen);
    // The page height before the update, compared below so that the page never shrinks while the
    // day is read.
    const int pageBefore = screen.content()->height();

    screen.update(host.fields(reading));
    ScreenTest::flushDeletes();
    QApplication::processEvents();
    ASSERT_NE(screen.chartCard(), nullptr);
    // The stepper already shows the new window's title while its day is read.
    EXPECT_EQ(screen.chartCard()->dateStepper()->titleText()->text(), QString::fromStdString(reading.controls.title));
    EXPECT_TRUE(screen.chartCard()->dateStepper()->isVisible());
    EXPECT_TRUE(showsText(screen, QStringLiteral("Reading the day…")));
    // Texts of the day shown before, none of which may remain visible.
    for (const char* before : {"Power since unplugged", "Fri, Nov 13", "What happened", "Power", "14.3"}) {
      EXPECT_FALSE(showsText(screen, QString::fromUtf8(before))) << before;
    }
    // The four tiles stay in place but are hidden, so they keep their room.
    ASSERT_EQ(screen.tiles().size(), 4u);
    for (const StatTile* tile : screen.tiles()) {
      EXPECT_FALSE(tile->isVisible());
    }
    EXPECT_EQ(screen.eventsCard(), nullptr);
    // The chart card stays but holds no chart and no title while the day is read.
    EXPECT_EQ(screen.chartCard()->chart(), nullptr);
    EXPECT_EQ(screen.chartCard()->titleText(), nullptr);
    // The reading line shows without the separate loading card.
    EXPECT_EQ(screen.loadingCard(), nullptr);
    EXPECT_EQ(geometryIn(*screen.chartCard(), screen), chartBefore);
    EXPECT_EQ(geometryIn(*screen.sideColumn(), screen), sideBefore);
    // No shorter, so that no scroll position is cut back.
    EXPECT_GE(screen.content()->height(), pageBefore);

    // The day's content brings the tiles, the events card and the chart back.
    screen.update(host.fields(Fixtures::timeline()));
    ScreenTest::flushDeletes();
    QApplication::processEvents();
    EXPECT_FALSE(showsText(screen, QStringLiteral("Reading the day…")));
    EXPECT_TRUE(showsText(screen, QStringLiteral("Power since unplugged")));
    EXPECT_EQ(screen.tiles().size(), 4u);
    for (const StatTile* tile : screen.tiles()) {
      EXPECT_TRUE(tile->isVisible());
    }
    ASSERT_NE(screen.eventsCard(), nullptr);
    EXPECT_TRUE(screen.eventsCard()->isVisible());
    EXPECT_NE(screen.chartCard()->chart(), nullptr);
    EXPECT_TRUE(host.writes.empty());
  }
}

// A host that steps its day window as the screen asks: the window stepped
// to shows at once as being read, and with the sample day under its
// controls once `dayIn` is called.
struct SteppingHost : Host {
  // A day span with no anchor starts on the latest day.
  TimelineWindow window{TimelineSpan::day, std::nullopt};
  // How many steps the screen asked for.
  int steps = 0;
  // Set after the screen is constructed, because the screen needs the fields first; the actions
  // dereference it.
  TimelineScreen* screen = nullptr;

  TimelineWindowControls controls() const {
    // Controls come from the window, the fixed reference date and a UTC calendar, so they do not
    // depend on the machine's time zone.
    return TimelineWindowControls::make(window, Fixtures::referenceDate(), Fixtures::utcCalendar());
  }
  TimelineScreen::Fields with(TimelineScreenContent content) {
    TimelineScreen::Fields made = fields(std::move(content));
    // A step moves the window by `by` days and then updates the screen at once with reading
    // content for the new window, inside the click.
    made.actions.step = [this](int by) {
      window = *window.stepped(by, Fixtures::referenceDate(), Fixtures::utcCalendar());
      ++steps;
      screen->update(with(TimelinePresentation::reading(controls())));
    };
    // The latest action returns the window to the latest day and shows it as being read, like a
    // step.
    made.actions.showLatest = [this] {
      window = TimelineWindow{TimelineSpan::day, std::nullopt};
      screen->update(with(TimelinePresentation::reading(controls())));
    };
    return made;
  }
  // The sample day under the current window's controls; it goes through `with` so that the step
  // actions stay wired after the update.
  TimelineScreen::Fields day(std::vector<StatTileContent> tiles = Fixtures::timeline().tiles) {
    TimelineScreenContent content = Fixtures::timeline();
    content.controls = controls();
    content.tiles = std::move(tiles);
    return with(std::move(content));
  }
  void dayIn(std::vector<StatTileContent> tiles = Fixtures::timeline().tiles) { screen->update(day(std::move(tiles))); }
};

// Pending deletions and events run before the next check, as they would between real clicks.
void settle() {
  ScreenTest::flushDeletes();
  QApplication::processEvents();
}

// Quick clicks on one spot, where the back chevron was, each step one day:
// while the days stepped to are being read and once one is in, at the
// window's content widths on a 1366x768 and a 1920x1080 screen and in the
// stacked arrangements (four and two tiles to a row), at the top of the page
// and scrolled down to the chart.
TEST(TimelineScreenTest, QuickClicksOnOneSpotEachStepOneDayWhileDaysAreRead) {
  struct Size {
    int width;
    int height;
  };
  // 1146 × 716 and 1700 × 1028 are the given content sizes on 1366 × 768 and 1920 × 1080 screens;
  // 752 and 632 give the stacked arrangement with four and with two tiles to a row.
  for (const Size size : {Size{1366 - 220, 768 - 52}, Size{1920 - 220, 1080 - 52}, Size{752, 700}, Size{632, 700}}) {
    for (const bool scrolled : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << (scrolled ? ", scrolled" : ""));
      SteppingHost host;
      TimelineScreen screen(host.day());
      host.screen = &screen;
      showAtContentWidth(screen, size.width, size.height);
      if (scrolled) {
        QScrollBar* bar = screen.verticalScrollBar();
        // Scrolls so that the chart card's top reaches the top of the view, or as far as the page
        // allows.
        bar->setValue(std::min(bar->maximum(), geometryIn(*screen.chartCard(), *screen.content()).top()));
        settle();
      }
      const QRect back = geometryIn(*screen.chartCard()->dateStepper()->backButton(), screen);
      // The spot stays fixed; each click goes to whatever widget is there, so a stepper that moved
      // would be missed.
      const QPoint spot = back.center();
      ASSERT_TRUE(screen.rect().contains(spot));
      for (int click = 1; click <= 6; ++click) {
        QWidget* target = screen.childAt(spot);
        ASSERT_NE(target, nullptr) << "click " << click;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&screen, spot));
        settle();
        // Each click steps exactly once, even though the previous day is still being read.
        EXPECT_EQ(host.steps, click);
        ASSERT_TRUE(showsText(screen, QStringLiteral("Reading the day…")));
        EXPECT_EQ(geometryIn(*screen.chartCard()->dateStepper()->backButton(), screen), back) << "click " << click;
        // After the third click the day comes in, and clicks four to six step on from the loaded
        // day.
        if (click == 3) {
          host.dayIn();
          settle();
          EXPECT_FALSE(showsText(screen, QStringLiteral("Reading the day…")));
          EXPECT_EQ(geometryIn(*screen.chartCard()->dateStepper()->backButton(), screen), back) << "day in";
        }
      }
      // Six steps back leave the window six calendar days before the reference day.
      EXPECT_EQ(host.window.dayStart(Fixtures::referenceDate(), Fixtures::utcCalendar()),
                LocalCalendar::addingDays(LocalCalendar::startOfDay(Fixtures::referenceDate(), Fixtures::utcCalendar()),
                                          -6, Fixtures::utcCalendar()));
    }
  }
}

// Once the day stepped to is read, its tiles show where the tiles of the day
// before stood, whether its values differ from the hidden ones or not, also
// on the way back to the latest day with "Now"; the stepper and the chart
// card stay in place before, while and after the day is read.
TEST(TimelineScreenTest, ADayReadAfterAStepShowsItsTilesInTheirPlace) {
  struct Case {
    const char* name;
    bool otherValues;
    bool backWithNow;
  };
  std::vector<StatTileContent> otherTiles = Fixtures::timeline().tiles;
  // The same tiles with every value set to "42", to check tiles whose values differ from the
  // hidden ones.
  for (StatTileContent& tile : otherTiles) {
    tile.value = "42";
  }
  for (const Case c : {Case{"other values", true, false}, Case{"the same values", false, false},
                       Case{"back with Now", true, true}}) {
    for (const int width : {1366 - 220, 632}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << width);
      SteppingHost host;
      TimelineScreen screen(host.day());
      host.screen = &screen;
      showAtContentWidth(screen, width, 768 - 52);
      // Stepping back once and loading that day makes the latest button appear, which is then the
      // control clicked below.
      if (c.backWithNow) {
        QWidget* back = screen.chartCard()->dateStepper()->backButton();
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        settle();
        host.dayIn();
        settle();
        ASSERT_NE(screen.chartCard()->latestButton(), nullptr);
      }
      const auto places = [&screen] {
        std::vector<QRect> rects{geometryIn(*screen.chartCard()->dateStepper()->backButton(), screen),
                                 geometryIn(*screen.chartCard(), screen)};
        return rects;
      };
      const auto tilePlaces = [&screen] {
        std::vector<QRect> rects;
        for (const StatTile* tile : screen.tiles()) {
          rects.push_back(geometryIn(*tile, screen));
        }
        return rects;
      };
      const std::vector<QRect> before = places();
      const std::vector<QRect> tilesBefore = tilePlaces();
      ASSERT_EQ(tilesBefore.size(), 4u);

      // Both buttons are cast to QWidget so that the conditional has one type.
      QWidget* control = c.backWithNow ? static_cast<QWidget*>(screen.chartCard()->latestButton())
                                       : static_cast<QWidget*>(screen.chartCard()->dateStepper()->backButton());
      QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
      settle();
      ASSERT_TRUE(showsText(screen, QStringLiteral("Reading the day…")));
      EXPECT_EQ(places(), before) << "while read";

      // The tiles read either differ from the hidden ones or are the same as before.
      host.dayIn(c.otherValues ? otherTiles : Fixtures::timeline().tiles);
      settle();
      EXPECT_FALSE(showsText(screen, QStringLiteral("Reading the day…")));
      ASSERT_EQ(screen.tiles().size(), 4u);
      for (const StatTile* tile : screen.tiles()) {
        EXPECT_TRUE(tile->isVisible());
      }
      // The tiles of the new day stand exactly where the hidden tiles stood.
      EXPECT_EQ(tilePlaces(), tilesBefore);
      EXPECT_EQ(places(), before) << "day in";
      const std::vector<StatTileContent>& read = c.otherValues ? otherTiles : Fixtures::timeline().tiles;
      for (size_t index = 0; index < read.size(); ++index) {
        // Each tile shows exactly the fields that tileFields makes from the tile content read.
        EXPECT_EQ(screen.tiles()[index]->fields(), TimelineScreen::tileFields(read[index])) << index;
      }
    }
  }
}

TEST(TimelineScreenTest, TilesTakeTheirChipKindAndGaugeColour) {
  // A power tile with a severity chip and a warning gauge at 0.57.
  StatTileContent tile{"power", "bolt", "Power", "14.3", "W avg", ChipContent{"Draining fast", ChipTone::severity},
                       0.57, true};
  StatTile::Fields fields = TimelineScreen::tileFields(tile);
  EXPECT_EQ(fields.symbol, "bolt");
  EXPECT_EQ(fields.label, QStringLiteral("Power"));
  EXPECT_EQ(fields.value, QStringLiteral("14.3"));
  EXPECT_EQ(fields.unit, QStringLiteral("W avg"));
  EXPECT_EQ(fields.chipText, QStringLiteral("Draining fast"));
  EXPECT_EQ(fields.chipKind, Chip::Kind::severity);
  EXPECT_EQ(fields.gauge, 0.57);
  // Colours are compared by address: a warning gauge takes the palette's warn dot.
  EXPECT_EQ(fields.gaugeColor, &Palette::warnDot());

  // Neutral and done chips both give the neutral chip kind; a gauge that does not warn takes the
  // data colour.
  for (const ChipTone tone : {ChipTone::neutral, ChipTone::done}) {
    tile.chip = ChipContent{"≈2h 50m left", tone};
    tile.gaugeWarns = false;
    fields = TimelineScreen::tileFields(tile);
    EXPECT_EQ(fields.chipKind, Chip::Kind::neutral);
    EXPECT_EQ(fields.gaugeColor, &Palette::data());
  }
  tile.chip.reset();
  tile.gauge.reset();
  fields = TimelineScreen::tileFields(tile);
  EXPECT_EQ(fields.chipText, std::nullopt);
  // With no chip the text is empty and the kind falls back to neutral.
  EXPECT_EQ(fields.chipKind, Chip::Kind::neutral);
  EXPECT_EQ(fields.gauge, std::nullopt);
}

TEST(TimelineScreenTest, ABackgroundClickClearsASelectedMomentAndWritesNothingOtherwise) {
  Host host;
  TimelineScreen screen(host.fields(Fixtures::timeline()));
  showAtContentWidth(screen, 952, 1200);
  // Centred and 10 px above the frame's bottom, a spot where no card lies.
  const QPoint empty(screen.frame()->width() / 2, screen.frame()->height() - 10);
  QTest::mouseClick(screen.frame(), Qt::LeftButton, {}, empty);
  // With nothing selected, a background click writes nothing.
  EXPECT_TRUE(host.writes.empty());

  host.selection = Fixtures::referenceDate();
  QTest::mouseClick(screen.frame(), Qt::LeftButton, {}, empty);
  // With a selection the same click writes one nullopt, which the host stores.
  EXPECT_EQ(host.writes, (std::vector<std::optional<Date>>{std::nullopt}));
  EXPECT_EQ(host.selection, std::nullopt);

  // So is a click beside the shorter column of the wide arrangement.
  host.selection = Fixtures::referenceDate();
  host.writes.clear();
  const QWidget* side = screen.sideColumn();
  QWidget* cards = side->parentWidget();
  // 10 px below the side column, still inside the container of the cards, beside the taller chart
  // column.
  const QPoint below = side->mapTo(cards, QPoint(side->width() / 2, side->height() + 10));
  ASSERT_LT(below.y(), cards->height());
  QTest::mouseClick(cards, Qt::LeftButton, {}, below);
  EXPECT_EQ(host.writes, (std::vector<std::optional<Date>>{std::nullopt}));

  // A click on a card is the card's own.
  host.selection = Fixtures::referenceDate();
  host.writes.clear();
  // A click inside the events card does not clear the selection.
  QTest::mouseClick(screen.eventsCard(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(host.writes.empty());
}

TEST(TimelineScreenTest, ClearAndEscapeWriteNoneWhileTheMomentCardShows) {
  Host host;
  TimelineScreen screen(host.fields(Fixtures::timeline()));
  showAtContentWidth(screen, 952, 1200);
  // The window must be active for key clicks to reach it.
  QApplication::setActiveWindow(&screen);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  // No moment card: Esc does nothing.
  QTest::keyClick(&screen, Qt::Key_Escape);
  EXPECT_TRUE(host.writes.empty());

  // The moment's card appears with the host's next content; the binding is
  // written without being read first, so even an empty selection gets none.
  TimelineScreenContent content = Fixtures::timeline();
  content.moment = sampleMoment();
  screen.update(host.fields(content));
  QApplication::processEvents();
  ASSERT_NE(screen.momentCard(), nullptr);
  // The clear button and Esc each write nullopt, although the host's selection is already empty.
  QTest::mouseClick(screen.momentCard()->clearButton(), Qt::LeftButton);
  QTest::keyClick(&screen, Qt::Key_Escape);
  EXPECT_EQ(host.writes, (std::vector<std::optional<Date>>{std::nullopt, std::nullopt}));

  content.moment.reset();
  screen.update(host.fields(content));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.momentCard(), nullptr);
  // Once the moment card is gone, Esc writes nothing more.
  QTest::keyClick(&screen, Qt::Key_Escape);
  EXPECT_EQ(host.writes.size(), 2u);
}

TEST(TimelineScreenTest, AChartClickSelectsTheNearestPointAndAgainClearsIt) {
  Host host;
  const TimelineScreenContent content = Fixtures::timeline();
  TimelineScreen screen(host.fields(content));
  showAtContentWidth(screen, 952, 1200);
  PowerChart* chart = screen.chartCard()->chart();
  const PowerChartFields& fields = chart->fields();
  // Builds the same scale as the chart from its size and fields, so that a sample's x is known in
  // chart pixels.
  const ChartScale scale = ChartScale::forChart(QSizeF(chart->size()), fields.domain, fields.maximum,
                                                fields.showsEndDot);
  const PowerSample& point = content.series[30];
  // One pixel right of sample 30, halfway down the chart; that sample is still the nearest, so the
  // click must select it.
  const QPoint at(int(std::lround(*scale.x(unixSeconds(point.date)) + 1)), chart->height() / 2);

  QTest::mouseClick(chart, Qt::LeftButton, {}, at);
  EXPECT_EQ(host.writes, (std::vector<std::optional<Date>>{point.date}));
  // The content's own date, exactly.
  EXPECT_EQ(host.selection, point.date);

  // The host answers with the moment; the chart card stays.
  TimelineChartCard* card = screen.chartCard();
  TimelineScreenContent withMoment = content;
  withMoment.moment = sampleMoment();
  screen.update(host.fields(withMoment));
  // The update reuses the same chart card instead of rebuilding it.
  EXPECT_EQ(screen.chartCard(), card);
  ASSERT_NE(screen.momentCard(), nullptr);

  QTest::mouseClick(chart, Qt::LeftButton, {}, at);
  // A second click on the same point while its moment shows clears the selection.
  EXPECT_EQ(host.writes, (std::vector<std::optional<Date>>{point.date, std::nullopt}));
}

TEST(TimelineScreenTest, RendersTheSampleWithAMoment) {
  Host host;
  TimelineScreenContent content = Fixtures::timeline();
  content.moment = sampleMoment();
  // These controls are not on the latest day and can go forward, so the render shows the forward
  // and latest controls.
  content.controls.isLatest = false;
  content.controls.canGoForward = true;
  content.controls.latestLabel = "Show today";
  for (const int width : {952, 700}) {
    TimelineScreen::Fields fields = host.fields(content);
    // The read-out of a point with its top app, as if the pointer were there.
    fields.previewHover = content.series[25].date;
    TimelineScreen screen(std::move(fields));
    showAtContentWidth(screen, width, 1300);
    const WidgetRender::LightAndDark images =
        WidgetRender::renderLightAndDark(screen, QStringLiteral("timelineScreen-moment-w%1").arg(width));
    EXPECT_EQ(images.light.width(), screen.width());
    EXPECT_NE(images.light, images.dark);
  }
}

}  // namespace timeline_screen_test
