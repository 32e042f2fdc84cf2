/*
 * Tests ScreenScroll, which sets a content widget in a scrolling frame with margins of 8 at the
 * top, 24 at the sides and 24 at the bottom. Given a tap handler, it adds a background layer that
 * turns clicks on empty space into handler calls, and it holds the frame at least as tall as the
 * viewport. Clicks on cards and their children never reach the handler. Gaps inside a container
 * count only once it is marked as background. A closing test checks that SectionPlaceholder wraps
 * a long message within its card.
 */
#include "screens/ScreenScroll.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Card.h"
#include "design/TextLabel.h"
#include "screens/SectionPlaceholder.h"
#include "tests/support/qt/WidgetRender.h"

namespace screen_scroll_test {

// Content of a card holding a button, `height` high.
struct Content {
  // The constructor's layout reparents the card into this widget, and the card takes the button,
  // so the three form one tree under `widget`.
  QWidget* widget = new QWidget;
  QPushButton* button = new QPushButton(QStringLiteral("Act"));
  Card* card = new Card(EdgeInsets::symmetric(10, 10), 18, 0);

  explicit Content(int height) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    // A fixed height makes the content's geometry exact: 100 in most tests, 1500 when it must
    // overflow a 600 high viewport.
    card->setFixedHeight(height);
    card->addWidget(button);
    column->addWidget(card);
  }
};

// Clicks with no modifiers at a point given in the widget's own coordinates.
void click(QWidget* widget, QPoint position) { QTest::mouseClick(widget, Qt::LeftButton, {}, position); }

// Clicks the frame at a point given in the scroll area's coordinates.
void clickAt(ScreenScroll& scroll, QPoint position) {
  QWidget* frame = scroll.frame();
  const QPoint inFrame = frame->mapFrom(&scroll, position);
  // The topmost child at that point gets the click, as a real click would; with a background layer
  // in place, empty space resolves to the layer.
  QWidget* target = frame->childAt(inFrame);
  // When nothing covers the point, as when there is no layer, the frame itself takes the click.
  if (target == nullptr) {
    target = frame;
  }
  // The point is mapped again, from the frame into the target, because QTest expects the target's
  // coordinates.
  click(target, target->mapFrom(frame, inFrame));
}

TEST(ScreenScrollTest, WithAHandlerCountsTapsOnEmptyBackgroundOnly) {
  int taps = 0;
  Content content(100);
  ScreenScroll scroll(content.widget, [&taps] { ++taps; });
  scroll.resize(500, 600);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));

  EXPECT_TRUE(scroll.hasBackgroundLayer());
  EXPECT_EQ(scroll.viewportHeight(), 600);
  // The frame's minimum matches the 600 high viewport, so the space below short content is part of
  // the frame and can be tapped.
  EXPECT_EQ(scroll.frame()->minimumSizeHint().height(), 600);
  EXPECT_EQ(scroll.frame()->height(), 600);
  // Margins 8 top, 24 on the sides; the content keeps its own height.
  EXPECT_EQ(content.widget->geometry(), QRect(24, 8, 452, 100));

  // The content ends at y 8 + 100 = 108, so y 400 is empty background and counts one tap.
  clickAt(scroll, {250, 400});
  EXPECT_EQ(taps, 1);
  clickAt(scroll, {250, 400});
  // x 5 lies in the 24 wide left margin, which is also background: the count reaches 3.
  clickAt(scroll, {5, 50});
  EXPECT_EQ(taps, 3);

  int pressed = 0;
  QObject::connect(content.button, &QPushButton::clicked, [&pressed] { ++pressed; });
  // A direct click on the button reaches the button's own signal and adds no tap.
  click(content.button, content.button->rect().center());
  EXPECT_EQ(pressed, 1);
  clickAt(scroll, {250, 60});  // on the card, beside the button
  EXPECT_EQ(taps, 3);

  // A new height is measured and held as the minimum.
  scroll.resize(500, 700);
  EXPECT_EQ(scroll.viewportHeight(), 700);
  EXPECT_EQ(scroll.frame()->minimumSizeHint().height(), 700);
}

TEST(ScreenScrollTest, GapsInsideAMarkedContainerAreBackgroundToo) {
  int taps = 0;
  Content content(100);
  // A row of two cards 20 apart, below the first card.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(20);
  auto* left = new Card(EdgeInsets::symmetric(10, 10), 18, 0);
  auto* right = new Card(EdgeInsets::symmetric(10, 10), 18, 0);
  left->setFixedSize(100, 100);
  right->setFixedSize(100, 100);
  layout->addWidget(left);
  layout->addWidget(right);
  layout->addStretch(1);
  content.widget->layout()->addWidget(row);
  ScreenScroll scroll(content.widget, [&taps] { ++taps; });
  scroll.resize(500, 600);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
  // The left card spans x 0 to 100 and the right one starts at 120, so x 110 falls in the 20 wide
  // gap; x 300 lies in the stretch after both cards.
  const QPoint gap = row->mapTo(&scroll, QPoint(110, 50));
  const QPoint beside = row->mapTo(&scroll, QPoint(300, 50));

  clickAt(scroll, gap);
  clickAt(scroll, beside);
  // Until the row is marked, its empty areas belong to the row, not the background, so neither
  // click counts.
  EXPECT_EQ(taps, 0);

  ScreenScroll::markAsBackground(*row);
  clickAt(scroll, gap);
  clickAt(scroll, beside);
  EXPECT_EQ(taps, 2);
  clickAt(scroll, left->mapTo(&scroll, QPoint(50, 50)));
  // Marking the row covers only its empty areas: a click on a card inside it still adds nothing.
  EXPECT_EQ(taps, 2);
}

TEST(ScreenScrollTest, TallContentScrollsAndIsCoveredByTheLayer) {
  int taps = 0;
  Content content(1500);
  ScreenScroll scroll(content.widget, [&taps] { ++taps; });
  scroll.resize(500, 600);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
  // The frame is 8 + 1500 + 24 = 1532 high, more than the 600 viewport, so the scroll bar gets a
  // range.
  EXPECT_EQ(scroll.frame()->height(), 8 + 1500 + 24);
  EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0);
  // The bottom padding, scrolled into view, still reaches the handler.
  scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
  // Scrolled to the end, y 590 sits in the viewport's last 24 pixels, which show the bottom
  // padding.
  clickAt(scroll, {250, 590});
  EXPECT_EQ(taps, 1);
}

TEST(ScreenScrollTest, WithoutAHandlerHasNoLayerAndNoMinimumHeight) {
  Content content(100);
  ScreenScroll scroll(content.widget);
  scroll.resize(500, 600);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
  EXPECT_FALSE(scroll.hasBackgroundLayer());
  EXPECT_EQ(scroll.viewportHeight(), 600);
  // With no handler, the minimum is just content and margins: 8 + 100 + 24 = 132, not the viewport
  // height.
  EXPECT_EQ(scroll.frame()->minimumSizeHint().height(), 8 + 100 + 24);
  clickAt(scroll, {250, 400});  // nothing to call, nothing breaks
  EXPECT_EQ(content.widget->geometry(), QRect(24, 8, 452, 100));
}

TEST(SectionPlaceholderTest, WrapsALongMessageInFull) {
  const std::string message =
      "Nothing has been recorded for this section yet. The collector writes a reading every few seconds; once "
      "it has run for a while the numbers appear here. If it stays empty, check that the collector is running "
      "in Settings, and that the database it writes is the one this app reads.";
  SectionPlaceholder placeholder("Nothing here yet", message, "clock");
  placeholder.resize(500, 400);
  placeholder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&placeholder));
  EXPECT_FALSE(placeholder.hasBackgroundLayer());
  EXPECT_EQ(placeholder.titleLabel()->text(), QStringLiteral("Nothing here yet"));
  TextLabel* text = placeholder.messageLabel();
  EXPECT_EQ(text->text().toStdString(), message);
  // Card inset 28 on each side of the 452 wide content.
  EXPECT_EQ(text->width(), 452 - 56);
  // At least the height the wrapped text needs at its actual width, so no line is cut off.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  // More than three times the height of a single unwrapped line, which shows the message wraps
  // onto several lines.
  EXPECT_GT(text->height(), 3 * text->heightForWidth(100000));
  WidgetRender::renderLightAndDark(placeholder, QStringLiteral("section-placeholder"));
}

}  // namespace screen_scroll_test
