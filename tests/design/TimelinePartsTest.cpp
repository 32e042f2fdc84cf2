/*
 * Checks the timeline building blocks. CapsuleLanes::place puts event capsules into lanes from
 * items with a start, an end and a wanted width. EventCapsule measures its text and takes its
 * colours from its tone. EventRow lays out a time column, a dot with a rail, and wrapped texts.
 * StatTile lays out a figure column beside an optional vertical gauge and shrinks a long figure
 * before cutting it. Each part is laid out at set widths, and all are finally rendered together in
 * light and dark.
 */
#include "design/TimelineParts.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "design/Gauge.h"
#include "design/Rows.h"
#include "design/WrappedText.h"
#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace timeline_parts_test {

using CapsuleLanes::Item;
using CapsuleLanes::Placement;
using RowTest::geometryIn;
using RowTest::layOut;
using RowTest::lineText;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Three lanes over a plot 200 wide, with a 6 px gap needed after a lane's right edge and 28 px as
// the narrowest capsule.
std::vector<Placement> placeInThree(const std::vector<Item>& items, double plot = 200) {
  return CapsuleLanes::place(items, 3, plot, 6, 28);
}

TEST(TimelinePartsTest, CapsulesGoIntoTheFirstLaneWithRoomInInputOrder) {
  const Item a{0, 10, 60};
  const Item b{30, 40, 50};
  const Item c{70, 80, 40};
  const Item d{120, 130, 30};
  // Placements read item index, lane, x and width; a fills lane 0 to x 60, b starts at 30, before
  // 60 + 6, so it opens lane 1, and c starts at 70, past 66, so it goes back to lane 0.
  EXPECT_EQ(placeInThree({a, b, c}),
            (std::vector<Placement>{{0, 0, 0, 60}, {1, 1, 30, 50}, {2, 0, 70, 40}}));
  // D fits lane 0 (edge 110) although lane 1 has room as well.
  EXPECT_EQ(placeInThree({a, b, c, d}),
            (std::vector<Placement>{{0, 0, 0, 60}, {1, 1, 30, 50}, {2, 0, 70, 40}, {3, 0, 120, 30}}));
}

TEST(TimelinePartsTest, CapsulePlacementEdges) {
  const std::vector<Item> some{{0, 10, 60}};
  // A plot of zero, NaN or negative width places nothing, as do no items and zero lanes.
  EXPECT_TRUE(placeInThree(some, 0).empty());
  EXPECT_TRUE(placeInThree(some, nan).empty());
  EXPECT_TRUE(placeInThree(some, -5).empty());
  EXPECT_TRUE(placeInThree({}).empty());
  EXPECT_TRUE(CapsuleLanes::place(some, 0, 200, 6, 28).empty());
  // Exactly the gap after a lane's edge fits that lane.
  EXPECT_EQ(placeInThree({{0, 10, 60}, {66, 70, 30}}),
            (std::vector<Placement>{{0, 0, 0, 60}, {1, 0, 66, 30}}));
  // 65.5 is half a pixel short of 60 + 6, so the second item needs lane 1.
  EXPECT_EQ(placeInThree({{0, 10, 60}, {65.5, 70, 30}})[1].lane, 1);
  // Moved left to end inside the plot; as wide as the plot at most.
  EXPECT_EQ(placeInThree({{190, 195, 60}}), (std::vector<Placement>{{0, 0, 140, 60}}));
  EXPECT_EQ(placeInThree({{50, 60, 500}}), (std::vector<Placement>{{0, 0, 0, 200}}));
  // Never narrower than the span or the minimum.
  EXPECT_EQ(placeInThree({{10, 110, 20}, {150, 151, 0}}),
            (std::vector<Placement>{{0, 0, 10, 100}, {1, 0, 150, 28}}));
  // Three open lanes and no room: dropped, and the next item is still placed.
  EXPECT_EQ(placeInThree({{0, 1, 50}, {10, 11, 50}, {20, 21, 50}, {30, 31, 50}, {80, 81, 40}}),
            (std::vector<Placement>{{0, 0, 0, 50}, {1, 1, 10, 50}, {2, 2, 20, 50}, {4, 0, 80, 40}}));
}

TEST(TimelinePartsTest, CapsuleWidthsMeasureTheTextInItsFont) {
  // An empty text gives 47 for both values; any text adds its rounded-up advance to the first
  // value, while the second stays 47.
  EXPECT_EQ(EventCapsule::widths(""), (EventCapsule::Widths{47, 47}));
  const QFont font = EventCapsule::textStyle().font();
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_EQ(font.weight(), QFont::Medium);
  for (const QString& text : {QStringLiteral("Crash"), QStringLiteral("Backup wrote 2 GB"), QStringLiteral("Ünïcode ✓")}) {
    const double measured = QFontMetricsF(font).horizontalAdvance(text);
    // ceil rounds the advance up to a whole pixel before the 47 is added, so an advance of 30.2 px
    // gives 78.
    EXPECT_EQ(EventCapsule::widths(text), (EventCapsule::Widths{std::ceil(measured) + 47, 47}));
  }
}

TEST(TimelinePartsTest, CapsuleAndDotColoursByTone) {
  EXPECT_EQ(EventCapsule::colors(EventCapsule::Tone::finding),
            (EventCapsule::Colors{&Palette::data(), &Palette::dataSoft()}));
  EXPECT_EQ(EventCapsule::colors(EventCapsule::Tone::crash),
            (EventCapsule::Colors{&Palette::warnDot(), &Palette::warnSoft()}));
  EXPECT_EQ(EventCapsule::colors(EventCapsule::Tone::neutral),
            (EventCapsule::Colors{&Palette::secondaryLabel(), &Palette::trackOnGlass()}));
  EXPECT_EQ(&EventRow::dotColor(EventRow::Dot::data), &Palette::data());
  EXPECT_EQ(EventRow::dotColor(EventRow::Dot::warn).resolve(Appearance::dark), Palette::warnDot().resolve(Appearance::dark));
  // The neutral dot has a colour of its own, not the palette's neutral.
  EXPECT_NE(EventRow::dotColor(EventRow::Dot::neutral).resolve(Appearance::light), Palette::neutral().resolve(Appearance::light));

  EventCapsule capsule("exclamationmark.triangle", "Crash", EventCapsule::Tone::crash);
  EXPECT_EQ(capsule.sizeHint(), QSize(int(EventCapsule::widths("Crash").ideal), 28));
  layOut(capsule, 120);
  EXPECT_EQ(capsule.height(), 28);
  const QImage image = RowTest::overWhite(capsule);
  // A pixel 2 px below the top, in the middle of the 120-wide capsule, shows the soft warning fill
  // blended over white.
  EXPECT_TRUE(RowTest::near(image.pixelColor(60, 2), RowTest::blendOverWhite(Palette::warnSoft().color(Appearance::light))));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&capsule)->text(QAccessible::Name), QStringLiteral("Crash"));
}

TEST(TimelinePartsTest, EventRowKeepsItsTimeColumnAndTheLastRowHasNoRail) {
  EventRow plain({std::nullopt, false, "Lid closed", std::nullopt, std::nullopt, EventRow::Dot::neutral, false});
  layOut(plain, 400);
  // The time column keeps its 40 px even when there is no time, and an empty text is placed in it.
  EXPECT_EQ(plain.timeColumn().width(), 40);
  ASSERT_NE(lineText(plain, ""), nullptr);
  const QRect title = geometryIn(plain, *plain.findChild<WrappedText*>());
  // The title starts after the 40 px time column and a further 8, 14 and 8: 70 in all.
  EXPECT_EQ(title.left(), 40 + 8 + 14 + 8);
  // The rail runs from 12 px below the top to the row's bottom, through the
  // 14 px below the texts.
  ASSERT_TRUE(plain.rail().has_value());
  EXPECT_EQ(*plain.rail(), QRectF(40 + 8 + 6, 12, 2, plain.height() - 12));
  // A row that is not last ends 14 px below its texts, the bottomPadding checked further down.
  EXPECT_EQ(plain.height(), title.bottom() + 1 + 14);

  EventRow last({QStringLiteral("14:05"), true, "Now", QStringLiteral("Charging"), QStringLiteral("High"),
                 EventRow::Dot::data, true});
  layOut(last, 400);
  // The last row draws no rail and has no bottom padding, so its chip ends on the row's bottom
  // edge.
  EXPECT_FALSE(last.rail().has_value());
  const QWidget* chip = last.findChild<Chip*>();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(static_cast<const Chip*>(chip)->kind(), Chip::Kind::severityPlain);
  EXPECT_EQ(geometryIn(last, *chip).bottom() + 1, last.height());
  const LineText* time = lineText(last, "14:05");
  EXPECT_EQ(time->look().style, (TextStyle{12, 600}));
  EXPECT_EQ(time->look().color, &Palette::label());
  // The time text sits 1 px below the row's top, in 12 px at weight 600.
  EXPECT_EQ(geometryIn(last, *time).top(), 1);
  EXPECT_EQ(lineText(plain, "")->look().color, &Palette::secondaryLabel());
  EXPECT_EQ(EventRow::bottomPadding(false), 14);
  EXPECT_EQ(EventRow::bottomPadding(true), 0);
  // The name joins the time, the title and the two optional texts with a comma and a space.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&last)->text(QAccessible::Name),
            QStringLiteral("14:05, Now, Charging, High"));
}

TEST(TimelinePartsTest, StatTileWithoutGaugeGivesItsFigureColumnTheWholeWidth) {
  StatTile::Fields fields{"bolt", "Average power", "12.4", "W", std::nullopt, Chip::Kind::neutral, std::nullopt,
                          &Palette::data()};
  StatTile plain(fields);
  layOut(plain, 300, 140);
  // Without chip text or a gauge value, the tile creates neither a VerticalGauge nor a Chip.
  EXPECT_EQ(plain.findChild<VerticalGauge*>(), nullptr);
  EXPECT_EQ(plain.findChild<Chip*>(), nullptr);
  EXPECT_EQ(geometryIn(plain, plain.figureColumn()).topLeft(), QPoint(16, 14));
  // 16 px of padding on each side leaves 300 - 32 = 268 for the figure column.
  EXPECT_EQ(plain.figureColumn().width(), 300 - 32);
  EXPECT_EQ(plain.drawnBackground().fill, &Palette::windowCard());
  EXPECT_EQ(plain.drawnBackground().radius, 18);

  fields.gauge = 0.4;
  fields.chipText = QStringLiteral("Above usual");
  fields.chipKind = Chip::Kind::severity;
  StatTile gauged(fields);
  layOut(gauged, 300, 140);
  auto* gauge = gauged.findChild<VerticalGauge*>();
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->trackHeight(), 76);
  EXPECT_EQ(gauge->width(), 16);
  // The track starts at the tile's padding; the knob may reach into it.
  EXPECT_EQ(geometryIn(gauged, *gauge).top() + 3, 14);
  EXPECT_EQ(geometryIn(gauged, *gauge).right(), 300 - 16 - 1);
  // The figure column moves up to y 11 along with the gauge.
  EXPECT_EQ(geometryIn(gauged, gauged.figureColumn()).top(), 14 - 3);
  ASSERT_NE(gauged.findChild<Chip*>(), nullptr);
  EXPECT_EQ(gauged.findChild<Chip*>()->kind(), Chip::Kind::severity);
  // Value and unit are joined by a space, then the chip text follows after a comma.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&gauged)->text(QAccessible::Name),
            QStringLiteral("Average power, 12.4 W, Above usual"));
}

TEST(TimelinePartsTest, ATooLongFigureShrinksToSeventyPercentBeforeItIsCut) {
  StatTile tile({"bolt", "Energy", "123456789.0", "Wh", std::nullopt, Chip::Kind::neutral, std::nullopt,
                 &Palette::data()});
  auto* figure = tile.findChild<FigureLine*>();
  ASSERT_NE(figure, nullptr);
  const double full = LineTextFit::width("123456789.0", TextStyle::rounded28, true);
  // The tile is the 32 px of padding plus 30 px more, plus about 80% of the figure's full width at
  // 28 px.
  layOut(tile, int(full * 0.8) + 32 + 30, 120);
  LineTextFit::Fit fit = figure->valueFit();
  // At 80% the size drops below 28 but stays at least 28 * 0.7 = 19.6, and the text is not cut.
  EXPECT_LT(fit.size, 28);
  EXPECT_GE(fit.size, 28 * 0.7);
  EXPECT_EQ(fit.text, QStringLiteral("123456789.0"));
  layOut(tile, int(full * 0.4) + 32 + 30, 120);
  fit = figure->valueFit();
  // At 40% even 19.6 px is too wide, so the size stays at the 70% floor and the text ends in the
  // ellipsis U+2026.
  EXPECT_DOUBLE_EQ(fit.size, 28 * 0.7);
  EXPECT_TRUE(fit.text.endsWith(QChar(0x2026)));
}

TEST(TimelinePartsTest, RenderOfTheTimelineParts) {
  Backdrop sheet;
  sheet.setBackground({.fill = &Palette::underPage()});
  auto* column = new QVBoxLayout(&sheet);
  auto* tiles = new QHBoxLayout;
  // The three tiles have a gauge at 0.62, a gauge at 0.0 and no gauge, in data and warn colours.
  tiles->addWidget(new StatTile({"bolt", "Average power", "12.4", "W", QStringLiteral("Above usual"),
                                 Chip::Kind::severity, 0.62, &Palette::data()}));
  tiles->addWidget(new StatTile({"battery.75percent", "Battery", "78", "%", std::nullopt, Chip::Kind::neutral, 0.0,
                                 &Palette::warn()}));
  tiles->addWidget(new StatTile({"clock", "Awake", "6 h 12 min", "", std::nullopt, Chip::Kind::neutral, std::nullopt,
                                 &Palette::data()}));
  column->addLayout(tiles);
  // The event list sits on a card.
  auto* card = new Backdrop;
  card->setBackground({.fill = &Palette::windowCard(), .radius = 18});
  auto* events = new QVBoxLayout(card);
  events->setSpacing(0);
  events->addWidget(new EventRow({QStringLiteral("09:12"), false, "Woke from sleep", std::nullopt, std::nullopt,
                                  EventRow::Dot::neutral, false}));
  events->addWidget(new EventRow({QStringLiteral("11:40"), false, "Backup wrote a lot to the disk",
                                  QStringLiteral("2.1 GB in 20 minutes"), QStringLiteral("Heavy writes"),
                                  EventRow::Dot::warn, false}));
  events->addWidget(new EventRow({std::nullopt, false, "Unplugged", std::nullopt, std::nullopt,
                                  EventRow::Dot::neutral, false}));
  events->addWidget(new EventRow({QStringLiteral("14:05"), true, "Now", std::nullopt, std::nullopt,
                                  EventRow::Dot::data, true}));
  column->addWidget(card);
  auto* capsules = new QHBoxLayout;
  capsules->addWidget(new EventCapsule("exclamationmark.magnifyingglass", "Fast drain", EventCapsule::Tone::finding));
  capsules->addWidget(new EventCapsule("exclamationmark.triangle", "Crash", EventCapsule::Tone::crash));
  capsules->addWidget(new EventCapsule("moon", "Asleep", EventCapsule::Tone::neutral));
  column->addLayout(capsules);
  sheet.resize(640, sheet.heightForWidth(640) > 0 ? sheet.heightForWidth(640) : sheet.sizeHint().height());
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "timeline-parts");
  EXPECT_EQ(renders.light.width(), 640);
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace timeline_parts_test
