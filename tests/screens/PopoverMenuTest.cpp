// The popover's More menu: its items, dot, label and help for each updater
// state; what its items and keys call.
#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "screens/PopoverMenu.h"
#include "screens/PopoverScreen.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/PopoverTestSupport.h"
#include "tests/screens/ScreenTestSupport.h"

namespace popover_menu_test {

// The menu's item titles, an empty text for a separator.
std::vector<QString> titles(const QMenu& menu) {
  // Separators come out as empty strings, so an expected list can write {} where the menu has a
  // separator line.
  std::vector<QString> titles;
  for (const QAction* action : menu.actions()) {
    titles.push_back(action->isSeparator() ? QString() : action->text());
  }
  return titles;
}

// Returns the first action whose text matches the title exactly, or nullptr when no item has that
// title.
QAction* item(const QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) {
      return action;
    }
  }
  return nullptr;
}

// The button's pixels in the dot's corner that carry the data colour.
bool drawsDot(PopoverMenu& menu) {
  const QImage image = menu.grab().toImage();
  const QColor data = Palette::data().color();
  // The sample point sits one pixel left of the dot's centre column and on its centre row, for a
  // dot inset 2 from the right edge and 3 from the top; dotSize / 2 is integer division, so an odd
  // size rounds down.
  const QColor pixel = image.pixelColor(PopoverMenu::side - 2 - PopoverMenu::dotSize / 2 - 1, 3 + PopoverMenu::dotSize / 2);
  // Each channel may differ from the data colour by at most 19, so an anti-aliased or slightly
  // blended dot still counts as drawn.
  return std::abs(pixel.red() - data.red()) < 20 && std::abs(pixel.green() - data.green()) < 20 &&
         std::abs(pixel.blue() - data.blue()) < 20;
}

TEST(PopoverMenuTest, ItemsDotLabelAndHelpFollowTheUpdater) {
  const QString settings = QStringLiteral("Settings\u2026");
  const QString quit = QStringLiteral("Quit Quillmere");
  struct Case {
    bool hasUpdater;
    std::optional<std::string> version;
    std::vector<QString> items;
    bool dot;
    QString label;
    QString help;
  };
  // Without an updater the version changes nothing. Only an updater together with a version
  // renames the first item to Install, shows the dot and changes the label and help.
  const std::vector<Case> cases{
      {false, std::nullopt, {settings, {}, quit}, false, "More",
       "Settings and Quit. Quitting closes the app; recording goes on."},
      {false, "0.2.0", {settings, {}, quit}, false, "More",
       "Settings and Quit. Quitting closes the app; recording goes on."},
      {true, std::nullopt, {QStringLiteral("Check for Updates\u2026"), settings, {}, quit}, false, "More",
       "Updates, Settings and Quit. Quitting closes the app; recording goes on."},
      {true, "0.2.0", {QStringLiteral("Install Quillmere 0.2.0\u2026"), settings, {}, quit}, true,
       "More, update available", "Quillmere 0.2.0 is available. Updates, Settings and Quit."},
  };
  // One recorder serves every case; nothing is triggered in this test, so what it records is never
  // read.
  PopoverCalls calls;
  for (const Case& test : cases) {
    // Names the failing case, for example "updater 0.2.0" or "no updater none".
    SCOPED_TRACE(std::string(test.hasUpdater ? "updater " : "no updater ") + test.version.value_or("none"));
    // The flag passed to actions decides whether the menu is built with an updater, and the
    // version is the update that was found, if any.
    PopoverMenu menu({calls.actions(test.hasUpdater), test.version});
    EXPECT_EQ(titles(*menu.menu()), test.items);
    EXPECT_EQ(menu.showsUpdateDot(), test.dot);
    // Checking the pixels as well as the flag catches a dot that is reported but never painted.
    EXPECT_EQ(drawsDot(menu), test.dot);
    EXPECT_EQ(menu.accessibleName(), test.label);
    EXPECT_EQ(menu.toolTip(), test.help);
    // The button stays 26 by 26 in every updater state.
    EXPECT_EQ(menu.size(), QSize(26, 26));
  }
}

TEST(PopoverMenuTest, ItemsCallTheirActions) {
  PopoverCalls calls;
  PopoverMenu menu({calls.actions(), "0.2.0"});
  // The Install item records checkForUpdates, so one callback serves both the Check and the
  // Install title.
  item(*menu.menu(), QStringLiteral("Install Quillmere 0.2.0\u2026"))->trigger();
  item(*menu.menu(), QStringLiteral("Settings\u2026"))->trigger();
  item(*menu.menu(), QStringLiteral("Quit Quillmere"))->trigger();
  // The recorded order follows the order in which the three items were triggered.
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"checkForUpdates", "openSettings", "quit"}));

  // The preset does nothing and offers no update item.
  PopoverMenu quiet({PopoverActions::none(), "0.2.0"});
  // Three entries: Settings, the separator and Quit, even though a version is passed.
  EXPECT_EQ(titles(*quiet.menu()).size(), 3U);
  // Triggering every entry, separator included, with no expectations checks only that the
  // do-nothing preset runs without failing.
  for (QAction* action : quiet.menu()->actions()) {
    action->trigger();
  }
}

TEST(PopoverMenuTest, AClickOpensTheMenuAndNewFieldsKeepItOpen) {
  PopoverCalls calls;
  // The binding always reads Now and ignores writes, so no step of this test can change the tab.
  PopoverScreen::Fields fields{Binding<PopoverTab>{[] { return PopoverTab::now; }, [](PopoverTab) {}},
                               Fixtures::popoverNow(),
                               std::nullopt,
                               {},
                               "Analyze with agent",
                               calls.actions(),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt};
  PopoverScreen screen(fields);
  PopoverTest::showActive(screen);
  PopoverMenu* button = screen.menu();
  QMenu* menu = button->menu();
  // (1, 1) lies inside the 26 by 26 button, near its top-left corner.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
  // An assert, because the steps after it only mean something while the menu is open.
  ASSERT_TRUE(menu->isVisible());

  // A live update and then a found version arrive while it is open.
  screen.setFields(fields);
  fields.availableUpdate = "0.2.0";
  screen.setFields(fields);
  // The button keeps the same QMenu object instead of building a new one, which is why the open
  // popup is not closed.
  EXPECT_EQ(button->menu(), menu);
  EXPECT_TRUE(menu->isVisible());
  // The open menu's first item already shows the new version.
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Install Quillmere 0.2.0\u2026"));
  menu->close();
  // Opening and closing the menu triggers no action by itself.
  EXPECT_TRUE(calls.take().empty());
}

// The shortcuts belong to the screen and work without the menu being opened; calls.actions(false)
// builds the actions with no updater.
TEST(PopoverMenuTest, CtrlQQuitsAndCtrlCommaOpensSettingsWithTheMenuClosed) {
  PopoverCalls calls;
  PopoverScreen screen({Binding<PopoverTab>{[] { return PopoverTab::now; }, [](PopoverTab) {}},
                        Fixtures::popoverNow(),
                        std::nullopt,
                        {},
                        "Analyze with agent",
                        calls.actions(false),
                        std::nullopt,
                        std::nullopt,
                        std::nullopt});
  // The window must be shown and active before the shortcut keys reach it.
  PopoverTest::showActive(screen);
  QTest::keyClick(&screen, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"quit"}));
  QTest::keyClick(&screen, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"openSettings"}));
  // Firing a shortcut does not open the menu on the way.
  EXPECT_FALSE(screen.menu()->menu()->isVisible());
  // Plain keys do nothing.
  QTest::keyClick(&screen, Qt::Key_Q);
  QTest::keyClick(&screen, Qt::Key_Comma);
  EXPECT_TRUE(calls.take().empty());
}

}  // namespace popover_menu_test
