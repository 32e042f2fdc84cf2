/*
 * Checks the window's row widgets. `GroupRow` is an app group row with optional process lines, a
 * disclosure chevron, background, icon and tap callback. `MiniTile` is a small figure tile and
 * `AwakeNoticeView` a warning notice. `appRow` and `twoLines` give every `GroupRow` test the same
 * fields, so each test varies only process lines, expansion, selection and tap handler. The file
 * ends with a light and dark render of all of them together.
 */
#include "design/WindowRows.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Chip.h"
#include "design/NameLine.h"
#include "design/Sparkline.h"
#include "design/WrappedText.h"
#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace window_rows_test {

using RowTest::layOut;
using RowTest::lineText;

// Fixed name, meta, sparkline, scale, usual level and value for every test. Only the arguments and
// fields a test sets afterwards differ between rows.
GroupRow::Fields appRow(std::vector<SubRowValue> subRows, bool expanded, bool selected,
                        std::function<void()> onTap = {}) {
  GroupRow::Fields fields;
  fields.icon = GroupIcon::symbol("app");
  fields.name = "Safari";
  fields.meta = QStringLiteral("3 processes");
  fields.sparkline = {1, 3, 2, 5, 4, 6, 3, 7};
  fields.slotCount = 10;
  fields.scale = 8;
  fields.usual = 3;
  fields.value = "6.2 W";
  fields.subRows = std::move(subRows);
  fields.isExpanded = expanded;
  fields.isSelected = selected;
  fields.onTap = std::move(onTap);
  return fields;
}

// Both lines share the id "1", and only the first has a secondary value ("12 %"), which an
// expanded row must not show.
const std::vector<SubRowValue> twoLines{{"1", "Safari Web Content", "4.1 W", QStringLiteral("12 %")},
                                        {"1", "Safari Networking", "0.3 W", std::nullopt}};

TEST(WindowRowsTest, HintAndBackgroundFollowTheFlags) {
  // The first flag means the row has process lines and the second that it is expanded. Without
  // lines there is no hint at all.
  EXPECT_EQ(GroupRow::hint(true, false), QStringLiteral("Shows its processes"));
  EXPECT_EQ(GroupRow::hint(true, true), QStringLiteral("Hides its processes"));
  EXPECT_EQ(GroupRow::hint(false, true), QString());
  EXPECT_EQ(GroupRow::hint(false, false), QString());

  // The first flag brings the open fill with a 14 px radius, and the second adds a 1.5 px
  // data-colour border at 0.45 opacity. The second flag alone gives no fill.
  EXPECT_TRUE(GroupRow::background(false, false).isEmpty());
  const RowBackground open = GroupRow::background(true, false);
  EXPECT_EQ(open.fill, &Palette::open());
  EXPECT_EQ(open.border, nullptr);
  EXPECT_EQ(open.radius, 14);
  const RowBackground both = GroupRow::background(true, true);
  EXPECT_EQ(both.fill, &Palette::open());
  EXPECT_EQ(both.border, &Palette::data());
  EXPECT_EQ(both.borderOpacity, 0.45);
  EXPECT_EQ(both.borderWidth, 1.5);
  EXPECT_EQ(GroupRow::background(false, true).fill, nullptr);
}

TEST(WindowRowsTest, AChevronOnlyWithProcessLinesPointingDownWhenExpanded) {
  // A row without process lines has no chevron and an empty accessible description, but is still a
  // button.
  GroupRow without(appRow({}, false, false));
  EXPECT_TRUE(without.findChildren<DisclosureChevron*>().isEmpty());
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&without);
  EXPECT_EQ(element->text(QAccessible::Description), QString());
  EXPECT_EQ(element->role(), QAccessible::Button);

  GroupRow collapsed(appRow(twoLines, false, false));
  auto* chevron = collapsed.findChild<DisclosureChevron*>();
  ASSERT_NE(chevron, nullptr);
  EXPECT_FALSE(chevron->isExpanded());
  // The chevron points right (0°) when collapsed and down (90°) when expanded.
  EXPECT_EQ(DisclosureChevron::angle(false), 0);
  // Collapsed, the row creates no process line widgets even though it has two lines.
  EXPECT_TRUE(collapsed.processLines().empty());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&collapsed)->text(QAccessible::Description),
            QStringLiteral("Shows its processes"));

  GroupRow expanded(appRow(twoLines, true, true));
  ASSERT_NE(expanded.findChild<DisclosureChevron*>(), nullptr);
  EXPECT_TRUE(expanded.findChild<DisclosureChevron*>()->isExpanded());
  EXPECT_EQ(DisclosureChevron::angle(true), 90);
  QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(&expanded);
  EXPECT_EQ(selected->text(QAccessible::Description), QStringLiteral("Hides its processes"));
  // The selected flag reaches the accessible state; the unselected row does not report it.
  EXPECT_TRUE(selected->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(&collapsed)->state().selected);
}

TEST(WindowRowsTest, ExpandedRowShowsItsLinesInListOrderWithoutSecondaryValues) {
  GroupRow row(appRow(twoLines, true, false));
  layOut(row, 600);
  // The main row, two 24 px lines and 6 px below them.
  EXPECT_EQ(row.height(), 40 + 2 * 24 + 6);
  const std::vector<QWidget*> lines = row.processLines();
  ASSERT_EQ(lines.size(), 2u);
  // Both lines have the id "1": each is still shown, in order.
  EXPECT_LT(lines[0]->y(), lines[1]->y());
  EXPECT_NE(lineText(*lines[0], "Safari Web Content"), nullptr);
  EXPECT_NE(lineText(*lines[1], "Safari Networking"), nullptr);
  // The secondary value is missing anywhere in the row, not just in the first line.
  EXPECT_EQ(lineText(row, "12 %"), nullptr);
  const LineText* name = lineText(*lines[0], "Safari Web Content");
  EXPECT_EQ(RowTest::geometryIn(*lines[0], *name).left(), 58);
  EXPECT_EQ(name->look().color, &Palette::secondaryLabel());
  EXPECT_EQ(name->look().style, (TextStyle{12}));
  const LineText* value = lineText(*lines[0], "4.1 W");
  // `QRect::right` is inclusive: 600 − 16 inset − 1 = 583.
  EXPECT_EQ(RowTest::geometryIn(*lines[0], *value).right(), 600 - 16 - 1);
  // Each line is one element of its own inside the row.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(lines[0])->text(QAccessible::Name),
            QStringLiteral("Safari Web Content, 4.1 W"));
  // The row exposes the lines as separate accessible children alongside its other parts, so more
  // than two.
  EXPECT_GT(element->childCount(), 2);

  GroupRow empty(appRow({}, true, false));
  layOut(empty, 600);
  // Expanded with no lines still adds the 6 px bottom and keeps the open fill: 46 px.
  EXPECT_EQ(empty.height(), 40 + 6);
  EXPECT_EQ(empty.drawnBackground().fill, &Palette::open());

  GroupRow closed(appRow(twoLines, false, false));
  layOut(closed, 600);
  // Collapsed, only the 40 px main row remains.
  EXPECT_EQ(closed.height(), 40);
}

TEST(WindowRowsTest, BackgroundIsInsetAndDrawnOnlyWhenExpandedOrSelected) {
  GroupRow plain(appRow(twoLines, false, false));
  layOut(plain, 400);
  EXPECT_TRUE(plain.drawnBackground().isEmpty());
  // With neither flag nothing is painted, so a point near the top stays white.
  EXPECT_TRUE(RowTest::near(RowTest::overWhite(plain).pixelColor(20, 3), Qt::white));

  GroupRow both(appRow(twoLines, true, true));
  layOut(both, 400);
  // The background is inset 8 px on each side: 400 − 16 = 384 wide, full row height.
  EXPECT_EQ(both.backgroundRect(), QRectF(8, 0, 384, both.height()));
  const QImage image = RowTest::overWhite(both);
  // Outside the inset nothing, inside the open fill, and the outline at its edge.
  EXPECT_TRUE(RowTest::near(image.pixelColor(4, 40), Qt::white));
  EXPECT_TRUE(RowTest::near(image.pixelColor(30, 3), RowTest::blendOverWhite(Palette::open().color(Appearance::light))));
  const QColor edge = image.pixelColor(8, 40);
  EXPECT_FALSE(RowTest::near(edge, RowTest::blendOverWhite(Palette::open().color(Appearance::light))));
}

TEST(WindowRowsTest, IconToneFollowsIsTopForSymbolsOnly) {
  // The tone depends only on `isTop`: data for the top row, neutral otherwise.
  EXPECT_EQ(GroupRow::iconTone(true), IconCircle::Tone::data);
  EXPECT_EQ(GroupRow::iconTone(false), IconCircle::Tone::neutral);
  GroupRow::Fields top = appRow({}, false, false);
  top.isTop = true;
  GroupRow topRow(top);
  ASSERT_NE(topRow.findChild<IconCircle*>(), nullptr);
  EXPECT_EQ(topRow.findChild<IconCircle*>()->tone(), IconCircle::Tone::data);
  GroupRow plain(appRow({}, false, false));
  EXPECT_EQ(plain.findChild<IconCircle*>()->tone(), IconCircle::Tone::neutral);

  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  // An image icon replaces the symbol circle altogether, so `isTop` has no circle to tint, and the
  // image is shown at 28 × 28.
  top.icon = GroupIcon::image(picture);
  GroupRow image(top);
  EXPECT_EQ(image.findChild<IconCircle*>(), nullptr);
  ASSERT_NE(image.findChild<GroupIconView*>(), nullptr);
  EXPECT_EQ(image.findChild<GroupIconView*>()->size(), QSize(28, 28));
}

TEST(WindowRowsTest, AClickAnywhereOnTheMainRowTapsOnceAndProcessLinesDoNothing) {
  int taps = 0;
  GroupRow::Fields fields = appRow(twoLines, true, false, [&taps] { ++taps; });
  // The chip text "High" is shown as a severity chip.
  fields.chip = QStringLiteral("High");
  GroupRow row(std::move(fields));
  layOut(row, 600);
  QWidget& main = row.mainRow();
  EXPECT_EQ(main.height(), 40);
  ASSERT_NE(row.findChild<Chip*>(), nullptr);
  EXPECT_EQ(row.findChild<Chip*>()->kind(), Chip::Kind::severity);
  // In the gap between the name group and the chip, on the name, on the trend line.
  const QRect name = RowTest::geometryIn(main, *main.findChild<NameLine*>());
  const QRect sparkline = RowTest::geometryIn(main, *main.findChild<SparklineView*>());
  EXPECT_EQ(sparkline.size(), QSize(88, 24));
  // A point in the gap, the name, the sparkline and the lower-left corner. Each click goes to
  // whatever child lies there, or the main row, in that widget's own coordinates. Reaching 4 means
  // every child passes the click on as exactly one tap.
  for (const QPoint point : {QPoint(300, 4), name.center(), sparkline.center(), QPoint(2, 38)}) {
    QWidget* target = main.childAt(point) != nullptr ? main.childAt(point) : &main;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&main, point));
  }
  EXPECT_EQ(taps, 4);
  for (QWidget* line : row.processLines()) {
    // Clicks on the expanded process lines must not call the row's handler.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(100, 10));
  }
  EXPECT_EQ(taps, 4);
  // A tap on a row without process lines still calls back.
  GroupRow bare(appRow({}, false, false, [&taps] { ++taps; }));
  layOut(bare, 600);
  // The main row still taps when there is no chevron or line below it, bringing the count to 5.
  QTest::mouseClick(&bare.mainRow(), Qt::LeftButton, {}, QPoint(500, 20));
  EXPECT_EQ(taps, 5);
}

TEST(WindowRowsTest, MiniTileRaisesOnlyItsFigure) {
  // Only the value's colour changes with the flag: warn when elevated, label otherwise; label,
  // unit and detail stay secondary.
  EXPECT_EQ(&MiniTile::valueColor(true), &Palette::warn());
  EXPECT_EQ(&MiniTile::valueColor(false), &Palette::label());
  for (bool elevated : {false, true}) {
    MiniTile tile({"Memory", "14.2", QStringLiteral("GB"), QStringLiteral("of 16 GB"), elevated});
    auto* figure = tile.findChild<FigureLine*>();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->valueLook().color, elevated ? &Palette::warn() : &Palette::label());
    EXPECT_EQ(figure->valueLook().style, TextStyle::rounded17);
    EXPECT_EQ(figure->unit()->color, &Palette::secondaryLabel());
    EXPECT_EQ(lineText(tile, "Memory")->look().color, &Palette::secondaryLabel());
    EXPECT_EQ(lineText(tile, "of 16 GB")->look().color, &Palette::secondaryLabel());
    // The tile reads as one name: label, value with unit, and detail joined by ", ".
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&tile)->text(QAccessible::Name),
              QStringLiteral("Memory, 14.2 GB, of 16 GB"));
  }
  MiniTile bare({"Swap", "0", std::nullopt, std::nullopt, false});
  // With no unit and no detail only one `LineText` remains, and the figure carries no unit.
  EXPECT_EQ(bare.findChildren<LineText*>().size(), 1);
  EXPECT_FALSE(bare.findChild<FigureLine*>()->unit().has_value());
  EXPECT_EQ(bare.drawnBackground().fill, &Palette::windowCard());
  EXPECT_EQ(bare.drawnBackground().radius, 16);
}

TEST(WindowRowsTest, AwakeNoticeIsOneElementOnTheSoftWarningFill) {
  // The notice uses the soft warning fill, a moon in a card-on-warning circle and its subtitle in
  // the warn colour. It reads as a single accessible element named by title and subtitle.
  AwakeNoticeView notice("Something keeps the computer awake", "caffeinate · for 2 h");
  EXPECT_EQ(notice.drawnBackground().fill, &Palette::warnSoft());
  ASSERT_NE(notice.findChild<IconCircle*>(), nullptr);
  EXPECT_EQ(notice.findChild<IconCircle*>()->tone(), IconCircle::Tone::cardOnWarning);
  EXPECT_EQ(notice.findChild<IconCircle*>()->symbol(), "moon");
  EXPECT_EQ(lineText(notice, "caffeinate · for 2 h")->look().color, &Palette::warn());
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&notice);
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_EQ(element->text(QAccessible::Name),
            QStringLiteral("Something keeps the computer awake, caffeinate · for 2 h"));
}

TEST(WindowRowsTest, AwakeNoticeWrapsALongTitleInsteadOfCuttingIt) {
  const QString title = QStringLiteral("Some Long App Name Helper is keeping your computer awake");
  AwakeNoticeView notice(title, "9 h without sleep");
  const WrappedText* shown = notice.findChild<WrappedText*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), title);
  // Height at a wide 900 px, falling back to the size hint when `heightForWidth` gives no positive
  // value.
  const int wide = notice.heightForWidth(900) > 0 ? notice.heightForWidth(900) : notice.sizeHint().height();
  // Sized at 260 px to its own `heightForWidth`, then shown and events processed so the layout is
  // applied before measuring.
  notice.resize(260, notice.heightForWidth(260));
  notice.show();
  QApplication::processEvents();
  // At 260 px the title wraps onto more than one line.
  EXPECT_GT(shown->lineCount(shown->width()), 1);
  // Every line of the title fits inside the notice.
  EXPECT_GT(notice.height(), wide);
  EXPECT_LE(shown->geometry().bottom(), notice.height());
  EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
}

TEST(WindowRowsTest, RenderOfTheWindowRows) {
  // A window card holding the top expanded, selected row with a chip and a collapsed row. Below
  // them come a quiet symbol row without meta, three tiles from full to bare, and the awake
  // notice.
  Backdrop sheet;
  sheet.setBackground({.fill = &Palette::windowCard()});
  auto* column = new QVBoxLayout(&sheet);
  column->setSpacing(8);
  GroupRow::Fields top = appRow(twoLines, true, true);
  top.isTop = true;
  top.chip = QStringLiteral("High");
  column->addWidget(new GroupRow(top));
  column->addWidget(new GroupRow(appRow(twoLines, false, false)));
  GroupRow::Fields quiet = appRow({}, false, false);
  quiet.name = "kernel_task";
  quiet.meta.reset();
  quiet.icon = GroupIcon::symbol("gearshape");
  column->addWidget(new GroupRow(quiet));
  auto* tiles = new QHBoxLayout;
  tiles->addWidget(new MiniTile({"Memory", "14.2", QStringLiteral("GB"), QStringLiteral("of 16 GB"), true}));
  tiles->addWidget(new MiniTile({"Disk writes", "12", QStringLiteral("MB/s"), std::nullopt, false}));
  tiles->addWidget(new MiniTile({"Swap", "0", std::nullopt, std::nullopt, false}));
  column->addLayout(tiles);
  column->addWidget(new AwakeNoticeView("Something keeps the computer awake", "caffeinate · for 2 h"));
  // Uses the height for 640 px when the sheet gives one, else its size hint.
  sheet.resize(640, sheet.heightForWidth(640) > 0 ? sheet.heightForWidth(640) : sheet.sizeHint().height());
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "window-rows");
  EXPECT_EQ(renders.light.width(), 640);
  // The two appearances must give different pictures.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace window_rows_test
