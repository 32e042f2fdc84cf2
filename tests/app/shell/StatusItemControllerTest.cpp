/*
 * Drives StatusItemController through FakeStatusItemBackend: left clicks toggle the popover, right
 * clicks close it and pop up a menu whose items follow the collector's state, and the icon and
 * tooltip follow the model's state and short status. Collector states come from
 * ShellTest::collectorWith, and side effects are read from calls, the model's journal and the log.
 * Icon refreshes are counted to show that several changes in one turn are gathered into a single
 * application. The last test checks StatusIcon's names, labels and tinted rendering directly.
 */
#include "app/shell/StatusItemController.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/shell/PopoverView.h"
#include "app/shell/StatusIcon.h"
#include "tests/app/shell/ShellFixture.h"
#include "ui/features/popover/ShortStatus.h"

namespace status_item_controller_test {

using namespace shell_testing;
using Click = StatusItemBackend::Click;

class StatusItemControllerTest : public ShellTest {
 protected:
  ~StatusItemControllerTest() override {
    if (controller && controller->isPopoverShown()) {
      // Closes a shown popover while the controller is still alive. The reset then destroys the
      // controller before the base fixture tears down the model it refers to.
      controller->closePopover();
    }
    controller.reset();
  }

  StatusItemController& open(LaunchOptions options = {}) {
    make(std::move(options), (dir / "d/quillmere.sqlite").string());
    auto fake = std::make_unique<FakeStatusItemBackend>();
    // Kept as a raw pointer before ownership moves to the controller. It is valid as long as
    // controller is.
    backend = fake.get();
    controller = std::make_unique<StatusItemController>(*model, std::move(fake), services);
    return *controller;
  }

  // The shown menu's item titled `text`, visible.
  QAction* menuItem(const QString& text) const {
    // Matches the whole text, so "Settings…" is found even though menuLines shows its shortcut
    // after a tab, the shortcut not being part of the text.
    for (QAction* action : controller->menu()->actions()) {
      if (action->isVisible() && action->text() == text) {
        return action;
      }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
  }

  std::vector<std::string> rightClickMenu() {
    backend->click(Click::context);
    EXPECT_NE(controller->menu(), nullptr);
    // Gives an empty list when no menu exists, so the failure is reported without dereferencing
    // null.
    return controller->menu() ? menuLines(*controller->menu()) : std::vector<std::string>{};
  }

  // A fast drain goes on while the machine runs on battery with 20 Wh left
  // at 10 W: the short status is "≈2h".
  void drainFast() {
    store->nextStatus = statusWith(kStart);
    findings->recent = {findingOf("drain", FindingRule::fastDrain, true)};
    PowerTelemetry gauge;
    // 20 Wh at 10 W with no adapter power gives 2 h on battery, shown as "≈2h".
    gauge.systemWatts = 10;
    gauge.adapterWatts = 0;
    gauge.remainingWattHours = 20;
    sampler->gauge = gauge;
    // Starts the menu-bar checks under the checks token. A test that calls this cancels that token
    // when done.
    model->runMenuBarChecks(checks);
    turn();
  }

  FakeStatusItemBackend* backend = nullptr;
  std::unique_ptr<StatusItemController> controller;
  CancellationToken checks;
};

TEST_F(StatusItemControllerTest, ALeftClickShowsThePopoverAndASecondClosesIt) {
  open();
  backend->click(Click::trigger);
  turn();
  EXPECT_TRUE(controller->isPopoverShown());
  EXPECT_TRUE(model->isPopoverVisible());
  EXPECT_EQ(linesStartingWith("popover shown"), 1u);
  // The update probe runs when the popover shows.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "probe updates"), 1);

  backend->click(Click::trigger);
  turn();
  EXPECT_FALSE(controller->isPopoverShown());
  EXPECT_FALSE(model->isPopoverVisible());
  // Still one: closing the popover does not probe again.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "probe updates"), 1);
}

TEST_F(StatusItemControllerTest, ARightClickClosesThePopoverAndShowsTheMenuOfTheRecordingCollector) {
  open();
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  backend->click(Click::trigger);
  turn();
  ASSERT_TRUE(controller->isPopoverShown());

  EXPECT_EQ(rightClickMenu(), (std::vector<std::string>{"Pause Collection", "-", "Open Quillmere", "-",
                                                        "Check for Updates\u2026", "Settings\u2026\tCtrl+,", "-",
                                                        "Quit Quillmere\tCtrl+Q"}));
  // The right click closed the popover before showing the menu.
  EXPECT_FALSE(controller->isPopoverShown());
  EXPECT_EQ(backend->menusShown, 1);
}

TEST_F(StatusItemControllerTest, TheMenuOffersWhatTheCollectorStateAllows) {
  struct Case {
    const char* name;
    // Each factory returns the state to set. Most capture this, and the ShellTest& argument goes
    // unused.
    std::function<std::shared_ptr<CollectorController>(ShellTest&)> collector;
    std::vector<std::string> firstItems;
  };
  const std::vector<Case> cases = {
      {"paused", [this](ShellTest&) { return collectorWith(AgentRegistration::enabled, false, true); },
       {"Resume Collection", "-", "Open Quillmere"}},
      {"outdated", [this](ShellTest&) { return collectorWith(AgentRegistration::enabled, true, false, true); },
       {"Pause Collection", "-", "Open Quillmere"}},
      {"needs approval", [this](ShellTest&) { return collectorWith(AgentRegistration::requiresApproval, false); },
       {"Open Quillmere", "-", "Check for Updates\u2026"}},
      // Neither pausing nor setting up is Quillmere's to offer.
      {"started outside",
       [this](ShellTest&) {
         system->jobs.clear();
         system->locked = true;
         return collectorWith(AgentRegistration::notRegistered, false);
       },
       {"Open Quillmere", "-", "Check for Updates\u2026"}},
      {"no controller", [](ShellTest&) { return nullptr; }, {"Open Quillmere", "-", "Check for Updates\u2026"}},
  };
  open();
  for (const Case& c : cases) {
    model->setCollector(c.collector(*this));
    std::vector<std::string> lines = rightClickMenu();
    // Shortens the lines to at most the number expected, so only the leading items are compared.
    lines.resize(std::min(lines.size(), c.firstItems.size()));
    EXPECT_EQ(lines, c.firstItems) << c.name;
    // Each case starts with the menu hidden.
    controller->menu()->hide();
  }
}

// A collector started from the welcome window's terminal command: the menu
// asks afresh once it shows and hides "Set Up Collection…". Its items stay
// the same objects: a menu on screen whose items are removed and added
// again closes under the pointer (the first right-click showed nothing).
TEST_F(StatusItemControllerTest, TheShownMenuFollowsACollectorStartedElsewhereWithTheSameItems) {
  open();
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  EXPECT_EQ(rightClickMenu().front(), "Set Up Collection\u2026");
  // A QPointer becomes null if the menu is deleted, so the ASSERT below also catches a menu that
  // was replaced.
  QPointer<QMenu> menu = controller->menu();
  // Kept so action identity can be compared after the collector changes.
  const QList<QAction*> items = menu->actions();
  system->locked = true;
  // The fake tray only hands the menu over; here it shows.
  menu->show();
  // Lets the menu's show handling run and ask the collector afresh.
  turn();
  ASSERT_EQ(controller->menu(), menu);
  EXPECT_EQ(menuLines(*menu), (std::vector<std::string>{"Open Quillmere", "-", "Check for Updates\u2026",
                                                        "Settings\u2026\tCtrl+,", "-", "Quit Quillmere\tCtrl+Q"}));
  // The same QAction objects are reused, only hidden or shown, not rebuilt.
  EXPECT_EQ(menu->actions(), items);
  EXPECT_TRUE(menu->isVisible());

  // And back, when that collector ends while the menu is still shown.
  system->locked = false;
  // Refreshed on the virtual clock, so the controller sees the collector gone while the menu is
  // still shown.
  ASSERT_TRUE(testing_support::runOnClock(model->collector()->refresh(), *clock));
  turn();
  EXPECT_EQ(menuLines(*menu).front(), "Set Up Collection\u2026");
  EXPECT_EQ(menu->actions(), items);
  menu->hide();
}

TEST_F(StatusItemControllerTest, ThePauseItemIsDisabledWhilePausingAndPausingRefreshesTheStatus) {
  open();
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::enabled, true);
  model->setCollector(collector);
  // The collector takes its time to end.
  system->afterCall = nullptr;
  std::vector<std::string> lines = rightClickMenu();
  ASSERT_FALSE(lines.empty());
  // With afterCall cleared, ending the collector does not drop its job, so the controller stays in
  // pausing.
  menuItem(QStringLiteral("Pause Collection"))->trigger();
  turn();
  ASSERT_EQ(collector->activity(), CollectorController::Activity::pausing);
  controller->menu()->hide();
  EXPECT_EQ(rightClickMenu().front(), "Pause Collection (disabled)");

  take();
  // Drops the job by hand, as if the collector had finally ended.
  system->setJob(collector->configuration().label, std::nullopt);
  settle();
  EXPECT_TRUE(collector->isPaused());
  const Journal journal = take();
  // A "status" entry shows the model re-read its status after the pause completed.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "status"), journal.end());
  controller->menu()->hide();
  EXPECT_EQ(rightClickMenu().front(), "Resume Collection");
}

TEST_F(StatusItemControllerTest, MenuChoicesOpenWindowsOnlyOnceTheBridgeSetTheOpeners) {
  open();
  std::vector<std::string> opened;
  rightClickMenu();
  menuItem(QStringLiteral("Open Quillmere"))->trigger();
  // Before openWindow is set, the choice falls back to activating the app only.
  EXPECT_EQ(calls, (std::vector<std::string>{"activate"}));

  controller->openWindow = [&] { opened.push_back("main"); };
  controller->openSettings = [&] { opened.push_back("settings"); };
  controller->menu()->hide();
  rightClickMenu();
  for (const QString& text :
       {QStringLiteral("Open Quillmere"), QStringLiteral("Settings\u2026"), QStringLiteral("Quit Quillmere")}) {
    menuItem(text)->trigger();
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "settings"}));
  // Open and Settings each activate and then call their opener, while Quit calls quit without
  // activating.
  EXPECT_EQ(calls, (std::vector<std::string>{"activate", "activate", "activate", "quit"}));
}

TEST_F(StatusItemControllerTest, TheIconShowsTheStateAndTheShortStatus) {
  open();
  // The fields are image name, optional short status and accessibility label.
  EXPECT_EQ(controller->icon(), (StatusItemController::Icon{"MenuBarCalm", std::nullopt, "Quillmere"}));
  EXPECT_EQ(backend->toolTip, QStringLiteral("Quillmere"));
  EXPECT_FALSE(backend->pixmap.isNull());

  drainFast();
  // "≈2h" is the short status from drainFast's 20 Wh at 10 W.
  EXPECT_EQ(controller->icon(), (StatusItemController::Icon{"MenuBarFinding", std::string("≈2h"),
                                                            "Quillmere, open findings, about 2h left on battery"}));
  EXPECT_EQ(backend->toolTip, QStringLiteral("Quillmere, open findings, about 2h left on battery"));
  // The title is drawn beside the image.
  EXPECT_GT(backend->pixmap.width(), backend->pixmap.height());

  defaults.setBool(ShortStatus::defaultsKey, false);
  // refreshIcon applies the changed setting here, after which the title is gone and the image is
  // square again.
  controller->refreshIcon();
  EXPECT_EQ(controller->icon(), (StatusItemController::Icon{"MenuBarFinding", std::nullopt,
                                                            "Quillmere, open findings"}));
  EXPECT_EQ(backend->pixmap.width(), backend->pixmap.height());
  // Stops the checks that drainFast started.
  checks.cancel();
}

TEST_F(StatusItemControllerTest, ChangesAreGatheredIntoOneRefreshThatEndsWithTheFinalValues) {
  open();
  std::shared_ptr<CollectorController> collector = collectorWith(AgentRegistration::enabled, true);
  model->setCollector(collector);
  turn();
  // Counted after the setup turn, so only the changes below show up.
  const int before = controller->iconApplications();
  // Two changes in one turn: paused, then recording again, then paused.
  testing_support::writeFile(CollectorPause::markerPath(collector->configuration().databasePath), "paused");
  ASSERT_TRUE(testing_support::runOnClock(collector->refresh(), *clock));
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  // Nothing is applied yet: both changes are still waiting for the event loop.
  EXPECT_EQ(controller->iconApplications(), before);
  turn();
  // Exactly one application follows, and it shows the last values: paused.
  EXPECT_EQ(controller->iconApplications(), before + 1);
  EXPECT_EQ(controller->icon().imageName, "MenuBarPaused");
  EXPECT_EQ(controller->icon().accessibilityLabel, "Quillmere, collector not running");
}

TEST_F(StatusItemControllerTest, WithoutATrayNothingIsShownAndNoPopoverOpens) {
  make({}, (dir / "d/quillmere.sqlite").string());
  auto fake = std::make_unique<FakeStatusItemBackend>();
  fake->button = false;
  backend = fake.get();
  controller = std::make_unique<StatusItemController>(*model, std::move(fake), services);
  EXPECT_EQ(controller->iconApplications(), 0);
  // With no tray, no click handler is installed.
  EXPECT_FALSE(static_cast<bool>(backend->onClick));
  controller->togglePopover();
  controller->showMenu();
  EXPECT_FALSE(controller->isPopoverShown());
  EXPECT_EQ(backend->menusShown, 0);
}

TEST_F(StatusItemControllerTest, TheDebugOptionOpensThePopoverAfterASecond) {
  LaunchOptions options;
  options.showsPopover = true;
  open(options);
  turn();
  EXPECT_FALSE(controller->isPopoverShown());
  // The delay runs on a real timer, not the virtual clock, so a single turn is not enough and the
  // test waits 1100 ms of real time.
  QTest::qWait(1100);
  EXPECT_TRUE(controller->isPopoverShown());
}

TEST(StatusIconTest, NamesLabelsAndImages) {
  EXPECT_EQ(StatusIcon::imageName(MenuBarState::calm), "MenuBarCalm");
  EXPECT_EQ(StatusIcon::imageName(MenuBarState::finding), "MenuBarFinding");
  EXPECT_EQ(StatusIcon::imageName(MenuBarState::paused), "MenuBarPaused");
  EXPECT_EQ(StatusIcon::accessibilityLabel(MenuBarState::finding, "≈9h+"),
            "Quillmere, open findings, about 9h+ left on battery");
  EXPECT_EQ(StatusIcon::accessibilityLabel(MenuBarState::paused, std::nullopt), "Quillmere, collector not running");
  for (const MenuBarState state : MenuBarStates::all) {
    EXPECT_FALSE(StatusIcon::image(StatusIcon::imageName(state)).isNull()) << toString(state);
  }
  // An unknown name gives a null image rather than a fallback.
  EXPECT_TRUE(StatusIcon::image("MenuBarMissing").isNull());

  // Drawn in the tint: only its colour shows, wherever the image is not clear.
  const QImage drawn =
      StatusIcon::render(StatusIcon::image("MenuBarPaused"), std::nullopt, Qt::red, 22, 1.0).toImage();
  ASSERT_EQ(drawn.size(), QSize(22, 22));
  int tinted = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor pixel = drawn.pixelColor(x, y);
      // Only fully opaque pixels are checked, so semi-transparent edges do not fail the colour
      // comparison.
      if (pixel.alpha() == 255) {
        ++tinted;
        EXPECT_EQ(pixel.rgb(), QColor(Qt::red).rgb());
      }
    }
  }
  // More than 20 opaque pixels rules out an image that is almost empty.
  EXPECT_GT(tinted, 20);
  // Without an image the title alone is drawn.
  EXPECT_GT(StatusIcon::render(QImage(), std::string("≈2h"), Qt::black, 22, 2.0).width(), 0);
}

}  // namespace status_item_controller_test
