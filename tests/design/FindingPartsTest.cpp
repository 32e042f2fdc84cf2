/*
 * Tests the widgets of the findings screen: filter chips bound to a selection, finding rows, the
 * advice tip block, inner figure tiles and the vertical gauge. Most tests build a widget, lay it
 * out at a set width with the RowTest helpers, then check text fitting, colours, pointer handling
 * and what accessibility reports. Static helpers such as FilterChipButton::look,
 * FindingListRow::background and VerticalGauge::geometry are checked as plain functions. The last
 * test puts every part on a Backdrop and renders it in light and dark through WidgetRender.
 */
#include "design/FindingParts.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

#include "design/Gauge.h"
#include "design/WrappedText.h"
#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace finding_parts_test {

using RowTest::geometryIn;
using RowTest::layOut;
using RowTest::lineText;
using Chips = FilterChips<std::string>;

// A NaN fraction, used to check that the gauge geometry still gives a bounded result.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<Chips::Item> filterItems() {
  // The third chip is disabled, so tests can cover a chip that is selected but cannot be clicked.
  return {{"all", "All", true}, {"open", "Open 3", true}, {"fixed", "Fixed", false}};
}

TEST(FindingPartsTest, ChipLooksBySelectionAndEnabledState) {
  // Selection alone decides weight 600 with card ink on a label fill, whatever the enabled state.
  // Unselected chips use weight 500 on trackOnGlass, with label ink when enabled and
  // secondaryLabel ink when disabled.
  EXPECT_EQ(FilterChipButton::look(true, true),
            (FilterChipButton::Look{TextStyle{12, 600}, &Palette::card(), &Palette::label()}));
  EXPECT_EQ(FilterChipButton::look(true, false),
            (FilterChipButton::Look{TextStyle{12, 600}, &Palette::card(), &Palette::label()}));
  EXPECT_EQ(FilterChipButton::look(false, true),
            (FilterChipButton::Look{TextStyle{12, 500}, &Palette::label(), &Palette::trackOnGlass()}));
  EXPECT_EQ(FilterChipButton::look(false, false),
            (FilterChipButton::Look{TextStyle{12, 500}, &Palette::secondaryLabel(), &Palette::trackOnGlass()}));
}

TEST(FindingPartsTest, ClickingAnEnabledChipSelectsItsId) {
  std::string selection = "all";
  // The binding writes clicks back into selection, and the chips read it to decide which one shows
  // as selected.
  Chips chips(filterItems(), Binding<std::string>::to(selection));
  layOut(chips, chips.sizeHint().width());
  const auto& buttons = chips.chips();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_TRUE(buttons[0]->isSelected());
  EXPECT_FALSE(buttons[1]->isSelected());
  // right() is the last pixel column of the first chip, so this measures a 6 px gap before the
  // next chip.
  EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right() - 1, 6);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(selection, "open");
  EXPECT_FALSE(buttons[0]->isSelected());
  EXPECT_TRUE(buttons[1]->isSelected());
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(buttons[1]);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_TRUE(element->state().selected);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Open 3"));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(buttons[0])->state().selected);
  // Its ideal size: the text with 10 px each side and 3 px above and below.
  const double text = LineTextFit::width("Open 3", TextStyle{12, 600}, true);
  // Rounded up, so the hint is at least the measured text plus the side padding.
  EXPECT_EQ(buttons[1]->sizeHint().width(), int(std::ceil(text + 20)));
}

TEST(FindingPartsTest, ADisabledChipMayBeSelectedButNotClicked) {
  std::string selection = "fixed";
  Chips chips(filterItems(), Binding<std::string>::to(selection));
  layOut(chips, chips.sizeHint().width());
  const auto& buttons = chips.chips();
  EXPECT_TRUE(buttons[2]->isSelected());
  EXPECT_FALSE(buttons[2]->isEnabled());
  EXPECT_EQ(buttons[2]->currentLook().fill, &Palette::label());
  // Clicking the selected disabled chip changes nothing; clicking All moves the selection, and the
  // disabled chip cannot take it back.
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(selection, "all");
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  EXPECT_EQ(selection, "all");

  std::string none = "nothing";
  // A selection that matches no id leaves every chip unselected, with no fallback to the first
  // chip.
  Chips unmatched(filterItems(), Binding<std::string>::to(none));
  for (FilterChipButton* chip : unmatched.chips()) {
    EXPECT_FALSE(chip->isSelected());
  }
  // The environment's state counts too: a disabled ancestor disables every chip.
  QWidget parent;
  auto* nested = new Chips(filterItems(), Binding<std::string>::to(none), &parent);
  // Disabling the parent after construction disables the chips through the inherited enabled
  // state, and their look follows, with secondaryLabel ink.
  parent.setEnabled(false);
  for (FilterChipButton* chip : nested->chips()) {
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_EQ(chip->currentLook().ink, &Palette::secondaryLabel());
  }
  QTest::mouseClick(nested->chips()[0], Qt::LeftButton);
  EXPECT_EQ(none, "nothing");
}

TEST(FindingPartsTest, FindingRowTonesTextsAndBackgrounds) {
  using Tone = FindingListRow::Tone;
  // Open findings take the warning tone and warn cost colour; ended and fixed ones share the
  // secondaryLabel cost colour but differ in icon tone.
  EXPECT_EQ(FindingListRow::iconTone(Tone::open), IconCircle::Tone::warning);
  EXPECT_EQ(FindingListRow::iconTone(Tone::ended), IconCircle::Tone::neutral);
  EXPECT_EQ(FindingListRow::iconTone(Tone::fixed), IconCircle::Tone::data);
  EXPECT_EQ(&FindingListRow::costColor(Tone::open), &Palette::warn());
  EXPECT_EQ(&FindingListRow::costColor(Tone::ended), &Palette::secondaryLabel());
  EXPECT_EQ(&FindingListRow::costColor(Tone::fixed), &Palette::secondaryLabel());
  EXPECT_EQ(FindingListRow::secondLine("Today 09:12", QStringLiteral("New")), QStringLiteral("Today 09:12 · New"));
  // Without a tag the second line is the subtitle alone, with no trailing separator.
  EXPECT_EQ(FindingListRow::secondLine("Today 09:12", std::nullopt), QStringLiteral("Today 09:12"));

  // Only a selected row gets a background; focus alone draws nothing, and focus on a selected row
  // adds the data-coloured border.
  EXPECT_TRUE(FindingListRow::background(false, true).isEmpty());
  EXPECT_TRUE(FindingListRow::background(false, false).isEmpty());
  const RowBackground selected = FindingListRow::background(true, false);
  EXPECT_EQ(selected.fill, &Palette::dataSoft());
  EXPECT_EQ(selected.border, nullptr);
  const RowBackground focused = FindingListRow::background(true, true);
  EXPECT_EQ(focused.fill, &Palette::dataSoft());
  EXPECT_EQ(focused.border, &Palette::data());
  EXPECT_EQ(focused.borderOpacity, 0.45);
  EXPECT_EQ(focused.borderWidth, 1.5);
  EXPECT_EQ(focused.radius, 14);
}

TEST(FindingPartsTest, ACutFindingTitleShowsWholeAsTheRowsTooltip) {
  const QString title = QStringLiteral("Short-lived process storm kept the processor busy");
  // Fields as these tests use them: an icon string, tone, title, subtitle, optional tag, optional
  // cost, selected and focused.
  FindingListRow row({"internaldrive", FindingListRow::Tone::open, title, "Today", std::nullopt, std::nullopt, false, false});
  layOut(row, 304);
  ASSERT_NE(lineText(row, title), nullptr);
  // At 304 px the title is cut, and then the whole title becomes the tooltip.
  EXPECT_NE(lineText(row, title)->currentFit().text, title);
  EXPECT_EQ(row.toolTip(), title);
  // Wide enough for the whole title: no tooltip.
  layOut(row, 900);
  EXPECT_EQ(lineText(row, title)->currentFit().text, title);
  EXPECT_EQ(row.toolTip(), QString());
}

TEST(FindingPartsTest, FindingRowCutsItsSecondLineAtTheEnd) {
  const QString subtitle = QStringLiteral("Backup wrote 2.1 GB in twenty minutes while on battery");
  FindingListRow row({"internaldrive", FindingListRow::Tone::open, "Heavy disk writes", subtitle, QStringLiteral("New"),
                      QStringLiteral("2.1 GB"), true, false});
  layOut(row, 300);
  // The second line is found by its full text, the subtitle and tag joined by " · " as secondLine
  // builds them.
  const LineText* second = lineText(row, subtitle + QStringLiteral(" · New"));
  ASSERT_NE(second, nullptr);
  const QString shown = second->currentFit().text;
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Backup wrote")));
  // The cut keeps the start of the subtitle and ends in an ellipsis character.
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_EQ(lineText(row, "2.1 GB")->look().color, &Palette::warn());
  EXPECT_EQ(row.findChild<IconCircle*>()->tone(), IconCircle::Tone::warning);
  EXPECT_EQ(row.findChild<IconCircle*>()->size(), QSize(30, 30));
  // The padded rectangle takes the pointer, not the texts.
  EXPECT_EQ(row.childAt(geometryIn(row, *second).center()), nullptr);
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_TRUE(element->state().selected);
  // The accessible name joins title, second line and cost with commas, and the selected field
  // shows as the selected state.
  EXPECT_EQ(element->text(QAccessible::Name), "Heavy disk writes, " + subtitle + " · New, 2.1 GB");

  FindingListRow focusedOnly({"internaldrive", FindingListRow::Tone::ended, "Heavy disk writes", "Yesterday",
                              std::nullopt, std::nullopt, false, true});
  layOut(focusedOnly, 300);
  EXPECT_TRUE(focusedOnly.drawnBackground().isEmpty());
  // The pixel near the left edge stays white over the white backing, so nothing is painted for
  // focus alone.
  EXPECT_TRUE(RowTest::near(RowTest::overWhite(focusedOnly).pixelColor(3, focusedOnly.height() / 2), Qt::white));
}

TEST(FindingPartsTest, TipBlockIsReadAsAdviceAndItsTextCanBeSelected) {
  TipBlock tip("Quit the app when you are not using it.");
  EXPECT_EQ(TipBlock::accessibilityLabel("x"), QStringLiteral("Advice: x"));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tip);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Advice: Quit the app when you are not using it."));
  EXPECT_EQ(element->childCount(), 0);
  auto* text = tip.findChild<WrappedText*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isSelectable());
  layOut(tip, 300);
  // A press, a move and a hand-built move event that reports the left button held drag a selection
  // across the text.
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(0, 5));
  QTest::mouseMove(text, QPoint(text->width() - 1, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(text->width() - 1, 5), text->mapToGlobal(QPointF(text->width() - 1, 5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(text, &move);
  EXPECT_TRUE(text->selectedText().startsWith(QStringLiteral("Quit")));
  // Select all and copy.
  QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(text->selectedText(), QStringLiteral("Quit the app when you are not using it."));
  // The clipboard is cleared first, so the check cannot pass on text left from an earlier copy.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Quit the app when you are not using it."));
  EXPECT_EQ(tip.drawnBackground().fill, &Palette::dataSoft());
}

TEST(FindingPartsTest, InnerTileFigureShrinksToSixtyPercentBeforeItIsCut) {
  InnerTile tile("Energy", "123456789.0", QStringLiteral("Wh"));
  auto* figure = tile.findChild<FigureLine*>();
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->valueLook().style, TextStyle::rounded24);
  // The figure may shrink to 0.6 of its 24 px size before any text is cut.
  EXPECT_EQ(figure->valueLook().minimumScale, 0.6);
  EXPECT_EQ(tile.drawnBackground().fill, &Palette::underPage());
  const double full = LineTextFit::width("123456789.0", TextStyle::rounded24, true);
  // The width is 30% of the unshrunk figure plus fixed 28 and 20 px, narrower than even 60% needs,
  // so the figure both shrinks to 24 × 0.6 = 14.4 px and is cut.
  layOut(tile, int(full * 0.3) + 28 + 20, 90);
  EXPECT_DOUBLE_EQ(figure->valueFit().size, 24 * 0.6);
  EXPECT_TRUE(figure->valueFit().text.endsWith(QChar(0x2026)));
  InnerTile bare("Wakes", "12", std::nullopt);
  EXPECT_FALSE(bare.findChild<FigureLine*>()->unit().has_value());
  // Without a unit the accessible name is just the title and the value.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&bare)->text(QAccessible::Name), QStringLiteral("Wakes, 12"));
}

TEST(FindingPartsTest, GaugeGeometry) {
  struct Case {
    double fraction;
    double fill;
    double knob;
  };
  // Cases for a 76 px track and a 10 px width: fill is the fraction of 76, kept between 10 and 76,
  // and knob is fill minus 5. So 0.5 gives 38 and 33, 0.1 would give 7.6 and is raised to 10, a
  // negative value gives 10, and 1.4 or NaN give 76.
  for (const Case& c : std::vector<Case>{{0.5, 38, 33}, {0, 10, 5}, {-2, 10, 5}, {1.4, 76, 71}, {nan, 76, 71},
                                         {1, 76, 71}, {0.1, 10, 5}}) {
    EXPECT_EQ(VerticalGauge::geometry(c.fraction, 76, 10), (VerticalGauge::Geometry{c.fill, c.knob})) << c.fraction;
  }
  // With a knob of 16 on a 10 px track the overhang is (16 − 10)/2 = 3; a knob narrower than the
  // track gives 0, not a negative value.
  EXPECT_EQ(VerticalGauge::overhang(10, 16), 3);
  EXPECT_EQ(VerticalGauge::overhang(10, 8), 0);
}

TEST(FindingPartsTest, GaugeDrawsTheKnobOnTheFillsRoundedTop) {
  VerticalGauge gauge(0.5, Palette::data(), 10, 16);
  gauge.setTrackHeight(76);
  // 16 wide for the knob, and 76 + 2 × 3 overhang = 82 tall.
  EXPECT_EQ(gauge.size(), QSize(16, 82));
  // The gauge marks itself invisible to accessibility, so assistive tools skip it.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&gauge)->state().invisible);
  const QImage image = RowTest::overWhite(gauge);
  // The track's bottom is at 79; the knob's centre 33 above it, at 46: its
  // middle is the knob fill, its ring the gauge colour 8 - 1.5 px out.
  EXPECT_TRUE(RowTest::near(image.pixelColor(8, 46), Palette::knob().color(Appearance::light)));
  // The tolerance of 20 allows for antialiasing on the ring's edge.
  EXPECT_TRUE(RowTest::near(image.pixelColor(8, 46 + 6), Palette::data().color(Appearance::light), 20));
  EXPECT_TRUE(RowTest::near(image.pixelColor(8, 70), Palette::data().color(Appearance::light)));
  // At y 20, above the fill, the pixel is the translucent track blended over white.
  EXPECT_TRUE(RowTest::near(image.pixelColor(8, 20), RowTest::blendOverWhite(Palette::trackOnGlass().color(Appearance::light))));
}

TEST(FindingPartsTest, RenderOfTheFindingParts) {
  Backdrop sheet;
  // The sheet sits on windowCard, the way the parts appear on screen.
  sheet.setBackground({.fill = &Palette::windowCard()});
  auto* column = new QVBoxLayout(&sheet);
  std::string selection = "open";
  column->addWidget(new Chips(filterItems(), Binding<std::string>::to(selection)), 0, Qt::AlignLeft);
  column->addWidget(new FindingListRow({"internaldrive", FindingListRow::Tone::open, "Heavy disk writes",
                                        "Backup wrote 2.1 GB in twenty minutes", QStringLiteral("New"),
                                        QStringLiteral("2.1 GB"), true, true}));
  column->addWidget(new FindingListRow({"moon", FindingListRow::Tone::ended, "Kept awake", "Yesterday",
                                        std::nullopt, QStringLiteral("3 h"), false, false}));
  column->addWidget(new FindingListRow({"checkmark.seal", FindingListRow::Tone::fixed, "Fast drain", "Last week",
                                        QStringLiteral("Fixed"), std::nullopt, true, false}));
  auto* tiles = new QHBoxLayout;
  tiles->addWidget(new InnerTile("Energy", "4.2", QStringLiteral("Wh")));
  tiles->addWidget(new InnerTile("Wakes", "12", std::nullopt));
  auto* gauges = new QHBoxLayout;
  for (double fraction : {0.0, 0.35, 0.8, 1.4}) {
    // The gauge over 1 gets the warn colour and draws clamped at full height.
    auto* gauge = new VerticalGauge(fraction, fraction > 1 ? Palette::warn() : Palette::data(), 10, 16);
    gauge->setTrackHeight(76);
    gauges->addWidget(gauge);
  }
  tiles->addLayout(gauges);
  column->addLayout(tiles);
  column->addWidget(new TipBlock("Quit the app when you are not using it, or turn off its background refresh in "
                                 "its settings so it stops waking the computer."));
  // heightForWidth lets the wrapped tip text decide how tall the sheet is at 420 px.
  sheet.resize(420, sheet.heightForWidth(420));
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "finding-parts");
  EXPECT_EQ(renders.light.width(), 420);
  // The light and dark renders must differ, which fails if the parts ignore the appearance.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace finding_parts_test
