/*
 * Checks MainWindowScreen, which binds a five-section picker to an AppSection binding. Each time
 * the shown section changes, it asks two factories for that section's content and toolbar
 * accessory. A click on the picker writes the binding; an outside change to the bound value shows
 * up after refresh(). Host records every factory call and settings request, so the tests can see
 * which sections were asked for. Other tests check the toolbar layout, the minimum content size,
 * and that content replaced during its own click is deleted later rather than at once.
 */
#include "screens/MainWindowScreen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "design/TextLabel.h"
#include "screens/LivePill.h"
#include "screens/SectionPlaceholder.h"
#include "tests/support/qt/WidgetRender.h"

namespace main_window_screen_test {

// The host's side: the selected section, and what the callbacks were asked.
struct Host {
  // Bound to the screen, so the picker both reads and writes this field.
  AppSection section = AppSection::now;
  int settingsOpened = 0;
  std::vector<AppSection> contentAsked;
  std::vector<AppSection> accessoryAsked;

  MainWindowScreen make() {
    return MainWindowScreen(
        Binding<AppSection>::to(section), [this] { ++settingsOpened; },
        [this](AppSection shown) -> QWidget* {
          accessoryAsked.push_back(shown);
          return shown == AppSection::now ? new LivePill(true) : nullptr;
        },
        [this](AppSection shown) -> QWidget* {
          contentAsked.push_back(shown);
          const std::string title(AppSections::title(shown));
          return new SectionPlaceholder(title, "The " + title + " section.", std::string(AppSections::systemImage(shown)));
        });
  }
};

void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

TEST(MainWindowScreenTest, PickerIsBoundToTheSection) {
  Host host;
  host.section = AppSection::consumers;
  // Building the screen already asks once for the bound section's content.
  MainWindowScreen screen = host.make();
  screen.resize(960, 640);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

  SegmentedTabsControl* picker = screen.picker();
  EXPECT_EQ(picker->accessibleName(), QStringLiteral("Section"));
  ASSERT_EQ(picker->segmentCount(), 5);
  const QStringList titles{"Now", "Timeline", "Consumers", "Findings", "Week"};
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(picker->segmentButton(index)->text(), titles[index]);
  }
  // Consumers is the third segment, index 2.
  EXPECT_EQ(picker->selectedSegment(), 2);
  EXPECT_EQ(host.contentAsked, std::vector<AppSection>{AppSection::consumers});

  // A click writes the binding, and the content and accessory follow.
  click(picker->segmentButton(0));
  EXPECT_EQ(host.section, AppSection::now);
  EXPECT_EQ(screen.shownSection(), AppSection::now);
  EXPECT_EQ(host.contentAsked.back(), AppSection::now);
  ASSERT_NE(screen.accessory(), nullptr);
  EXPECT_TRUE(qobject_cast<LivePill*>(screen.accessory()));
  EXPECT_EQ(static_cast<SectionPlaceholder*>(screen.content())->titleLabel()->text(), QStringLiteral("Now"));

  // An outside change moves the picker.
  host.section = AppSection::week;
  // Changing the bound value has no effect until refresh(), which then moves the picker and asks
  // for new content and a new accessory.
  screen.refresh();
  EXPECT_EQ(picker->selectedSegment(), 4);
  EXPECT_EQ(host.accessoryAsked.back(), AppSection::week);
  EXPECT_EQ(screen.accessory(), nullptr);
  EXPECT_EQ(static_cast<SectionPlaceholder*>(screen.content())->titleLabel()->text(), QStringLiteral("Week"));
  // The content fills the area below the toolbar.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_EQ(screen.content()->geometry(), screen.contentArea()->rect());
}

TEST(MainWindowScreenTest, AClickInsideASectionMayChangeTheSection) {
  AppSection section = AppSection::week;
  // The content's click handler needs the screen, which exists only after construction, so it
  // reaches it through this pointer, set below.
  MainWindowScreen* screen = nullptr;
  MainWindowScreen frame(
      Binding<AppSection>::to(section), [] {}, [](AppSection) -> QWidget* { return nullptr; },
      [&](AppSection shown) -> QWidget* {
        // A button that opens the Findings section, as a week's finding does.
        auto* button = new QPushButton(QString::fromUtf8(AppSections::title(shown).data()));
        QObject::connect(button, &QAbstractButton::clicked, [&] {
          section = AppSection::findings;
          // refresh() runs inside the old content's own click handler, so that widget must not be
          // deleted at once.
          screen->refresh();
        });
        return button;
      });
  screen = &frame;
  frame.resize(960, 640);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QPointer<QWidget> week = frame.content();
  click(static_cast<QAbstractButton*>(week.data()));
  EXPECT_EQ(frame.shownSection(), AppSection::findings);
  EXPECT_NE(frame.content(), week);
  // The old view outlived its own click, and goes after it.
  EXPECT_FALSE(week.isNull());
  EXPECT_FALSE(week->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(week.isNull());
}

TEST(MainWindowScreenTest, SettingsButtonOpensSettingsOncePerClick) {
  Host host;
  MainWindowScreen screen = host.make();
  screen.resize(960, 640);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  QAbstractButton* gear = screen.settingsButton();
  EXPECT_EQ(gear->toolTip(), QStringLiteral("Settings"));
  EXPECT_EQ(gear->accessibleName(), QStringLiteral("Settings"));
  click(gear);
  EXPECT_EQ(host.settingsOpened, 1);
  click(gear);
  EXPECT_EQ(host.settingsOpened, 2);

  // The picker is centred; the accessory, a space and the gear end the toolbar in that order.
  const QRect picker = screen.picker()->geometry();
  // The picker's centre may be up to 1 pixel from the toolbar's middle, which allows for odd
  // widths.
  EXPECT_LE(std::abs(picker.center().x() - screen.toolbar()->width() / 2), 1);
  const QRect pill = screen.accessory()->geometry();
  // The pill's right edge in toolbar coordinates; the gap from there to the gear's left edge must
  // equal toolbarSpacer.
  const QPoint pillRight = screen.accessory()->mapTo(screen.toolbar(), QPoint(pill.width(), 0));
  const QPoint gearLeft = gear->mapTo(screen.toolbar(), QPoint(0, 0));
  EXPECT_EQ(gearLeft.x() - pillRight.x(), MainWindowScreen::toolbarSpacer);
  EXPECT_LT(picker.right(), screen.accessory()->mapTo(screen.toolbar(), QPoint(0, 0)).x());
}

TEST(MainWindowScreenTest, ContentIsNeverSmallerThanTheMinimum) {
  Host host;
  MainWindowScreen screen = host.make();
  EXPECT_EQ(screen.contentArea()->minimumSize(), QSize(680, 480));
  // A window asked for 300×200 still gives the content area at least 680×480, and the window's
  // minimum adds the toolbar's height.
  screen.resize(300, 200);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  EXPECT_GE(screen.minimumSizeHint().width(), 680);
  EXPECT_GE(screen.minimumSizeHint().height(), 480 + MainWindowScreen::toolbarHeight);
  EXPECT_GE(screen.contentArea()->width(), 680);
  EXPECT_GE(screen.contentArea()->height(), 480);
}

}  // namespace main_window_screen_test
