/*
 * Checks the row widgets in four ways: by their static rules (fill widths, opacities, colours,
 * text styles), by the geometry they take once laid out, by pixels drawn over white in the light
 * appearance, and by what the accessibility layer reads. Most tests build one widget and settle it
 * at a width with layOut. They then sample pixels and compare them, within a tolerance, to palette
 * colours blended over white. One test draws every row together on a window surface in both
 * appearances.
 */
#include "design/Rows.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

#include <limits>

#include "design/AccessibleElement.h"
#include "design/RowLayout.h"
#include "design/Chip.h"
#include "design/Sparkline.h"
#include "design/Surface.h"
#include "design/WrappedText.h"
#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace rows_test {

using RowTest::layOut;
using RowTest::lineText;
using Tone = IconCircle::Tone;

// A quiet NaN fraction, fed to fillWidth beside zero and negative fractions to show that each of
// them still yields the 8 px pill.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A solid 8 by 8 image. Two calls with the same colour give two separate images with equal pixels,
// which the icon equality test relies on.
QImage pattern(QColor colour) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Each case is a track width, a fraction and the expected fill. The fill is the fraction of the
// width: 0.5 of 200 gives 100. It is floored at 8 (0, -1 and NaN all give 8, and so does 0.1 of
// 10, which is 1) and capped at the track (1.5 of 200 gives 200, 2 of 150 gives 150).
TEST(RowsTest, FillWidthsOfTheBarsKeepAnEightPixelPillAndNeverPassTheTrack) {
  struct Case {
    double width;
    double fraction;
    double fill;
  };
  const std::vector<Case> cases{
      // The popover's rows on 200 px, and a narrow track.
      {200, 0, 8},   {200, -1, 8}, {200, nan, 8}, {200, 0.5, 100}, {200, 1.5, 200},
      {200, 1, 200}, {10, 0.1, 8},
      // The consumer rows' fixed 150 px bar.
      {150, 0, 8},   {150, 2, 150},
  };
  // The width and fraction are streamed so that a failing case names itself.
  for (const Case& c : cases) {
    EXPECT_EQ(ProportionBar::fillWidth(c.width, c.fraction), c.fill) << c.width << " " << c.fraction;
  }
  // A prominent bar's fill is opaque and a quiet one's is drawn at 0.55; the bar row test blends
  // that value over white.
  EXPECT_EQ(ProportionBar::fillOpacity(true), 1.0);
  EXPECT_EQ(ProportionBar::fillOpacity(false), 0.55);
}

// A fraction of 0.5 on a 200 px bar fills x 0 to 100. So x 90 must show the data colour, and x 110
// the glass track blended over white.
TEST(RowsTest, BarRowDrawsItsFillOverTheTrackAtTheRowsWidth) {
  PopoverBarRow row({GroupIcon::symbol("app"), "Safari", "12 min", 0.5, true});
  layOut(row, 200);
  // The x samples below are in row coordinates, so they hold only if the bar spans the row's full
  // 200 px.
  ASSERT_EQ(row.bar().width(), 200);
  const QImage image = RowTest::overWhite(row);
  const int y = row.bar().geometry().center().y();
  EXPECT_TRUE(RowTest::near(image.pixelColor(90, y), Palette::data().color(Appearance::light)));
  EXPECT_TRUE(RowTest::near(image.pixelColor(110, y), RowTest::blendOverWhite(Palette::trackOnGlass().color(Appearance::light))));

  // A fraction of 0 gives the 8 px pill. So x 4 lies inside the pill, drawn at the quiet 0.55
  // opacity and checked with a wider tolerance of 12, and x 20 lies on the bare track.
  PopoverBarRow quiet({GroupIcon::symbol("app"), "Mail", "1 min", 0, false});
  layOut(quiet, 200);
  const QImage pill = RowTest::overWhite(quiet);
  const int pillY = quiet.bar().geometry().center().y();
  EXPECT_TRUE(RowTest::near(pill.pixelColor(4, pillY), RowTest::blendOverWhite(Palette::data().color(Appearance::light), 0.55), 12));
  EXPECT_TRUE(RowTest::near(pill.pixelColor(20, pillY), RowTest::blendOverWhite(Palette::trackOnGlass().color(Appearance::light))));
}

// Colours are compared by address, so each tone must hand back the very palette entry, not an
// equal copy of it.
TEST(RowsTest, IconCircleTonesPairAGlyphColourWithAFill) {
  struct Case {
    Tone tone;
    const DynamicColor& glyph;
    const DynamicColor& fill;
  };
  const std::vector<Case> cases{
      {Tone::neutral, Palette::secondaryLabel(), Palette::trackOnGlass()},
      {Tone::data, Palette::data(), Palette::dataSoft()},
      {Tone::warning, Palette::warn(), Palette::warnSoft()},
      {Tone::cardOnWarning, Palette::warnDot(), Palette::knob()},
  };
  for (const Case& c : cases) {
    const IconCircle::Colors colors = IconCircle::colors(c.tone);
    EXPECT_EQ(colors.glyph, &c.glyph) << int(c.tone);
    EXPECT_EQ(colors.fill, &c.fill) << int(c.tone);
  }

  // Drawn: the knob-coloured circle, the warning dot's glyph inside it, and
  // nothing outside the circle.
  IconCircle circle("moon", Tone::cardOnWarning, 28, 14);
  // Filling with transparent means that any pixel the circle does not paint keeps alpha 0, as the
  // corner check below needs.
  QImage image(28, 28, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  circle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  // (14, 2) lies just inside the top of the 28 px circle, above the 14 px glyph, so it shows the
  // plain fill.
  EXPECT_TRUE(RowTest::near(image.pixelColor(14, 2), Palette::knob().color(Appearance::light)));
  const QColor dot = Palette::warnDot().color(Appearance::light);
  int inked = 0;
  // A 14 px glyph centred in 28 px covers columns and rows 7 to 20; only that square is searched
  // for glyph ink.
  for (int y = 7; y < 21; ++y) {
    for (int x = 7; x < 21; ++x) {
      inked += RowTest::near(image.pixelColor(x, y), dot, 30) ? 1 : 0;
    }
  }
  // More than 10 pixels near the dot colour shows a glyph was drawn, without tying the test to its
  // shape.
  EXPECT_GT(inked, 10);
  EXPECT_EQ(circle.size(), QSize(28, 28));
}

// Symbols compare by name and images by their pixels. A symbol never equals an image, not even an
// empty name against a null image.
TEST(RowsTest, GroupIconsCompareByKindAndContent) {
  EXPECT_EQ(GroupIcon::symbol("app"), GroupIcon::symbol("app"));
  EXPECT_NE(GroupIcon::symbol("app"), GroupIcon::symbol("cpu"));
  // Images by their pixels, not by object.
  EXPECT_EQ(GroupIcon::image(pattern(Qt::red)), GroupIcon::image(pattern(Qt::red)));
  EXPECT_NE(GroupIcon::image(pattern(Qt::red)), GroupIcon::image(pattern(Qt::blue)));
  // Never a symbol, whatever the name.
  EXPECT_NE(GroupIcon::symbol(""), GroupIcon::image(QImage()));
  EXPECT_NE(GroupIcon::symbol("app"), GroupIcon::image(pattern(Qt::red)));
}

TEST(RowsTest, GroupIconViewDrawsASymbolAtNineTenthsAndAnImageStretchedSmoothly) {
  // Nine tenths of 20 gives 18, the glyph's square.
  EXPECT_EQ(GroupIconView::glyphSize(20), 18);
  GroupIconView symbol(GroupIcon::symbol("app"), 20);
  EXPECT_EQ(symbol.size(), QSize(20, 20));
  QImage drawn(20, 20, QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  symbol.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  // A default QRect is null, and OR-ing a null rect with a pixel rect gives that pixel rect, so
  // the first inked pixel starts the box.
  QRect ink;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (drawn.pixelColor(x, y).alpha() > 0) {
        ink |= QRect(x, y, 1, 1);
      }
    }
  }
  EXPECT_FALSE(ink.isEmpty());
  // Centred, and inside the 18 px glyph square.
  EXPECT_GE(ink.left(), 1);
  // 18 px centred in 20 leaves 1 px on each side, so all ink must lie in columns 1 to 18.
  EXPECT_LE(ink.right(), 18);

  // A black and a white pixel stretched to 20 px wide. Smooth scaling leaves a grey between them
  // at x 10, while x 1 stays near black; the red channel stands in for the grey level.
  QImage source(2, 1, QImage::Format_ARGB32);
  source.setPixelColor(0, 0, Qt::black);
  source.setPixelColor(1, 0, Qt::white);
  GroupIconView image(GroupIcon::image(source), 20);
  const QImage scaled = RowTest::overWhite(image);
  // Smooth scaling blends the two pixels in the middle.
  const QColor middle = scaled.pixelColor(10, 10);
  EXPECT_GT(middle.red(), 40);
  EXPECT_LT(middle.red(), 215);
  EXPECT_LT(scaled.pixelColor(1, 10).red(), 40);
}

// Each emphasis must set only the sparkline's opacity (1, 0.55 or 0.35). The name and value
// styles, the 56 by 22 trend line and the absence of a chip are the same for all three.
TEST(RowsTest, PopoverGroupRowEmphasisChangesOnlyTheSparklinesOpacity) {
  struct Case {
    PopoverGroupRow::Emphasis emphasis;
    double opacity;
  };
  for (const Case& c : std::vector<Case>{{PopoverGroupRow::Emphasis::top, 1.0},
                                         {PopoverGroupRow::Emphasis::normal, 0.55},
                                         {PopoverGroupRow::Emphasis::rest, 0.35}}) {
    PopoverGroupRow row({GroupIcon::symbol("app"), "Safari", std::nullopt, {1, 2, 3, 4, 5, 6}, 10, 8, 2, "2.4 W",
                         c.emphasis});
    EXPECT_EQ(PopoverGroupRow::sparklineOpacity(c.emphasis), c.opacity);
    EXPECT_EQ(row.sparklineView().sparkline().opacity, c.opacity);
    // The seventh field of the row's data, 2 here, is what the sparkline receives as its usual
    // level.
    EXPECT_EQ(row.sparklineView().sparkline().usual, 2);
    EXPECT_EQ(row.sparklineView().size(), QSize(56, 22));
    const LineText* name = lineText(row, "Safari");
    const LineText* value = lineText(row, "2.4 W");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(name->look().color, &Palette::label());
    EXPECT_EQ(name->look().style, (TextStyle{13, 400}));
    EXPECT_EQ(value->look().color, &Palette::label());
    EXPECT_EQ(value->look().style, (TextStyle{13, 600}));
    EXPECT_TRUE(value->look().monospacedDigits);
    // No chip is added here because the third field is nullopt.
    EXPECT_TRUE(row.findChildren<Chip*>().isEmpty());
  }
}

// A name far too long for 260 px is cut in the middle with an ellipsis (U+2026). The figure and
// the trend line keep their room, and the "High" chip appears once.
TEST(RowsTest, PopoverGroupRowKeepsItsFiguresAndCutsTheNameInTheMiddle) {
  PopoverGroupRow row({GroupIcon::symbol("app"), "A very long application name that does not fit", "High",
                       {1, 2, 3, 4, 5, 6}, 10, 8, std::nullopt, "1 W", PopoverGroupRow::Emphasis::top});
  layOut(row, 260);
  const LineText* name = lineText(row, "A very long application name that does not fit");
  const LineText* value = lineText(row, "1 W");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(row.findChildren<Chip*>().size(), 1);
  // The figure keeps at least 28 px at the trailing edge, the trend line its 56.
  EXPECT_GE(value->width(), 28);
  // A row 260 px wide ends at column 259, so the figure sits flush against the trailing edge.
  EXPECT_EQ(RowTest::geometryIn(row, *value).right(), 259);
  EXPECT_EQ(row.sparklineView().width(), 56);
  const QString shown = name->currentFit().text;
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith('A'));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("fit")));
  // One element naming its texts; icon and trend line are not read.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_EQ(element->text(QAccessible::Name),
            QStringLiteral("A very long application name that does not fit, High, 1 W"));
}

// Only the neutral tone draws its figure in the secondary label colour; every other tone draws it
// in the warning colour. Both the static rule and the built row are checked, by address.
TEST(RowsTest, AttentionRowShowsNeutralFiguresQuietlyAndOthersAsWarnings) {
  for (Tone tone : {Tone::neutral, Tone::data, Tone::warning, Tone::cardOnWarning}) {
    const DynamicColor& expected = tone == Tone::neutral ? Palette::secondaryLabel() : Palette::warn();
    EXPECT_EQ(&AttentionRow::valueColor(tone), &expected);
    AttentionRow row({"bolt", "Uses a lot of energy", "3.1 W", tone, true});
    const LineText* value = lineText(row, "3.1 W");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->look().color, &expected);
    // The fifth field, true here, adds exactly one disclosure chevron.
    EXPECT_EQ(row.findChildren<DisclosureChevron*>().size(), 1);
  }
  AttentionRow bare({"moon", "Keeps the computer awake", std::nullopt, Tone::neutral, false});
  // The title is a WrappedText, not a LineText, so no LineText at all means a missing figure adds
  // no text of its own.
  EXPECT_TRUE(bare.findChildren<LineText*>().isEmpty());
  EXPECT_TRUE(bare.findChildren<DisclosureChevron*>().isEmpty());
  EXPECT_EQ(bare.findChildren<IconCircle*>().size(), 1);
  EXPECT_EQ(bare.findChildren<WrappedText*>().size(), 1);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&bare)->text(QAccessible::Name),
            QStringLiteral("Keeps the computer awake"));
}

// At 220 px the long title is capped at two lines. The widget's height equals its height for that
// width and lies between two line heights (less 1 px for rounding) and three.
TEST(RowsTest, AttentionTitleWrapsOntoTwoLinesAtMost) {
  const QString title = QStringLiteral(
      "A title long enough to need more than two lines in a narrow row, so the rest of it is cut at its end");
  AttentionRow row({"bolt", title, "3.1 W", Tone::warning, false});
  layOut(row, 220);
  auto* text = row.findChild<WrappedText*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->lineCount(text->width()), 2);
  EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
  const QFontMetricsF metrics(TextStyle{13, 600}.font());
  EXPECT_LT(text->height(), 3 * metrics.height());
  EXPECT_GE(text->height(), 2 * metrics.height() - 1);
}

TEST(RowsTest, RowButtonHighlightsWhenPressedOrHoveredAndKeepsItsPlaceWhenLeft) {
  // The first argument is pressed and the second hovered. Pressed always gives 1, hover alone
  // gives 0.6, and neither gives 0.
  EXPECT_EQ(RowButtonStyle::highlightOpacity(true, true), 1.0);
  EXPECT_EQ(RowButtonStyle::highlightOpacity(true, false), 1.0);
  EXPECT_EQ(RowButtonStyle::highlightOpacity(false, true), 0.6);
  EXPECT_EQ(RowButtonStyle::highlightOpacity(false, false), 0.0);

  auto* row = new AttentionRow({"bolt", "Uses a lot of energy", "3.1 W", Tone::warning, true});
  RowButton button(row, RowButtonStyle{8});
  layOut(button, 300);
  const QSize size = button.size();
  // The style's 8 px inset places the row at x 8 and takes 16 px off its width: 300 - 16 = 284.
  EXPECT_EQ(RowTest::geometryIn(button, *row).left(), 8);
  EXPECT_EQ(row->width(), 300 - 16);
  QSignalSpy clicks(&button, &QAbstractButton::clicked);

  // The local, scene and global positions are all (4, 4), inside the button's left inset.
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovered());
  EXPECT_EQ(button.highlightOpacity(), 0.6);
  const QImage hovered = RowTest::overWhite(button);
  // x 3 lies in the inset left of the row, so it shows the track highlight at the hover opacity
  // and is not covered by the row.
  EXPECT_TRUE(RowTest::near(hovered.pixelColor(3, size.height() / 2),
                            RowTest::blendOverWhite(SurfaceFill::trackOnGlass().color(Appearance::light), 0.6)));

  // Pressed in the gap between the title and the figure: the button takes it.
  const QPoint gap(RowTest::geometryIn(button, *row).center().x() + 60, size.height() / 2);
  // Pressing raises the highlight to 1, and press followed by release gives exactly one click.
  QTest::mousePress(&button, Qt::LeftButton, {}, gap);
  EXPECT_EQ(button.highlightOpacity(), 1.0);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, gap);
  EXPECT_EQ(clicks.count(), 1);

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.isHovered());
  EXPECT_EQ(button.highlightOpacity(), 0.0);
  // After leaving, the size is unchanged and the inset is white again, so the highlight only
  // paints and never adds room.
  EXPECT_EQ(button.size(), size);
  EXPECT_TRUE(RowTest::near(RowTest::overWhite(button).pixelColor(3, size.height() / 2), Qt::white));

  // The button is read as one Button whose name is its row's title and figure.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Uses a lot of energy, 3.1 W"));
}

TEST(RowsTest, ValueWithUnitSetsTheUnitSemiboldAndRoundedOnlyAfterARoundedFigure) {
  // The unit takes the given size and weight 600, and is rounded only when the figure's style is
  // rounded (rounded30 gives true, regular13 gives false).
  EXPECT_EQ(ValueWithUnit::unitStyle(TextStyle::rounded30, 15), (TextStyle{15, 600, true}));
  EXPECT_EQ(ValueWithUnit::unitStyle(TextStyle::regular13, 11), (TextStyle{11, 600, false}));

  ValueWithUnit figure("12.4", QStringLiteral("W"), TextStyle::rounded30, 15);
  ASSERT_TRUE(figure.unit().has_value());
  EXPECT_EQ(figure.unit()->color, &Palette::secondaryLabel());
  EXPECT_EQ(figure.valueLook().color, &Palette::label());
  EXPECT_TRUE(figure.valueLook().monospacedDigits);
  // The figure and unit are read as one name, joined by a space.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&figure)->text(QAccessible::Name), QStringLiteral("12.4 W"));

  // Without a unit the widget is narrower.
  ValueWithUnit alone("12.4", std::nullopt, TextStyle::rounded30, 15);
  EXPECT_FALSE(alone.unit().has_value());
  EXPECT_LT(alone.sizeHint().width(), figure.sizeHint().width());
  // Keeps its ideal size: never squeezed.
  EXPECT_EQ(figure.minimumSizeHint(), figure.sizeHint());
}

TEST(RowsTest, ChartCaptionDrawsDotsBetweenItsTwoLabelsWhichAreReadAlone) {
  // The dotted line is a 1.5 px round-capped stroke in the glass track colour, dashed 0.5 on and 4
  // off.
  const StrokeStyle stroke = ChartCaption::lineStroke();
  EXPECT_EQ(stroke.color, &SurfaceFill::trackOnGlass());
  EXPECT_EQ(stroke.width, 1.5);
  EXPECT_EQ(stroke.cap, Qt::RoundCap);
  EXPECT_EQ(stroke.dashes, (std::vector<double>{0.5, 4}));

  ChartCaption caption("2 h ago", "now");
  layOut(caption, 300);
  const LineText* start = lineText(caption, "2 h ago");
  const LineText* end = lineText(caption, "now");
  auto* line = caption.findChild<ChartCaptionLine*>();
  ASSERT_TRUE(start && end && line);
  EXPECT_EQ(start->look(), (LineTextLook{TextStyle{11}, &Palette::secondaryLabel()}));
  // The labels keep their own widths, with an 8 px gap between each label and the 2 px high line,
  // which takes the rest.
  EXPECT_EQ(line->x(), start->width() + 8);
  EXPECT_EQ(line->x() + line->width() + 8, end->x());
  EXPECT_EQ(line->height(), 2);
  // Not one element: the labels are read as they are, the line not at all.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&caption);
  EXPECT_GE(element->childCount(), 2);
  // lineText returns a const pointer while queryAccessibleInterface takes a non-const object,
  // hence the cast.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<LineText*>(start))->text(QAccessible::Name),
            QStringLiteral("2 h ago"));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(line)->state().invisible);
}

TEST(RowsTest, AScreensLabelTakesThePlaceOfTheCombinedTexts) {
  PopoverBarRow row({GroupIcon::symbol("app"), "Safari", "12 min", 0.5, true});
  // By default the name joins the title and the value with ", ". setLabel replaces it, and the
  // same interface object reads the new label.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Safari, 12 min"));
  AccessibleElement::setLabel(row, "Safari, 12 minutes of CPU");
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Safari, 12 minutes of CPU"));
}

TEST(RowsTest, LineTextShrinksStepByStepToItsMinimumScaleAndThenCuts) {
  // The rounded 28 style with monospaced digits, cut at the end, shrinking to no less than 0.7 of
  // its size.
  const LineTextLook look{TextStyle::rounded28, &Palette::label(), true, Qt::ElideRight, 0.7};
  const QString text = QStringLiteral("1234.5");
  const double full = LineTextFit::width(text, look.style, true);
  // At its full measured width the text keeps size 28 and stays whole.
  EXPECT_EQ(LineTextFit::fit(text, look, full), (LineTextFit::Fit{28, text}));
  // A little too narrow: one half-pixel step smaller.
  const LineTextFit::Fit smaller = LineTextFit::fit(text, look, full - 1);
  EXPECT_LT(smaller.size, 28);
  // The floor is 28 × 0.7 = 19.6.
  EXPECT_GT(smaller.size, 28 * 0.7);
  EXPECT_EQ(smaller.text, text);
  // Far too narrow: the smallest size, cut.
  const LineTextFit::Fit cut = LineTextFit::fit(text, look, full / 2);
  // At half the width even 19.6 does not fit, so the size stays at 19.6 and the text is cut with a
  // trailing ellipsis. The cut text, measured at that size, fits the half width.
  EXPECT_DOUBLE_EQ(cut.size, 28 * 0.7);
  EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)));
  EXPECT_LE(LineTextFit::width(cut.text, look.style.withSize(cut.size), true), full / 2);
}

// The line measures its text once; a new text is measured anew, and every
// fit is the one the text's own measure gives.
TEST(RowsTest, LineTextMeasuresEachOfItsTextsAnew) {
  const LineTextLook look{TextStyle::rounded28, &Palette::label(), true, Qt::ElideRight, 0.7};
  LineText line(QStringLiteral("12.5"), look);
  const int shortWidth = line.sizeHint().width();
  line.setText(QStringLiteral("1234567.5"));
  const double full = LineTextFit::width(QStringLiteral("1234567.5"), look.style, true);
  // The preferred width is the measured width rounded up.
  EXPECT_EQ(line.sizeHint().width(), int(std::ceil(full)));
  EXPECT_GT(line.sizeHint().width(), shortWidth);
  // The rooms are above, just below and half the full width. In each, the shown fit must equal
  // what fit computes for the width the widget actually took after int truncation.
  for (const double room : {full + 5, full - 1, full / 2}) {
    line.resize(int(room), line.sizeHint().height());
    EXPECT_EQ(line.currentFit(), LineTextFit::fit(QStringLiteral("1234567.5"), look, line.width())) << room;
  }
  // Going back to the short text restores the first preferred width, so nothing measured for the
  // long text lingers.
  line.setText(QStringLiteral("12.5"));
  EXPECT_EQ(line.sizeHint().width(), shortWidth);
}

TEST(RowsTest, RenderOfTheRows) {
  QWidget sheet;
  // The sheet is marked as a window card surface, the surface that the rows' fills are resolved
  // against.
  SurfaceEnvironment::setCardSurface(sheet, CardSurface::window);
  sheet.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&sheet);
  column->setSpacing(10);
  auto* icons = new QHBoxLayout;
  for (Tone tone : {Tone::neutral, Tone::data, Tone::warning, Tone::cardOnWarning}) {
    icons->addWidget(new IconCircle("bolt", tone, 28, 14));
  }
  icons->addWidget(new GroupIconView(GroupIcon::symbol("app"), 20));
  // A 16 by 16 gradient, red rising along x and blue along y up to 240, so a smoothly scaled image
  // shows visible shading.
  QImage gradient(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      gradient.setPixelColor(x, y, QColor(x * 16, 120, y * 16));
    }
  }
  icons->addWidget(new GroupIconView(GroupIcon::image(gradient), 20));
  icons->addStretch(1);
  column->addLayout(icons);
  const std::vector<double> trend{1, 3, 2, 5, 4, 6, 3, 7};
  column->addWidget(new PopoverGroupRow({GroupIcon::symbol("app"), "Safari", "High", trend, 10, 8, 3, "6.2 W",
                                         PopoverGroupRow::Emphasis::top}));
  column->addWidget(new PopoverGroupRow({GroupIcon::symbol("apple.terminal"), "Terminal with a rather long name",
                                         std::nullopt, trend, 10, 8, std::nullopt, "1.1 W",
                                         PopoverGroupRow::Emphasis::rest}));
  column->addWidget(new RowButton(new AttentionRow({"exclamationmark.triangle",
                                                    "Backup has been writing to disk for a long time without a break",
                                                    "2.1 GB", Tone::warning, true}),
                                  RowButtonStyle{8}));
  column->addWidget(new AttentionRow({"moon", "Keeps the display awake", std::nullopt, Tone::neutral, false}));
  column->addWidget(new ValueWithUnit("12.4", QStringLiteral("W"), TextStyle::rounded30, 15), 0, Qt::AlignLeft);
  column->addWidget(new ChartCaption("2 h ago", "now"));
  column->addWidget(new PopoverBarRow({GroupIcon::symbol("app"), "Safari", "42 min", 1, true}));
  column->addWidget(new PopoverBarRow({GroupIcon::symbol("cpu"), "Everything else", "3 min", 0, false}));
  // The height comes from heightForWidth at 352 px, so rows whose text wraps get their full
  // height.
  sheet.resize(352, sheet.heightForWidth(352));
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "rows");
  EXPECT_EQ(renders.light.width(), 352);
  EXPECT_NE(renders.light, renders.dark);
}



TEST(RowsTest, WrappedTextDrawsEachRunInItsOwnColourAndWrapsThemAsOne) {
  // Two runs in different colours, 13 pt, with 2.3 px between lines.
  WrappedText text({{"first half ", &Palette::label()}, {"other half", &Palette::warn()}}, TextStyle{13}, 2.3);
  const QFontMetricsF metrics(TextStyle{13}.font());
  // On a 1000 px line both runs fit on one line, whose height is the font's line height rounded
  // up.
  const int oneLine = text.heightForWidth(1000);
  EXPECT_EQ(oneLine, int(std::ceil(metrics.height())));
  // Wrapped onto two lines, 2.3 px apart.
  const double widest = std::max(metrics.horizontalAdvance("first half"), metrics.horizontalAdvance("other half"));
  // Just wider than the wider half, the text breaks into two lines: two line heights plus the 2.3
  // gap, within 1.5 px.
  EXPECT_NEAR(text.heightForWidth(int(widest) + 2), 2 * metrics.height() + 2.3, 1.5);
  layOut(text, 1000);
  const QImage image = RowTest::overWhite(text);
  // On one line the second run starts after the advance of "first half ", so warning ink may
  // appear only right of this column and label ink left of it.
  const int split = int(metrics.horizontalAdvance("first half "));
  const QColor warn = RowTest::blendOverWhite(Palette::warn().color(Appearance::light));
  const QColor label = RowTest::blendOverWhite(Palette::label().color(Appearance::light));
  int warnLeft = 0, warnRight = 0, labelLeft = 0;
  // Each pixel is counted as warning ink left or right of the split, and as label ink when left of
  // it.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      (x < split ? warnLeft : warnRight) += RowTest::near(pixel, warn, 12) ? 1 : 0;
      labelLeft += x < split && RowTest::near(pixel, label, 12) ? 1 : 0;
    }
  }
  EXPECT_EQ(warnLeft, 0);
  EXPECT_GT(warnRight, 10);
  EXPECT_GT(labelLeft, 10);
  // The text reads as the runs joined in order.
  EXPECT_EQ(text.text(), QStringLiteral("first half other half"));
}



// The row's spacing is 8 and the spacer's minimum is 4. The spacer keeps the spacing on both of
// its sides, so the minimum width is 30 + 8 + 4 + 8 + 30 = 80. At 200 px the spacer takes the
// slack, which puts the right widget at 200 - 30 = 170.
TEST(RowsTest, ASpacerKeepsItsMinimumBesidesTheSpacingOnBothSides) {
  QWidget row;
  auto* layout = RowLayout::row(&row, 8);
  auto* left = new QWidget;
  auto* right = new QWidget;
  left->setFixedSize(30, 10);
  right->setFixedSize(30, 10);
  layout->addWidget(left);
  RowLayout::addSpacer(*layout, 4);
  layout->addWidget(right);
  EXPECT_EQ(row.minimumSizeHint().width(), 30 + 8 + 4 + 8 + 30);
  layOut(row, 200);
  EXPECT_EQ(right->x(), 170);
}

}  // namespace rows_test
