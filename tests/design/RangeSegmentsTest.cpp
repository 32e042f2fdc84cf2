/*
 * Tests RangeSegmentsControl, built by RangeSegments<Range>::make from items, a Binding, a title
 * and a size, and RangeCaption, which sets a control between a start and an end label. They check
 * segment and track sizes at both sizes, and how clicks or refresh write through the binding and
 * slide the knob with its spring easing. They also cover tooltips and accessibility, the dark
 * knob, keyboard focus rings, and the caption's emphasis, centring and dotted rules. Selection
 * holds the bound value and counts writes, so a test can tell a rewrite from no write.
 */
#include "design/RangeSegments.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Surface.h"
#include "design/TextLabel.h"
#include "tests/support/qt/WidgetRender.h"

namespace range_segments_test {

// month has no item in threeItems, which the no-match test relies on.
enum class Range { hour, day, week, month };
using Segments = RangeSegments<Range>;
using Size = RangeSegmentsControl::Size;

const std::vector<Segments::Item> threeItems{
    {Range::hour, QStringLiteral("1H"), QStringLiteral("Last hour")},
    {Range::day, QStringLiteral("24H"), QStringLiteral("Last 24 hours")},
    {Range::week, QStringLiteral("7D"), QStringLiteral("Last 7 days")},
};

// A binding that counts its writes.
struct Selection {
  Range value = Range::hour;
  int writes = 0;
  // Each write through the binding stores the value and bumps writes, so a repeated value still
  // counts.
  Binding<Range> binding() {
    return {[this] { return value; }, [this](Range next) {
              value = next;
              ++writes;
            }};
  }
};

void click(RangeSegmentsControl& control, int index) {
  RangeSegmentButton* segment = control.segment(index);
  // Clicks the middle of the segment, so that segment writes its value.
  QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
}

TEST(RangeSegmentsTest, SegmentsHaveTheirMinimumSizesAndTheControlFollowsFromThem) {
  Selection selection;
  const std::vector<Segments::Item> words{{Range::hour, QStringLiteral("Hour"), {}},
                                          {Range::day, QStringLiteral("Day"), {}},
                                          {Range::week, QStringLiteral("Week"), {}}};
  std::unique_ptr<RangeSegmentsControl> caption(
      Segments::make(words, selection.binding(), QStringLiteral("Range"), Size::caption));
  // Three 30-point segments, two 2-point gaps and 2 points of track padding on each side give the
  // 98-point minimum, 90 + 4 + 4. The height is 18 + 2 + 2 = 22.
  EXPECT_GE(caption->sizeHint().width(), 98);
  EXPECT_EQ(caption->sizeHint().height(), 22);
  for (int index = 0; index < 3; ++index) {
    EXPECT_GE(caption->segment(index)->width(), 30);
    EXPECT_EQ(caption->segment(index)->height(), 18);
    EXPECT_EQ(caption->segment(index)->font(), (TextStyle{11, 600}.font()));
  }
  // geometry().right() is one less than the right edge, hence the −1 when measuring the 2-point
  // gap.
  EXPECT_EQ(caption->segment(1)->x() - caption->segment(0)->geometry().right() - 1, 2);

  std::unique_ptr<RangeSegmentsControl> header(
      Segments::make(words, selection.binding(), QStringLiteral("Range"), Size::header));
  for (int index = 0; index < 3; ++index) {
    EXPECT_GE(header->segment(index)->width(), 42);
    EXPECT_EQ(header->segment(index)->height(), 22);
    EXPECT_EQ(header->segment(index)->font(), (TextStyle{12, 600}.font()));
  }
  // Header padding is 3 points, so the first segment starts at (3, 3) and the height is 22 + 3 + 3
  // = 28.
  EXPECT_EQ(header->segment(0)->pos(), QPoint(3, 3));
  EXPECT_EQ(header->sizeHint().height(), 28);

  // A long label widens its segment by its text and 8 on each side.
  std::unique_ptr<RangeSegmentsControl> wide(Segments::make(
      {{Range::hour, QStringLiteral("Since last full charge"), {}}}, selection.binding(), {}, Size::caption));
  const double text = QFontMetricsF(TextStyle{11, 600}.font()).horizontalAdvance(QStringLiteral("Since last full charge"));
  EXPECT_NEAR(wide->segment(0)->width(), text + 16, 1);
}

TEST(RangeSegmentsTest, WithoutItemsOnlyThePaddedTrackIsLeft) {
  Selection selection;
  std::unique_ptr<RangeSegmentsControl> caption(Segments::make({}, selection.binding(), {}, Size::caption));
  std::unique_ptr<RangeSegmentsControl> header(Segments::make({}, selection.binding(), {}, Size::header));
  // With no items only the padding on both sides is left: 2 + 2 for caption and 3 + 3 for header.
  EXPECT_EQ(caption->sizeHint(), QSize(4, 4));
  EXPECT_EQ(header->sizeHint(), QSize(6, 6));
  EXPECT_EQ(caption->count(), 0);
  EXPECT_EQ(caption->knobRect(), std::nullopt);
  // An empty control still renders to an image.
  EXPECT_FALSE(WidgetRender::render(*header, Appearance::light).isNull());
}

TEST(RangeSegmentsTest, ASelectionMatchingNoItemHasNoKnobUntilAClickSelects) {
  Selection selection{Range::month};
  std::unique_ptr<RangeSegmentsControl> control(
      Segments::make(threeItems, selection.binding(), QStringLiteral("Range"), Size::caption));
  control->resize(control->sizeHint());
  EXPECT_EQ(control->selectedIndex(), std::nullopt);
  EXPECT_EQ(control->knobRect(), std::nullopt);
  for (int index = 0; index < 3; ++index) {
    EXPECT_FALSE(control->segment(index)->isSelected());
  }
  click(*control, 1);
  EXPECT_EQ(selection.value, Range::day);
  // One click writes once, and the value now matches segment 1.
  EXPECT_EQ(selection.writes, 1);
  // The knob appears in place: it had nowhere to slide from.
  EXPECT_NE(control->knobAnimation().state(), QAbstractAnimation::Running);
  EXPECT_EQ(control->knobRect(), QRectF(control->segment(1)->geometry()));
}

TEST(RangeSegmentsTest, ClicksWriteTheSegmentsValueAndTheKnobSlidesThere) {
  Selection selection;
  std::unique_ptr<RangeSegmentsControl> control(
      Segments::make(threeItems, selection.binding(), QStringLiteral("Range"), Size::header));
  control->resize(control->sizeHint());
  // Before any click the knob covers the selected segment, here the first.
  EXPECT_EQ(control->knobRect(), QRectF(control->segment(0)->geometry()));

  // The selected segment writes its value again.
  click(*control, 0);
  EXPECT_EQ(selection.writes, 1);
  EXPECT_EQ(selection.value, Range::hour);

  click(*control, 2);
  EXPECT_EQ(selection.value, Range::week);
  // Selecting another segment starts a 200 ms slide from the old segment's geometry to the new
  // one's. Setting the time by hand checks the middle and the end of the slide.
  QVariantAnimation& slide = control->knobAnimation();
  EXPECT_EQ(slide.state(), QAbstractAnimation::Running);
  EXPECT_EQ(slide.duration(), 200);
  EXPECT_EQ(slide.startValue().toRectF(), QRectF(control->segment(0)->geometry()));
  slide.setCurrentTime(100);
  EXPECT_GT(control->knobRect()->x(), control->segment(0)->x());
  EXPECT_LT(control->knobRect()->x(), control->segment(2)->x());
  slide.setCurrentTime(200);
  EXPECT_EQ(control->knobRect(), QRectF(control->segment(2)->geometry()));

  // A change from outside slides the knob too, once the control is told.
  selection.value = Range::day;
  // refresh reads the binding again, and the slide starts from where the knob rests, segment 2,
  // toward segment 1.
  control->refresh();
  EXPECT_EQ(slide.startValue().toRectF(), QRectF(control->segment(2)->geometry()));
  EXPECT_EQ(slide.endValue().toRectF(), QRectF(control->segment(1)->geometry()));
  // Stops the slide that refresh started.
  slide.stop();
}

TEST(RangeSegmentsTest, TheKnobsSpringSettlesWithALittleOvershoot) {
  const QEasingCurve spring = RangeSegmentsControl::knobEasing();
  EXPECT_DOUBLE_EQ(spring.valueForProgress(0), 0);
  EXPECT_DOUBLE_EQ(spring.valueForProgress(1), 1);
  double highest = 0;
  // Samples the 99 inner steps for the highest value the curve reaches.
  for (int step = 1; step < 100; ++step) {
    highest = std::max(highest, spring.valueForProgress(step / 100.0));
  }
  // Damping 0.85 overshoots by well under one percent.
  EXPECT_GT(highest, 1.0);
  EXPECT_LT(highest, 1.01);
  // Half way through, the knob has already covered more than 85 % of its path.
  EXPECT_GT(spring.valueForProgress(0.5), 0.85);
}

TEST(RangeSegmentsTest, EachSegmentIsReadByItsHelpAndOnlyTheSelectedIsSelected) {
  Selection selection{Range::day};
  std::unique_ptr<RangeSegmentsControl> control(Segments::make(
      {{Range::hour, QStringLiteral("1H"), QStringLiteral("Last hour <b>now</b>")},
       {Range::day, QStringLiteral("24H"), QStringLiteral("Last 24 hours")}},
      selection.binding(), QStringLiteral("Chart range"), Size::caption));
  // The control is named by its title, and its accessible interface has one child per item.
  EXPECT_EQ(control->accessibleName(), QStringLiteral("Chart range"));
  QAccessibleInterface* container = QAccessible::queryAccessibleInterface(control.get());
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->childCount(), 2);

  // Plain help becomes the tooltip unchanged. For help with markup, the tooltip is escaped while
  // the accessible name keeps the raw text.
  EXPECT_EQ(control->segment(1)->toolTip(), QStringLiteral("Last 24 hours"));
  // Help that looks like markup is shown as written.
  EXPECT_EQ(control->segment(0)->toolTip(), QStringLiteral("<qt>Last hour &lt;b&gt;now&lt;/b&gt;</qt>"));
  const std::vector<QString> names{QStringLiteral("Last hour <b>now</b>"), QStringLiteral("Last 24 hours")};
  for (int index = 0; index < 2; ++index) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control->segment(index));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), names[size_t(index)]);
    // Only segment 1, which matches Range::day, reports the selected state.
    EXPECT_EQ(bool(element->state().selected), index == 1) << index;
  }
}

TEST(RangeSegmentsTest, InDarkTheKnobIsFaintWhiteOverTheTrack) {
  Selection selection;
  std::unique_ptr<RangeSegmentsControl> control(
      Segments::make(threeItems, selection.binding(), {}, Size::header));
  control->resize(control->sizeHint());
  const QImage dark = WidgetRender::render(*control, Appearance::dark);
  const QRect knob = control->segment(0)->geometry();
  const QRect other = control->segment(2)->geometry();
  // Beside the label, at the knob's middle height, and likewise on a plain segment.
  const QColor onKnob = dark.pixelColor(knob.left() + 4, knob.center().y());
  const QColor onTrack = dark.pixelColor(other.left() + 4, other.center().y());
  // The knob's shadow (black at 10 %) shows through it.
  auto expected = [](int track) { return track * 0.9 + (255 - track * 0.9) * 0.17; };
  EXPECT_NEAR(onKnob.red(), expected(onTrack.red()), 2);
  EXPECT_NEAR(onKnob.blue(), expected(onTrack.blue()), 2);
  EXPECT_GT(onKnob.red(), onTrack.red() + 25);
}

TEST(RangeCaptionTest, TheEndIsEmphasizedOnlyWhenAsked) {
  // The arguments are start text, end text, dotted rules, emphasized end and the control; here no
  // control is passed.
  RangeCaption plain(QStringLiteral("08:00"), QStringLiteral("Now"), true, false, nullptr);
  RangeCaption emphasized(QStringLiteral("08:00"), QStringLiteral("Now"), true, true, nullptr);
  EXPECT_EQ(plain.startLabel()->textStyle(), TextStyle::regular11);
  EXPECT_EQ(plain.endLabel()->textStyle(), TextStyle::regular11);
  EXPECT_EQ(emphasized.startLabel()->textStyle(), TextStyle::regular11);
  EXPECT_EQ(emphasized.endLabel()->textStyle(), (TextStyle{11, 600}));

  // The colours show in the renders: the emphasized end is in the label colour.
  auto darkest = [](const QImage& image, const QRect& area) {
    // Finds the lowest grey value in the area, the darkest ink of the label's text.
    int lowest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        lowest = std::min(lowest, qGray(image.pixel(x, y)));
      }
    }
    return lowest;
  };
  plain.resize(300, plain.sizeHint().height());
  emphasized.resize(300, emphasized.sizeHint().height());
  const QImage plainImage = WidgetRender::render(plain, Appearance::light);
  const QImage emphasizedImage = WidgetRender::render(emphasized, Appearance::light);
  // The emphasized end is more than 60 grey levels darker than the plain one, while both start
  // labels match exactly.
  EXPECT_LT(darkest(emphasizedImage, emphasized.endLabel()->geometry()) + 60,
            darkest(plainImage, plain.endLabel()->geometry()));
  EXPECT_EQ(darkest(emphasizedImage, emphasized.startLabel()->geometry()),
            darkest(plainImage, plain.startLabel()->geometry()));
}

TEST(RangeCaptionTest, EqualLabelsCentreTheControlWithRulesOrSpace) {
  for (bool dotted : {true, false}) {
    Selection selection;
    // The caption takes this control and places it between its labels.
    auto* control = Segments::make(threeItems, selection.binding(), {}, Size::caption);
    RangeCaption caption(QStringLiteral("12:00"), QStringLiteral("12:00"), dotted, false, control);
    caption.resize(400, caption.sizeHint().height());
    caption.layout()->activate();
    // Equal labels leave equal rules, so at width 400 the control's centre lies at 200, within a
    // point.
    EXPECT_NEAR(control->geometry().center().x(), 200, 1) << dotted;
    EXPECT_EQ(control->size(), control->sizeHint());
    // Five parts 8 apart; without dots each rule is still at least 8 wide.
    const int labels = caption.startLabel()->width() + caption.endLabel()->width();
    const int rules = dotted ? 0 : 16;
    EXPECT_EQ(caption.minimumSizeHint().width(), labels + control->width() + 4 * 8 + rules) << dotted;
  }
}

TEST(RangeCaptionTest, TheDottedRuleIsALineOfRoundDotsAcrossTheMiddle) {
  // The path is one segment along the rect's vertical middle, 20 + 1.5 / 2 = 20.75, from its left
  // edge to its right.
  const QPainterPath line = RangeCaption::dottedLine(QRectF(10, 20, 100, 1.5));
  ASSERT_EQ(line.elementCount(), 2);
  EXPECT_EQ(QPointF(line.elementAt(0)), QPointF(10, 20.75));
  EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(110, 20.75));

  const StrokeStyle stroke = RangeCaption::dottedStroke();
  EXPECT_EQ(stroke.color, &SurfaceFill::trackOnGlass());
  const QPen pen = stroke.pen();
  EXPECT_EQ(pen.widthF(), 1.5);
  EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
  EXPECT_EQ(pen.miterLimit(), 10);
  ASSERT_EQ(pen.dashPattern().size(), 2);
  // Qt measures dashes in pen widths. At 1.5 points this gives a 0.5-point dash and a 4-point gap,
  // a 4.5-point period, and the round caps turn each short dash into a dot.
  EXPECT_DOUBLE_EQ(pen.dashPattern()[0], 1.0 / 3);
  EXPECT_DOUBLE_EQ(pen.dashPattern()[1], 8.0 / 3);
  EXPECT_EQ(pen.dashOffset(), 0);
}

// Pixels of the segment drawn in the accent's hue (the focus ring); the
// labels are grey.
int accentPixels(RangeSegmentButton& segment) {
  const QImage image = segment.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor color = image.pixelColor(x, y);
      // Grey pixels have blue close to red, so only the accent's hue clears the threshold of 40.
      count += color.alpha() > 0 && color.blue() - color.red() > 40 ? 1 : 0;
    }
  }
  return count;
}

// Tab reaches the segments one by one, and the one with the keyboard focus
// shows the ring the other controls show.
TEST(RangeSegmentsTest, TheSegmentWithTheKeyboardFocusDrawsTheFocusRing) {
  Selection selection;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  RangeSegmentsControl* control = Segments::make(threeItems, selection.binding(), QStringLiteral("Range"), Size::header);
  // The layout reparents the control to window, which owns it from then on.
  column->addWidget(control);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The window gave its first segment the focus as it opened.
  control->segment(0)->clearFocus();
  // With focus cleared, no segment draws the ring.
  for (int index = 0; index < control->count(); ++index) {
    EXPECT_EQ(accentPixels(*control->segment(index)), 0) << index;
  }
  // Focus given for a Tab reason shows the ring. Each Tab then moves focus to the next segment,
  // and each time only the focused segment draws accent pixels.
  control->segment(0)->setFocus(Qt::TabFocusReason);
  for (int focused = 0; focused < control->count(); ++focused) {
    ASSERT_TRUE(control->segment(focused)->hasFocus()) << focused;
    for (int index = 0; index < control->count(); ++index) {
      EXPECT_EQ(accentPixels(*control->segment(index)) > 0, index == focused) << focused << " " << index;
    }
    QTest::keyClick(control->segment(focused), Qt::Key_Tab);
  }
}

TEST(RangeSegmentsTest, RenderOfBothSizesAndCaptions) {
  Selection selection{Range::day};
  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  // Every control here ends up parented to sheet through the layout.
  column->addWidget(Segments::make(threeItems, selection.binding(), {}, Size::caption), 0, Qt::AlignLeft);
  column->addWidget(Segments::make(threeItems, selection.binding(), {}, Size::header), 0, Qt::AlignLeft);
  column->addWidget(new RangeCaption(QStringLiteral("08:00"), QStringLiteral("Now"), true, true,
                                     Segments::make(threeItems, selection.binding(), {}, Size::caption)));
  column->addWidget(new RangeCaption(QStringLiteral("Mon"), QStringLiteral("Sun"), false, false,
                                     Segments::make(threeItems, selection.binding(), {}, Size::caption)));
  sheet.resize(360, sheet.sizeHint().height());
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "range-segments");
  // The dark render must differ from the light one.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace range_segments_test
