/*
 * Checks the week chart's paired day bars. `PairedDayBars::bar` turns an optional fraction into a
 * bar of the 120 px area, with a 12 px minimum and a clear slot for no value. The seven-day chart
 * built from `week()` is then laid out to check column width, accessible names, label styling, bar
 * placement and painted pixels. A light and dark render closes the file.
 */
#include "design/WeekParts.h"

#include <QAccessible>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace week_parts_test {

using Bar = PairedDayBars::Bar;
using RowTest::geometryIn;
using RowTest::layOut;
using RowTest::lineText;

// A value that is not a number must still come out as the minimum stub, as the table below checks.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WeekPartsTest, BarHeightsKeepATwelvePixelStubAndStopAtTheArea) {
  struct Case {
    std::optional<double> value;
    Bar bar;
  };
  // Each value is a fraction of the 120 px area: 0.5 gives 60 and 1 gives 120. 1.7 is capped at
  // 120. 0.05 would be 6 px but is raised to the 12 px stub, as are zero, negatives and NaN. No
  // value gives a clear 12 px bar.
  const std::vector<Case> cases{
      {0.5, {false, 60}},  {1.7, {false, 120}}, {0.05, {false, 12}}, {0, {false, 12}},
      {-0.3, {false, 12}}, {nan, {false, 12}},  {1, {false, 120}},   {std::nullopt, {true, 12}},
  };
  for (const Case& c : cases) {
    // Prints -99 for the empty case so a failure still shows which row failed.
    EXPECT_EQ(PairedDayBars::bar(c.value, 120), c.bar) << (c.value ? *c.value : -99);
  }
}

// Seven days with this week at 0.1 to 0.7 and last week at 0.12 to 0.48 for Monday to Thursday
// only. Only Thursday gets the flag that the label test below treats as today. Tuesday's last-week
// value is then removed so one column shows the clear slot.
std::vector<DayPair> week() {
  const QStringList names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::vector<DayPair> days;
  for (int i = 0; i < 7; ++i) {
    days.push_back({names[i], 0.1 * (i + 1), i < 4 ? std::optional<double>(0.12 * (i + 1)) : std::nullopt, i == 3,
                    names[i] + QStringLiteral(": this week and last week")});
  }
  days[1].before.reset();
  return days;
}

TEST(WeekPartsTest, SevenEqualColumnsEachReadOnceByItsLabel) {
  PairedDayBars chart(week(), 120);
  // 700 px over seven columns gives the 100 px each that is checked below.
  layOut(chart, 700);
  const std::vector<QWidget*> columns = chart.columns();
  ASSERT_EQ(columns.size(), 7u);
  for (QWidget* column : columns) {
    EXPECT_EQ(column->width(), 100);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(column);
    // No children: the bars and label inside a column are read only through the column's own name.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_TRUE(element->text(QAccessible::Name).endsWith(QStringLiteral(": this week and last week")));
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(columns[0])->text(QAccessible::Name),
            QStringLiteral("Mon: this week and last week"));
  // Today's label is semibold in the label colour, the others quiet.
  EXPECT_EQ(lineText(*columns[3], "Thu")->look().style, (TextStyle{11, 600}));
  EXPECT_EQ(lineText(*columns[3], "Thu")->look().color, &Palette::label());
  EXPECT_EQ(lineText(*columns[0], "Mon")->look().style, (TextStyle{11, 400}));
  EXPECT_EQ(lineText(*columns[0], "Mon")->look().color, &Palette::secondaryLabel());
}

TEST(WeekPartsTest, AnAbsentWeekLeavesAClearSlotSoTheOtherBarStaysInPlace) {
  PairedDayBars chart(week(), 120);
  layOut(chart, 700);
  const auto barsOf = [](QWidget* column) { return column->findChildren<DayBar*>(); };
  const QList<DayBar*> full = barsOf(chart.columns()[0]);
  const QList<DayBar*> missing = barsOf(chart.columns()[1]);
  ASSERT_EQ(full.size(), 2);
  ASSERT_EQ(missing.size(), 2);
  EXPECT_TRUE(missing[0]->bar().isClear);
  EXPECT_EQ(missing[0]->size(), QSize(12, 12));
  EXPECT_EQ(&missing[0]->color(), &PairedDayBars::beforeColor());
  EXPECT_EQ(&missing[1]->color(), &Palette::data());
  // Same place in the column as where last week's bar is drawn.
  EXPECT_EQ(missing[1]->x(), full[1]->x());
  // The slot is 12 px wide and the bars sit 4 px apart.
  EXPECT_EQ(missing[1]->x() - missing[0]->x(), 12 + 4);
  // Bottom-aligned in the 120 px area, 8 px above the label.
  const QRect now = geometryIn(*chart.columns()[0], *full[1]);
  // Monday's values, 0.12 and 0.1 of 120, give 14.4 and 12; the bars are 14 and 12 high.
  EXPECT_EQ(now.height(), 14);
  EXPECT_EQ(geometryIn(*chart.columns()[0], *full[0]).height(), 12);
  // `QRect::bottom` is inclusive, so +1 is the bar's lower edge, flush with the 120 px area.
  EXPECT_EQ(now.bottom() + 1, 120);
  // 120 px area plus the 8 px gap puts the label at 128.
  EXPECT_EQ(geometryIn(*chart.columns()[0], *lineText(*chart.columns()[0], "Mon")).top(), 128);
  // Nothing drawn in the clear slot.
  const QImage image = RowTest::overWhite(chart);
  const QRect slot = geometryIn(chart, *missing[0]);
  // The clear slot paints nothing, so its centre stays white.
  EXPECT_TRUE(RowTest::near(image.pixelColor(slot.center()), Qt::white));
  const QRect bar = geometryIn(chart, *missing[1]);
  EXPECT_FALSE(RowTest::near(image.pixelColor(bar.center()), Qt::white));
}

TEST(WeekPartsTest, RenderOfTheWeekBarsAndLegend) {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&sheet);
  auto* legend = new QHBoxLayout;
  legend->addWidget(new LegendDot("Last week", PairedDayBars::beforeColor()));
  legend->addWidget(new LegendDot("This week", Palette::data()));
  legend->addStretch(1);
  column->addLayout(legend);
  std::vector<DayPair> days = week();
  // One over-full day, capped at the area, and one zero day, drawn as the stub, appear in the
  // picture.
  days[5].now = 1.7;
  days[6].now = 0;
  column->addWidget(new PairedDayBars(days, 120));
  sheet.resize(420, sheet.sizeHint().height());
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "week-parts");
  EXPECT_EQ(renders.light.width(), 420);
  // The two appearances must give different pictures.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace week_parts_test
