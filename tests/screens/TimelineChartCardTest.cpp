/*
 * Tests the chart card at the head of the timeline. It covers the static chartFields mapping from
 * screen content to chart fields, the controls row with its span segments, period menu, date
 * stepper and Now button, the axis labels and band chip, and the capsule rows under the chart.
 * Calls turns every callback into a string in one log, so tests assert both which actions fired
 * and their order. The show helper lays a card out twice, first at a provisional height and then
 * at its size hint, so children measured during the first layout settle the final height.
 */
#include "screens/TimelineChartCard.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "design/Chip.h"
#include "design/LineText.h"
#include "design/RangeSegments.h"
#include "design/TextLabel.h"
#include "screens/CapsuleButton.h"
#include "screens/CapsuleRows.h"
#include "screens/DateStepper.h"
#include "screens/LatestButton.h"
#include "screens/TimelineChartGeometry.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/TimelineFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace timeline_chart_card_test {

// What the card's callbacks were called with.
struct Calls {
  // Each entry is the action's name with its argument rendered, e.g. step(-1) or
  // setScope(sinceUnplugged).
  std::vector<std::string> log;

  // Every lambda captures this, so the Calls object must outlive any card built with these
  // actions.
  TimelineActions actions() {
    TimelineActions actions;
    actions.setScope = [this](TimelineScope scope) { log.push_back("setScope(" + std::string(toString(scope)) + ")"); };
    actions.openFinding = [this](const std::string& id) { log.push_back("openFinding(" + id + ")"); };
    actions.setSpan = [this](TimelineSpan span) { log.push_back("setSpan(" + std::string(toString(span)) + ")"); };
    actions.step = [this](int by) { log.push_back("step(" + std::to_string(by) + ")"); };
    actions.showLatest = [this] { log.push_back("showLatest"); };
    return actions;
  }
};

template <typename T>
Binding<T> heldBinding(T value) {
  // The value lives in a shared_ptr captured by both getter and setter, so the binding carries its
  // own state and needs no test variable to outlive the card.
  auto held = std::make_shared<T>(std::move(value));
  return {[held] { return *held; }, [held](T next) { *held = std::move(next); }};
}

// Offsets in seconds from the fixture reference date: at(-600) is ten minutes before it.
Date at(double seconds) { return dateFromUnixSeconds(unixSeconds(Fixtures::referenceDate()) + seconds); }

// The card in a window `width` wide, laid out.
void show(QWidget& card, int width) {
  // When heightForWidth gives 0 or less, 900 serves as the first height. The second resize, after
  // events, shrinks the card to its size hint once its children have been laid out.
  card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 900);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QApplication::processEvents();
  card.resize(width, card.sizeHint().height());
  QApplication::processEvents();
}

// Returns a raw new card that each test wraps in unique_ptr. The selection starts empty inside its
// own held binding, so only previewHover varies between callers.
TimelineChartCard* makeCard(const TimelineScreenContent& content, Calls& calls,
                            std::optional<Date> previewHover = std::nullopt) {
  return new TimelineChartCard(content, calls.actions(), heldBinding<std::optional<Date>>(std::nullopt), previewHover);
}

TEST(TimelineChartCardTest, ChartFieldsFollowTheContent) {
  TimelineScreenContent content = Fixtures::timeline();
  std::optional<Date> selected;
  PowerChartFields fields =
      TimelineChartCard::chartFields(content, Binding<std::optional<Date>>::to(selected), at(-600));
  // Each series point becomes one PowerPoint of unix seconds and watts; the sample has 99.
  ASSERT_EQ(fields.points.size(), 99u);
  EXPECT_EQ(fields.points[3], (PowerPoint{unixSeconds(content.series[3].date), content.series[3].watts}));
  EXPECT_EQ(fields.domain, (InstantRange{unixSeconds(content.start), unixSeconds(content.end)}));
  EXPECT_EQ(fields.maximum, 25);
  EXPECT_EQ(fields.reference, (ReferenceLine{8.1, "Background 8.1 W", true}));
  EXPECT_EQ(fields.band, (ChartBand{unixSeconds(*content.bandStart), unixSeconds(*content.bandEnd), ""}));
  EXPECT_EQ(fields.lineWidth, 2.5);
  EXPECT_TRUE(fields.showsEndDot);
  EXPECT_TRUE(fields.showsHover);
  // The Date passed as preview hover comes through as unix seconds.
  EXPECT_EQ(fields.previewHover, unixSeconds(at(-600)));
  EXPECT_FALSE(fields.rangeSelection.has_value());
  EXPECT_FALSE(static_cast<bool>(fields.valueText));
  EXPECT_EQ(fields.hoverDetail(fields.points[25]), "Top: Firefox");
  // A point one second after the start has no detail, so hoverDetail gives nullopt there while the
  // series point at index 25 names its top app.
  EXPECT_EQ(fields.hoverDetail(PowerPoint{unixSeconds(content.start) + 1, 3}), std::nullopt);
  // The selection goes through as the content's dates.
  fields.selection->set(fields.points[7].date);
  // Setting through the fields' binding writes a Date into selected, and reading it back gives
  // unix seconds again, so the round trip keeps point 7's instant.
  EXPECT_EQ(selected, content.series[7].date);
  EXPECT_EQ(fields.selection->get(), fields.points[7].date);

  // A reference without its label draws no line; a band without a label
  // still shades; without an end it shades nothing. No labels, no end dot.
  content.referenceLabel.reset();
  content.bandLabel.reset();
  content.axisLabels.clear();
  fields = TimelineChartCard::chartFields(content, Binding<std::optional<Date>>::to(selected), std::nullopt);
  EXPECT_EQ(fields.reference, std::nullopt);
  EXPECT_TRUE(fields.band.has_value());
  EXPECT_FALSE(fields.showsEndDot);
  EXPECT_EQ(fields.previewHover, std::nullopt);
  content.bandEnd.reset();
  EXPECT_EQ(TimelineChartCard::chartFields(content, Binding<std::optional<Date>>::to(selected), std::nullopt).band,
            std::nullopt);

  // A window without length still spans a minute.
  content.end = content.start;
  fields = TimelineChartCard::chartFields(content, Binding<std::optional<Date>>::to(selected), std::nullopt);
  // For end equal to start, the domain runs from start to start + 60 seconds, giving the chart a
  // non-zero width to scale over.
  EXPECT_EQ(fields.domain, (InstantRange{unixSeconds(content.start), unixSeconds(content.start) + 60}));
}

TEST(TimelineChartCardTest, TheSampleCardsControlsTitlesChartAndLanes) {
  Calls calls;
  std::unique_ptr<TimelineChartCard> card(makeCard(Fixtures::timeline(), calls));
  show(*card, 640);
  // At 640 wide, the sample's controls fit on one row.
  EXPECT_TRUE(card->controlsRow()->isOneRow());
  EXPECT_EQ(card->titleText()->text(), QStringLiteral("Power since unplugged"));
  EXPECT_EQ(card->subtitleText()->text(), QStringLiteral("100% → 71%, 1h 38m on battery"));
  EXPECT_EQ(card->scaleTop()->text(), QStringLiteral("25 W"));
  EXPECT_EQ(card->placeholderText(), nullptr);
  EXPECT_EQ(card->chart()->accessibleName(), QStringLiteral("Battery discharge since 12:40"));
  EXPECT_EQ(card->chart()->height(), 214);
  // The latest window: no "Now" button.
  EXPECT_EQ(card->latestButton(), nullptr);

  // The band chip sits at the band's start, the first label starts at its date
  // and the last (now) label ends 10 before the row's end.
  ASSERT_NE(card->bandChip(), nullptr);
  EXPECT_EQ(card->bandChip()->text(), QStringLiteral("Fast drain · 19 W avg"));
  EXPECT_EQ(card->bandChip()->x(), 0);
  const std::vector<LineText*>& labels = card->axisLabels()->labels();
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels.front()->x(), 0);
  EXPECT_EQ(labels.back()->geometry().right() + 1, card->axisLabels()->width() - 10);
  EXPECT_EQ(labels.back()->text(), QStringLiteral("Now"));
  // The second label is expected 1200 seconds after at(-5880), placed with the same x mapping the
  // chart uses. Adding 0.5 turns the integer centre into a pixel centre, and 1 px of slack covers
  // rounding.
  const double middle = TimelineChartGeometry::x(Fixtures::timeline(), card->axisLabels()->width(), at(-5880 + 1200));
  EXPECT_NEAR(labels[1]->geometry().center().x() + 0.5, middle, 1);

  ASSERT_NE(card->capsuleRows(), nullptr);
  EXPECT_EQ(card->capsuleRows()->capsules().size(), 2u);
}

TEST(TimelineChartCardTest, TheBandChipStays180FromTheTrailingEdge) {
  Calls calls;
  TimelineScreenContent content = Fixtures::timeline();
  // With the band starting a minute before the reference date, the chip sits at rowWidth - 180
  // rather than at the band's start.
  content.bandStart = at(-60);
  std::unique_ptr<TimelineChartCard> card(makeCard(content, calls));
  show(*card, 640);
  const int rowWidth = card->bandChip()->parentWidget()->width();
  EXPECT_EQ(card->bandChip()->x(), rowWidth - 180);

  content.bandStart.reset();
  std::unique_ptr<TimelineChartCard> without(makeCard(content, calls));
  // Without a band start, no chip is built at all; this holds even before the card is shown.
  EXPECT_EQ(without->bandChip(), nullptr);
}

TEST(TimelineChartCardTest, SpanControlPeriodMenuAndNowButtonCallTheActions) {
  Calls calls;
  TimelineScreenContent content = Fixtures::timeline();
  // Not the latest window, so a Now button is built with latestLabel as its tool tip. The wholeDay
  // scope sets the period button's title.
  content.controls.isLatest = false;
  content.controls.latestLabel = "Show today";
  content.scope = TimelineScope::wholeDay;
  std::unique_ptr<TimelineChartCard> card(makeCard(content, calls));
  show(*card, 640);

  RangeSegmentsControl* span = card->spanControl();
  EXPECT_EQ(span->accessibleName(), QStringLiteral("Span"));
  EXPECT_EQ(span->controlSize(), RangeSegmentsControl::Size::header);
  ASSERT_EQ(span->count(), 4);
  const std::vector<std::pair<QString, QString>> expected{
      {"1h", "1 hour"}, {"6h", "6 hours"}, {"12h", "12 hours"}, {"1d", "1 day"}};
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(span->segment(index)->label(), expected[size_t(index)].first);
    EXPECT_EQ(span->segment(index)->toolTip(), expected[size_t(index)].second);
  }
  // The selected segment, index 3, is 1d, matching the content's span.
  EXPECT_EQ(span->selectedIndex(), 3);
  // Segment clicks, menu triggers and button clicks each log once, so the expected log lists them
  // in the order made here.
  span->segment(1)->click();

  ASSERT_NE(card->periodButton(), nullptr);
  EXPECT_EQ(card->periodButton()->accessibleName(), QStringLiteral("Period: Whole day"));
  EXPECT_EQ(card->periodButton()->title(), QStringLiteral("Whole day"));
  const QList<QAction*> items = card->periodMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Since unplugged"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Whole day"));
  items[0]->trigger();

  ASSERT_NE(card->latestButton(), nullptr);
  EXPECT_EQ(card->latestButton()->toolTip(), QStringLiteral("Show today"));
  QTest::mouseClick(card->latestButton(), Qt::LeftButton);
  QTest::mouseClick(card->dateStepper()->backButton(), Qt::LeftButton);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"setSpan(6h)", "setScope(sinceUnplugged)", "showLatest", "step(-1)"}));

  // One scope: no period menu.
  content.scopes = {TimelineScope::wholeDay};
  std::unique_ptr<TimelineChartCard> single(makeCard(content, calls));
  EXPECT_EQ(single->periodButton(), nullptr);
}

TEST(TimelineChartCardTest, TheWindowGroupMovesUnderTheSpanGroupWhenTheRowIsTooNarrow) {
  Calls calls;
  TimelineScreenContent content = Fixtures::timeline();
  content.controls.isLatest = false;
  std::unique_ptr<TimelineChartCard> card(makeCard(content, calls));
  TimelineControlsRow* row = card->controlsRow();
  // The one-row threshold is exactly the row's size-hint width: one pixel less and it wraps.
  const int oneRow = row->sizeHint().width();
  EXPECT_TRUE(row->fitsOneRow(oneRow));
  EXPECT_FALSE(row->fitsOneRow(oneRow - 1));

  // A card width of oneRow + 40 still gives one row while oneRow + 39 wraps, which implies the
  // card takes 40 pixels of width around the row.
  show(*card, oneRow + 40);
  EXPECT_TRUE(row->isOneRow());
  EXPECT_EQ(card->dateStepper()->mapTo(row, QPoint()).x() + card->dateStepper()->width(), row->width());

  show(*card, oneRow + 39);
  EXPECT_FALSE(row->isOneRow());
  const QPoint span = card->spanControl()->mapTo(row, QPoint());
  const QPoint latest = card->latestButton()->mapTo(row, QPoint());
  // Once wrapped, the Now button sits under the span control with at least 8 pixels between them.
  EXPECT_GE(latest.y(), span.y() + card->spanControl()->height() + 8);
  // The stepper keeps to the trailing edge, as on one row.
  EXPECT_EQ(card->dateStepper()->mapTo(row, QPoint()).x() + card->dateStepper()->width(), row->width());
  EXPECT_LT(latest.x(), card->dateStepper()->mapTo(row, QPoint()).x());
  // The row's height follows its heightForWidth, so the two-row layout's extra height reaches the
  // card.
  EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
}

TEST(TimelineChartCardTest, APlaceholderReplacesChartAndCapsules) {
  Calls calls;
  TimelineScreenContent content = Fixtures::timeline();
  content.placeholder = "No power readings in this window.";
  std::unique_ptr<TimelineChartCard> card(makeCard(content, calls));
  show(*card, 640);
  ASSERT_NE(card->placeholderText(), nullptr);
  EXPECT_EQ(card->placeholderText()->text(), QStringLiteral("No power readings in this window."));
  // The chart, capsule rows and band chip are not built (nullptr rather than hidden), while the
  // date stepper stays.
  EXPECT_EQ(card->chart(), nullptr);
  EXPECT_EQ(card->capsuleRows(), nullptr);
  EXPECT_EQ(card->bandChip(), nullptr);
  EXPECT_NE(card->dateStepper(), nullptr);
}

TEST(TimelineChartCardTest, CapsuleRowsPlaceOnceMeasuredAndOnlyFindingsOpen) {
  Calls calls;
  TimelineScreenContent content = Fixtures::timeline();
  // Two extra capsules with finding: ids: a neutral one and a finding-toned one, both starting at
  // at(-5880).
  content.capsules.push_back({"finding:abc", TimelineCapsule::Tone::neutral, "bolt", "A third", at(-5880),
                              at(-5880 + 600)});
  content.capsules.push_back({"finding:late", TimelineCapsule::Tone::finding, "bolt", "A fourth", at(-5880),
                              at(-5880 + 300)});
  CapsuleRows rows(content, calls.actions());
  // Before the first measurement: nothing drawn, one lane high.
  EXPECT_EQ(rows.measuredWidth(), 0);
  EXPECT_TRUE(rows.capsules().empty());
  EXPECT_EQ(rows.sizeHint().height(), 28);

  rows.resize(600, 28);
  rows.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows));
  EXPECT_EQ(rows.measuredWidth(), 600);
  ASSERT_EQ(rows.placements().size(), 3u);
  // Three placements at 600 wide give three lanes: 3 × 28 + 2 × 8 = 100 high, with the third
  // lane's top at 2 × (28 + 8) = 72.
  EXPECT_EQ(rows.height(), 100);
  EXPECT_EQ(rows.capsules()[2]->geometry().top(), 72);

  QTest::mouseClick(rows.capsules()[1], Qt::LeftButton, {}, QPoint(10, 10));  // reports:x
  EXPECT_TRUE(calls.log.empty());
  // openFinding receives the id without its finding: prefix, so finding:abc logs openFinding(abc).
  QTest::mouseClick(rows.capsules()[2], Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(rows.capsules()[0], Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(calls.log, (std::vector<std::string>{"openFinding(abc)", "openFinding(build)"}));

  content.capsules.resize(1);
  CapsuleRows one(content, calls.actions());
  one.resize(600, 28);
  one.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&one));
  EXPECT_EQ(one.capsules().size(), 1u);
  // A single capsule needs one lane, so the rows stay 28 high.
  EXPECT_EQ(one.height(), 28);
}

TEST(TimelineChartCardTest, CapsuleTonesMapByName) {
  // Each timeline tone maps to the capsule tone of the same name.
  EXPECT_EQ(CapsuleRows::tone(TimelineCapsule::Tone::finding), EventCapsule::Tone::finding);
  EXPECT_EQ(CapsuleRows::tone(TimelineCapsule::Tone::crash), EventCapsule::Tone::crash);
  EXPECT_EQ(CapsuleRows::tone(TimelineCapsule::Tone::neutral), EventCapsule::Tone::neutral);
}

}  // namespace timeline_chart_card_test
