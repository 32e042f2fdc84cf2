/*
 * Tests the update front end, either with a fake update component supplied through the
 * configuration's factory or with no component at all. The fixture's make builds an Updates whose
 * alert and activate hooks record into the fixture. Its factory keeps a raw pointer to the fake,
 * so a test can set the fake's answers and call the delegate callbacks itself. Those callbacks
 * take effect on a later event-loop turn, so tests run pending events before they read
 * availability. The cases cover reading the key from a bundle's property list, the throttled quiet
 * probe, menu validation, and the real message box shown when no component exists.
 */
#include "app/shell/Updates.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/LogCapture.h"

namespace updates_test {

// An update component that counts what it was asked and answers from fields
// the test sets; the test plays the component's callbacks through `delegate`.
struct FakeUpdater final : Updater {
  // Keeps the delegate that Updates handed to the factory, which is how a test plays the
  // component's answers back into the Updates that owns this fake.
  explicit FakeUpdater(Delegate& delegate) : delegate(delegate) {}
  // User-started checks and quiet checks are counted apart, so a test can tell which path Updates
  // chose.
  void checkForUpdates(QObject*) override { ++userChecks; }
  void checkForUpdateInformation() override { ++quietChecks; }
  // canCheck only feeds menu validation, and inProgress only gates quiet probes; the defaults
  // describe an idle component that is ready to check.
  bool canCheckForUpdates() const override { return canCheck; }
  bool sessionInProgress() const override { return inProgress; }

  Delegate& delegate;
  int userChecks = 0;
  int quietChecks = 0;
  bool canCheck = true;
  bool inProgress = false;
};

// One recorded call of the showAlert hook, holding the title line and the longer explanation, kept
// in call order in the fixture's alerts.
struct Alert {
  std::string message;
  std::string informativeText;
};

class UpdatesTest : public testing::Test {
 protected:
  // An Updates with the key and a fake component, or without either.
  std::unique_ptr<Updates> make(bool withUpdater) {
    // Without the key and the factory, Updates gets neither, which the tests treat as a build that
    // cannot update itself.
    Updates::Configuration configuration;
    if (withUpdater) {
      configuration.updateKey = "public-key";
      // The factory saves a raw pointer before ownership passes to Updates, so updater is valid
      // only while that Updates lives, and it stays null when no component is made.
      configuration.makeUpdater = [this](Updater::Delegate& delegate) {
        auto fake = std::make_unique<FakeUpdater>(delegate);
        updater = fake.get();
        return fake;
      };
    }
    // Alerts are recorded instead of shown, so the tests can compare their wording without a
    // dialog.
    configuration.showAlert = [this](const std::string& message, const std::string& text) {
      alerts.push_back({message, text});
    };
    // Counts calls to the activate hook, so a test can check that a check brings the app forward.
    configuration.activate = [this] { ++activations; };
    return std::make_unique<Updates>(std::move(configuration));
  }

  // at turns Unix seconds into a Date, so probe times in the tests read as plain numbers.
  static Date at(double seconds) { return dateFromUnixSeconds(seconds); }
  // A single processEvents pass runs the callbacks that Updates queued for the next turn.
  static void runTasks() { QCoreApplication::processEvents(); }

  LogCapture log;
  FakeUpdater* updater = nullptr;
  std::vector<Alert> alerts;
  int activations = 0;
};

TEST_F(UpdatesTest, WithoutTheKeyTheCommandStaysEnabledAndExplainsItself) {
  auto updates = make(false);
  EXPECT_FALSE(updates->isEnabled());
  // The reason for being off is logged once, at construction.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"updates: off (debug build or no update key)"});

  QAction action;
  // Updates recognises the update command by this dynamic property; an action without it is
  // validated as some other item.
  action.setProperty("quillmereUpdateCommand", true);
  // Without a component the command stays enabled, so choosing it can show the explanation.
  EXPECT_TRUE(updates->validateMenuItem(&action));

  // The check activates the app once and records one alert, with no component to pass the request
  // to.
  updates->checkForUpdates(&action);
  EXPECT_EQ(activations, 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "This build does not update itself");
  EXPECT_EQ(alerts[0].informativeText,
            "Download newer versions from quillmere.app. This copy was built without the update key, so it cannot "
            "check for them itself.");

  // With no component, a quiet probe does not even record a probe time.
  updates->probeQuietly(at(1000));
  EXPECT_FALSE(updates->availability().lastProbe.has_value());
}

TEST_F(UpdatesTest, AnEmptyKeyOrAKeyWithoutAComponentMakesNoUpdater) {
  // Each pair fails one half of the requirement: an empty key that has a factory, and a key that
  // has none; in both cases isEnabled must be false.
  for (auto [key, withFactory] : {std::pair{std::string(), true}, std::pair{std::string("key"), false}}) {
    Updates::Configuration configuration;
    configuration.updateKey = key;
    if (withFactory) {
      configuration.makeUpdater = [](Updater::Delegate& delegate) { return std::make_unique<FakeUpdater>(delegate); };
    }
    // The key is streamed into the failure message, so a failing pass shows which of the two cases
    // it was.
    EXPECT_FALSE(Updates(std::move(configuration)).isEnabled()) << key;
  }
}

TEST_F(UpdatesTest, ReadsTheKeyFromTheBundlesInfoPlist) {
  QTemporaryDir bundle;
  ASSERT_TRUE(bundle.isValid());
  const std::string path = bundle.path().toStdString();
  // The empty temporary folder has no Contents/Info.plist yet, so no key is found.
  EXPECT_FALSE(Updates::updateKey(path).has_value());

  QDir(bundle.path()).mkpath("Contents");
  // Each write replaces the whole plist: a fixed name entry, then the entry under test.
  const auto write = [&](const std::string& entry) {
    std::ofstream(path + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleName</key><string>Quillmere</string>" << entry << "</dict></plist>\n";
  };
  write("<key>QuillmereUpdateKey</key><string>abc</string>");
  EXPECT_EQ(Updates::updateKey(path), "abc");
  // The key has to be a string value; an integer under the same key gives no key at all rather
  // than its text.
  write("<key>QuillmereUpdateKey</key><integer>7</integer>");
  EXPECT_FALSE(Updates::updateKey(path).has_value());
}

TEST_F(UpdatesTest, ProbesQuietlyAtMostOncePerHalfHour) {
  auto updates = make(true);
  ASSERT_TRUE(updates->isEnabled());
  // Clearing drops the line logged at construction, so only the probe's line is compared below.
  log.clear();

  updates->probeQuietly(at(10'000));
  // This probe comes 1799 seconds after the first, one short of 1800, so it is skipped and
  // quietChecks stays at 1.
  updates->probeQuietly(at(10'000 + 1799));
  EXPECT_EQ(updater->quietChecks, 1);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"updates: quiet check"});
  // lastProbe holds the time of the probe that ran, 10000, not the time of the skipped one.
  EXPECT_EQ(updates->availability().lastProbe, at(10'000));

  // A probe skipped because the component is busy keeps the last probe time.
  updater->inProgress = true;
  updates->probeQuietly(at(10'000 + 1800));
  EXPECT_EQ(updater->quietChecks, 1);
  EXPECT_EQ(updates->availability().lastProbe, at(10'000));

  updater->inProgress = false;
  // At exactly 1800 seconds after the last probe, with the component idle, the probe runs, so 1800
  // is the first interval allowed.
  updates->probeQuietly(at(10'000 + 1800));
  EXPECT_EQ(updater->quietChecks, 2);
}

TEST_F(UpdatesTest, FoundVersionsAndSkippingChangeTheMenuTitle) {
  auto updates = make(true);
  int changes = 0;
  // changes counts availabilityChanged signals, which come only once a queued callback has been
  // applied.
  QObject::connect(updates.get(), &Updates::availabilityChanged, [&] { ++changes; });
  log.clear();

  updater->delegate.foundUpdate("0.2.0");
  EXPECT_EQ(changes, 0) << "callbacks apply on the main thread's next turn";
  runTasks();
  // Once the found version is applied, the menu title offers to install it.
  EXPECT_EQ(updates->availability().menuTitle(), "Install Quillmere 0.2.0\u2026");

  // userChoseForUpdate(1) leaves 0.2.0 known, while userChoseForUpdate(0) below clears it, as the
  // checks after each show.
  updater->delegate.userChoseForUpdate(1);
  runTasks();
  EXPECT_EQ(updates->availability().version, "0.2.0");

  updater->delegate.userChoseForUpdate(0);
  runTasks();
  EXPECT_EQ(updates->availability().menuTitle(), "Check for Updates\u2026");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"updates: 0.2.0 available", "updates: none newer"}));
  // Two signals for three callbacks: finding 0.2.0 and clearing it changed what observers see, and
  // the choice of 1 did not.
  EXPECT_EQ(changes, 2);

  // No newer release while none was known changes nothing observers see.
  updater->delegate.foundNoUpdate();
  runTasks();
  EXPECT_EQ(changes, 2);
}

TEST_F(UpdatesTest, ValidationAndUserChecksGoThroughTheComponent) {
  auto updates = make(true);
  QAction other;
  QAction command;
  command.setProperty("quillmereUpdateCommand", true);

  // A busy component does not disable the command: only canCheck decides, and an action without
  // the property validates true either way.
  updater->inProgress = true;
  updater->canCheck = false;
  EXPECT_TRUE(updates->validateMenuItem(&other));
  EXPECT_FALSE(updates->validateMenuItem(&command));
  updater->canCheck = true;
  EXPECT_TRUE(updates->validateMenuItem(&command));

  // With a component, the user check goes to it and activates the app, and no alert of Updates'
  // own is shown.
  updates->checkForUpdates(&command);
  EXPECT_EQ(updater->userChecks, 1);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(UpdatesTest, TheSharedMenuItemIsAnEnabledUpdateCommand) {
  QObject owner;
  QAction* action = Updates::makeMenuItem(&owner);
  EXPECT_EQ(action->text(), QStringLiteral("Check for Updates\u2026"));
  EXPECT_TRUE(action->isEnabled());
  // The shared item carries no shortcut; the window menu test below also expects an empty key for
  // it.
  EXPECT_TRUE(action->shortcut().isEmpty());
  // This property is what validateMenuItem uses to recognise the update command.
  EXPECT_TRUE(action->property("quillmereUpdateCommand").toBool());
}

// The alert of a build without the component returns at once: menu items
// ask for it, and an event loop of its own in their handlers would delete the
// tray's menu under it. Asked for again, the same alert comes forward.
TEST_F(UpdatesTest, TheBuildsOwnAlertShowsOnceWithoutHoldingTheCaller) {
  // No showAlert hook is set here, so the alert appears as a real QMessageBox that the test has to
  // find among the windows.
  Updates::Configuration configuration;
  configuration.activate = [] {};
  Updates updates(std::move(configuration));
  // Lists the visible top-level message boxes, the only way the test can reach the box that
  // Updates owns.
  const auto shown = [] {
    std::vector<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
        boxes.push_back(box);
      }
    }
    return boxes;
  };
  // Should the alert run a loop of its own, this ends it and the test fails.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&shown] {
    for (QMessageBox* box : shown()) {
      box->done(0);
    }
  });
  // Five seconds bounds any nested loop; if checkForUpdates returns at once, the test ends long
  // before the timer fires.
  guard.start(5000);

  updates.checkForUpdates(nullptr);
  ASSERT_EQ(shown().size(), 1u);
  // QPointer becomes null once the box is deleted, which is how the deletion is checked below.
  QPointer<QMessageBox> box = shown().front();
  EXPECT_EQ(box->text(), QStringLiteral("This build does not update itself"));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  updates.checkForUpdates(nullptr);
  EXPECT_EQ(shown(), std::vector<QMessageBox*>{box.data()});

  // OK closes and deletes it; the next check shows a new one.
  box->button(QMessageBox::Ok)->click();
  // The box is deleted later, so deferred deletes are delivered by hand before the pointer is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
  updates.checkForUpdates(nullptr);
  ASSERT_EQ(shown().size(), 1u);
  // done(0) closes the second box, and the flush deletes it so it does not outlive the test.
  shown().front()->done(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace updates_test
