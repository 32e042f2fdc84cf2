// The first-run and Settings windows with a collector over the fake system.

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "app/shell/FirstRunView.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/SettingsView.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowRouter.h"
#include "core/storage/Connection.h"
#include "core/storage/StoreWriter.h"
#include "design/Buttons.h"
#include "screens/FirstRunScreen.h"
#include "screens/NewDatabaseConfirmation.h"
#include "screens/SettingsScreen.h"
#include "screens/ToggleSwitch.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/QuillmereDatabaseFiles.h"
#include "tests/support/qt/SwappingFiles.h"
#include "tests/ui/BatteryMinutes.h"
#include "ui/features/popover/ShortStatus.h"

namespace window_hosts_test {

using namespace shell_testing;

// Every test runs over a database path under d/ in the temporary folder; views get
// controller.get(), so the destructor resets them before the controller and then settles pending
// work.
class WindowHostsTest : public ShellTest {
 protected:
  WindowHostsTest() { make({}, (dir / "d/quillmere.sqlite").string()); }
  ~WindowHostsTest() override {
    firstRun.reset();
    settings.reset();
    controller.reset();
    settle();
  }

  // The app's status item, for the hosts that reach it.
  void makeStatusItem() {
    // The status item runs on a fake backend, so the popover and icon state can be read without a
    // real tray.
    controller = std::make_unique<StatusItemController>(*model, std::make_unique<FakeStatusItemBackend>(), services);
  }

  FirstRunView& showFirstRun(std::shared_ptr<CollectorController> collector) {
    // The collector goes to the model before the view is built, so the window's first content
    // already reflects it.
    model->setCollector(collector);
    makeStatusItem();
    // Each call builds a new status item and a new welcome window, replacing those from any
    // earlier call.
    firstRun = std::make_unique<FirstRunView>(*model, collector, services, controller.get());
    firstRun->show();
    turn();
    return *firstRun;
  }

  SettingsView& showSettings() {
    // Settings is built once and shown again on later calls, so a reopen in a test sees the same
    // view; tests reset settings to get a new one.
    if (!settings) {
      settings = std::make_unique<SettingsView>(*model, services, controller.get());
    }
    settings->show();
    turn();
    return *settings;
  }

  std::unique_ptr<StatusItemController> controller;
  std::unique_ptr<FirstRunView> firstRun;
  std::unique_ptr<SettingsView> settings;
};

TEST_F(WindowHostsTest, ASuccessfulStartOpensAtLoginClosesTheWindowAndOpensThePopover) {
  FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Welcome to Quillmere"));
  ASSERT_NE(view.screen(), nullptr);
  take();
  // Clicking start registers the collector, turns open at login on and reads the status, as the
  // calls and journal below show.
  QTest::mouseClick(view.screen()->startButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(system->registered, AgentRegistration::enabled);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "login item on"), calls.end());
  const Journal journal = take();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "status"), journal.end());
  // Success hides the welcome window and opens the popover through the status item.
  EXPECT_FALSE(view.isVisible());
  EXPECT_TRUE(controller->isPopoverShown());
}

TEST_F(WindowHostsTest, AStartLeavesAnEnabledLoginItemAlone) {
  // With the login item already enabled, a start must not turn it on a second time.
  loginItem = LoginItemState::enabled;
  FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
  view.start();
  settle();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "login item on"), calls.end());
  EXPECT_FALSE(view.isVisible());
}

TEST_F(WindowHostsTest, AFailedStartKeepsTheWindowWithTheError) {
  // The fake refuses registration with this text, which has to reach the window's error.
  system->registerFailure = "The service manager refused.";
  FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
  view.start();
  settle();
  EXPECT_TRUE(view.isVisible());
  ASSERT_TRUE(view.screen()->content().error.has_value());
  EXPECT_NE(view.screen()->content().error->find("refused"), std::string::npos);
  // A failed start neither turns open at login on nor shows the popover.
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "login item on"), calls.end());
  EXPECT_FALSE(controller->isPopoverShown());
}

TEST_F(WindowHostsTest, TheWelcomeWindowSaysWhyTheCollectorCannotStart) {
  const std::string noManager = "No systemd user manager is running for this session.";
  // couldNotAsk makes the service lookup fail with this reason, as when no user manager is
  // running.
  system->jobs["app.quillmere.test.collector"] = JobLookup::couldNotAsk(noManager);
  // The last argument is a location problem; the window joins it and the lookup failure with a
  // blank line between them.
  auto collector = collectorWith(AgentRegistration::notRegistered, false, false, false, "Move Quillmere.");
  FirstRunView& view = showFirstRun(collector);
  EXPECT_EQ(view.screen()->content().locationProblem, "Move Quillmere.\n\n" + noManager);
  // Either problem alone is enough to disable start.
  EXPECT_FALSE(view.screen()->startButton()->isEnabled());
  // What still works: this bundle's collector run in a terminal, into the
  // default database.
  EXPECT_EQ(view.screen()->content().wayForward,
            "The collector can still record from a terminal, for as long as it runs there: '" +
                (dir / "Quillmere.app/Contents/Helpers/quillmered").string() +
                "' (Ctrl-C stops it). Quillmere shows what it records.");

  // The reason follows the state; a location problem alone is shown once.
  system->jobs.erase("app.quillmere.test.collector");
  // The refresh is run to completion on the fake clock; with the lookup answered again, only the
  // location problem remains and the terminal route is withdrawn.
  EXPECT_TRUE(testing_support::runOnClock(collector->refresh(), *clock));
  EXPECT_EQ(view.screen()->content().locationProblem, "Move Quillmere.");
  EXPECT_EQ(view.screen()->content().wayForward, std::nullopt);
  // A collector without a location problem shows the lookup failure alone, and start stays
  // disabled.
  auto placed = collectorWith(AgentRegistration::notRegistered, false);
  system->jobs["app.quillmere.test.collector"] = JobLookup::couldNotAsk(noManager);
  FirstRunView& other = showFirstRun(placed);
  EXPECT_TRUE(testing_support::runOnClock(placed->refresh(), *clock));
  EXPECT_EQ(other.screen()->content().locationProblem, noManager);
  EXPECT_FALSE(other.screen()->startButton()->isEnabled());
}

// Open for a collector that could not be set up, the window follows a
// collector started outside Quillmere: it says so, with the reason, in place
// of the obstacles, and offers no start.
TEST_F(WindowHostsTest, TheWelcomeWindowSaysACollectorStartedOutsideRecordsAndOffersOnlyClose) {
  const std::string noManager = "No systemd user manager is running for this session.";
  system->jobs["app.quillmere.test.collector"] = JobLookup::couldNotAsk(noManager);
  auto collector = collectorWith(AgentRegistration::notRegistered, false);
  FirstRunView& view = showFirstRun(collector);
  ASSERT_NE(view.screen()->startButton(), nullptr);

  // With the fake system locked, the refresh reports a collector recording outside this app, and
  // the text carries the lookup failure.
  system->locked = true;
  EXPECT_TRUE(testing_support::runOnClock(collector->refresh(), *clock));
  const FirstRunContent& content = view.screen()->content();
  EXPECT_EQ(content.startedOutside, "Recording, started outside Quillmere. " + noManager);
  EXPECT_EQ(content.locationProblem, std::nullopt);
  EXPECT_EQ(content.wayForward, std::nullopt);
  // canStart is false, and the start button is removed rather than only disabled.
  EXPECT_FALSE(content.canStart());
  EXPECT_EQ(view.screen()->startButton(), nullptr);
  // Return presses Close: the window goes, and nothing is set up.
  ASSERT_NE(view.screen()->closeButton(), nullptr);
  // Return activates Close, the only button left, which hides the window without registering
  // anything.
  QTest::keyClick(&view, Qt::Key_Return);
  settle();
  EXPECT_EQ(system->registered, AgentRegistration::notRegistered);
  EXPECT_FALSE(view.isVisible());

  // The collector stopped: setting up is offered again.
  system->locked = false;
  // With the fake unlocked and the lookup answered, the next refresh clears startedOutside and
  // brings back an enabled start.
  system->jobs.erase("app.quillmere.test.collector");
  EXPECT_TRUE(testing_support::runOnClock(collector->refresh(), *clock));
  EXPECT_EQ(view.screen()->content().startedOutside, std::nullopt);
  ASSERT_NE(view.screen()->startButton(), nullptr);
  EXPECT_TRUE(view.screen()->startButton()->isEnabled());
}

// A database at the collector's path as each case makes it.
void writeRecorded(const std::string& path) { StoreWriter(path).append(batteryMinutes(kStart, 3, 8.0, 1.0)); }
// Writes a SQLite file whose application_id and user_version the caller chooses; the note table
// gives it content beyond the header.
void writeSqliteFile(const std::string& path, int64_t applicationID, int64_t version) {
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  connection->execute("CREATE TABLE note (text TEXT)");
  connection->execute("PRAGMA application_id = " + std::to_string(applicationID));
  connection->execute("PRAGMA user_version = " + std::to_string(version));
}

// Without a systemd user manager, over each kind of file at the collector's
// path as the database status finds it: where a collector would refuse the
// file at once, the window says why and what helps in place of the terminal
// command, which would end at once, offers a new database only for a newer
// Quillmere's file, and Close beside the disabled start. The database lies
// outside the home folder, so the window names it.
TEST_F(WindowHostsTest, TheWelcomeWindowSaysWhyTheDatabaseCannotBeRecordedInto) {
  // The same lookup failure is set in every case, so start stays disabled throughout and only the
  // database part of the window varies.
  const std::string noManager = "No systemd user manager is running for this session.";
  const std::string path = (dir / "d/q.sqlite").string();
  // Every expected refusal begins with this lead, which names the path being refused.
  const std::string lead = "Quillmere cannot record into " + path + ": ";
  // One case: how to make the file, the refusal expected or none, and whether a new database is
  // offered.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::optional<std::string> refusal;
    bool newDatabase;
  };
  // The newer case writes schema 10, one past the 9 that the expected text says this build reads;
  // the two not-a-database cases share one message.
  std::vector<Case> cases{
      {"fine", [&] { writeRecorded(path); }, std::nullopt, false},
      {"none yet", [] {}, std::nullopt, false},
      {"newer", [&] { writeSqliteFile(path, 0x514D4344, 10); },
       lead + "it was written by a newer version of Quillmere (schema 10; this version reads up to 9). Install the "
              "latest Quillmere from https://quillmere.app: nothing recorded is lost. Or set this database aside and "
              "start a new one.",
       true},
      {"damaged",
       [&] {
         writeRecorded(path);
         // Cutting 1500 bytes from the end leaves the file ending inside a page, which is the
         // damage the message names.
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1500);
       },
       lead + "the file is damaged (database disk image is malformed: the file ends inside a page), so nothing more "
              "is recorded into it. Quit Quillmere and move it, with its -wal and -shm files, to another name: a new "
              "database then starts in its place, and the old file keeps what could still be read.",
       false},
      {"not Quillmere's", [&] { writeSqliteFile(path, 0x12345678, 3); },
       lead + "it is not a Quillmere database, and Quillmere writes nothing into another program's file. Move it "
              "away, or open Quillmere with --db and another path, to start a new database.",
       false},
      {"not a database", [&] { testing_support::writeFile(path, std::string(4096, 'x')); },
       lead + "it is not a Quillmere database, and Quillmere writes nothing into another program's file. Move it "
              "away, or open Quillmere with --db and another path, to start a new database.",
       false},
      {"a folder", [&] { std::filesystem::create_directories(path); },
       lead + "it is a folder, not a database file. Open Quillmere with --db and another path to record.", false},
  };
  // Handing the file to another uid with chown needs root, so this case is added only when running
  // as root.
  if (::geteuid() == 0) {
    cases.push_back({"another user's",
                     [&] {
                       writeRecorded(path);
                       ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                     },
                     lead + "it belongs to another user (uid 65534); Quillmere writes only the files of the user it "
                            "runs as. Open Quillmere with --db and a database of your own to record.",
                     false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty path: any file or folder, and the companion files SQLite may
    // leave beside it, are removed.
    std::filesystem::remove_all(path);
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
      std::filesystem::remove(path + companion);
    }
    std::filesystem::create_directories(dir / "d");
    c.make();
    // The status is loaded from the file the case just made, so the fake store hands the window
    // what the collector would see.
    store->nextStatus = DatabaseStatus::load(path);
    system->jobs["app.quillmere.test.collector"] = JobLookup::couldNotAsk(noManager);
    FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
    settle();
    const FirstRunContent& content = view.screen()->content();
    // The missing user manager is reported in every case, whether or not there is a refusal.
    EXPECT_EQ(content.locationProblem, noManager);
    EXPECT_EQ(content.databaseRefusal, c.refusal);
    EXPECT_EQ(content.offersNewDatabase, c.newDatabase);
    // Only where the file is another program's does the window stop naming
    // it as where everything stays.
    const std::string name = c.name;
    // Only the two foreign-file cases set this flag; the other refusals still name the file as the
    // place where everything stays.
    EXPECT_EQ(content.databaseIsAnotherProgramsFile, name == "not Quillmere's" || name == "not a database");
    EXPECT_EQ(view.screen()->newDatabaseButton() != nullptr, c.newDatabase);
    // The terminal command is offered only while no refusal stands, since a collector started that
    // way would stop at once.
    EXPECT_EQ(content.wayForward.has_value(), !c.refusal);
    // databasePath is the fixture's configured path, not the file each case writes.
    EXPECT_EQ(content.databasePath, (dir / "d/quillmere.sqlite").string());
    ASSERT_NE(view.screen()->startButton(), nullptr);
    EXPECT_FALSE(view.screen()->startButton()->isEnabled());
    ASSERT_NE(view.screen()->closeButton(), nullptr);
    // Close hides the window at once; the next pass builds a new window for its own case.
    QTest::mouseClick(view.screen()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isVisible());
  }
}

// With a service that could be set up, a newer Quillmere's database keeps
// the start disabled, since that collector would end at once; "Start a New
// Database…" asks first and sets the file aside, and recording can start.
TEST_F(WindowHostsTest, ANewerDatabaseIsSetAsideFromTheWelcomeWindowAfterItsConfirmation) {
  const std::string path = (dir / "d/q.sqlite").string();
  std::filesystem::create_directories(dir / "d");
  // Same newer-schema file as the newer case above, but here the service lookup succeeds.
  writeSqliteFile(path, 0x514D4344, 10);
  store->nextStatus = DatabaseStatus::load(path);
  FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
  settle();
  ASSERT_NE(view.screen()->content().databaseRefusal, std::nullopt);
  EXPECT_FALSE(view.screen()->startButton()->isEnabled());
  ASSERT_NE(view.screen()->newDatabaseButton(), nullptr);

  // Cancel leaves the file where it is.
  QTest::mouseClick(view.screen()->newDatabaseButton(), Qt::LeftButton);
  // The view holds the open confirmation; once it is answered, the view no longer returns it.
  QMessageBox* dialog = view.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->informativeText(), QString::fromUtf8(NewDatabaseConfirmation::message));
  // Cancel leaves the file in place, with no settle needed for the dialog to clear.
  QTest::mouseClick(dialog->button(QMessageBox::Cancel), Qt::LeftButton);
  settle();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(view.newDatabaseDialog(), nullptr);

  QTest::mouseClick(view.screen()->newDatabaseButton(), Qt::LeftButton);
  dialog = view.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  // What the status reads once the file is gone.
  store->nextStatus = DatabaseStatus{path, false, false, std::nullopt, std::nullopt, std::nullopt};
  // The status has been set first, so the refresh after the set-aside reads an absent file.
  QTest::mouseClick(NewDatabaseConfirmation::confirmButton(*dialog), Qt::LeftButton);
  settle();
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "d")) {
    // The set-aside name begins with the base name and the schema number; the rest of the name is
    // not checked.
    if (entry.path().filename().string().starts_with("q-schema10-")) {
      aside.push_back(entry.path().filename().string());
    }
  }
  // Exactly one such file, so the confirm set the file aside once.
  EXPECT_EQ(aside.size(), 1u);
  const FirstRunContent& content = view.screen()->content();
  // With the refusal gone, the new-database and close buttons are removed and start becomes
  // enabled.
  EXPECT_EQ(content.databaseRefusal, std::nullopt);
  EXPECT_EQ(content.error, std::nullopt);
  EXPECT_EQ(view.screen()->newDatabaseButton(), nullptr);
  EXPECT_EQ(view.screen()->closeButton(), nullptr);
  EXPECT_TRUE(view.screen()->startButton()->isEnabled());
}

// Without a systemd user manager the confirmation says that the new
// database fills from a terminal, and once the file is set aside the window
// offers that terminal's command.
TEST_F(WindowHostsTest, ASetAsideWithoutAUserManagerSaysTheNewDatabaseFillsFromATerminal) {
  const std::string path = (dir / "d/q.sqlite").string();
  std::filesystem::create_directories(dir / "d");
  writeSqliteFile(path, 0x514D4344, 10);
  store->nextStatus = DatabaseStatus::load(path);
  system->jobs["app.quillmere.test.collector"] =
      JobLookup::couldNotAsk("No systemd user manager is running for this session.");
  FirstRunView& view = showFirstRun(collectorWith(AgentRegistration::notRegistered, false));
  settle();
  // While the newer file stands, no terminal command is offered.
  EXPECT_EQ(view.screen()->content().wayForward, std::nullopt);
  ASSERT_NE(view.screen()->newDatabaseButton(), nullptr);
  QTest::mouseClick(view.screen()->newDatabaseButton(), Qt::LeftButton);
  QMessageBox* dialog = view.newDatabaseDialog();
  ASSERT_NE(dialog, nullptr);
  // Without a user manager, the confirmation uses the wording that mentions the terminal.
  EXPECT_EQ(dialog->informativeText(), QString::fromUtf8(NewDatabaseConfirmation::messageWithTerminal));
  store->nextStatus = DatabaseStatus{path, false, false, std::nullopt, std::nullopt, std::nullopt};
  QTest::mouseClick(NewDatabaseConfirmation::confirmButton(*dialog), Qt::LeftButton);
  settle();
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::optional<std::string>& wayForward = view.screen()->content().wayForward;
  ASSERT_TRUE(wayForward.has_value());
  // Only the opening of the command text is checked; its path is tested in the welcome-window case
  // above.
  EXPECT_TRUE(wayForward->starts_with("The collector can still record from a terminal")) << *wayForward;
}

TEST_F(WindowHostsTest, WithoutACollectorTheWelcomeWindowIsEmpty) {
  // Without a collector no screen is built, and start must still run without one.
  FirstRunView view(*model, nullptr, services, nullptr);
  EXPECT_EQ(view.screen(), nullptr);
  view.start();
}

TEST_F(WindowHostsTest, SettingsWritesItsLineAndDetectsAgentsAtMostEveryFiveMinutes) {
  // The first opening writes the settings line and runs agent detection.
  showSettings();
  EXPECT_EQ(linesStartingWith("settings opened"), 1u);
  EXPECT_EQ(linesStartingWith("agents: "), 1u);
  settings->close();
  // 299 seconds later, reopening writes the settings line again but skips detection.
  clock->advance(std::chrono::seconds(299));
  showSettings();
  settings->close();
  EXPECT_EQ(linesStartingWith("settings opened"), 2u);
  EXPECT_EQ(linesStartingWith("agents: "), 1u);
  // One more second makes 300 since the last detection, so it runs again.
  clock->advance(std::chrono::seconds(1));
  showSettings();
  EXPECT_EQ(linesStartingWith("agents: "), 2u);
}

TEST_F(WindowHostsTest, TheShortStatusSwitchIsOnUntilStoredAndRedrawsTheIconAtOnce) {
  makeStatusItem();
  SettingsView& view = showSettings();
  // controls is a copy, so after the change the new state is read from view.controls() afresh.
  SettingsControls controls = view.controls();
  EXPECT_TRUE(controls.showsShortStatus);
  // iconApplications counts redraws of the status icon; switching off must add exactly one,
  // without waiting for a turn.
  const int applied = controller->iconApplications();
  controls.setShortStatus(false);
  // The choice is stored as false under ShortStatus::defaultsKey.
  EXPECT_EQ(defaults.boolValue(ShortStatus::defaultsKey), false);
  EXPECT_EQ(controller->iconApplications(), applied + 1);
  EXPECT_FALSE(view.controls().showsShortStatus);
}

TEST_F(WindowHostsTest, OnceALiveReadingShowsNoBatteryTheShortStatusIsNoLongerOffered) {
  SettingsView& view = showSettings();
  const auto offered = [&view] {
    const QList<ToggleSwitch*> switches = view.screen()->findChildren<ToggleSwitch*>();
    return std::any_of(switches.begin(), switches.end(), [](const ToggleSwitch* toggle) {
      return toggle->accessibleName() == QStringLiteral("Short status next to the icon");
    });
  };
  // Before any live reading the machine may have a battery.
  EXPECT_TRUE(view.controls().hasBattery);
  EXPECT_TRUE(offered());
  // A live reading with no battery set counts as a machine without one, and the switch disappears
  // after a turn.
  LiveFrame reading;
  reading.date = services.clock->now();
  model->live().apply(reading);
  turn();
  EXPECT_FALSE(view.controls().hasBattery);
  EXPECT_FALSE(offered());
  // The stored setting is left as it was.
  EXPECT_EQ(defaults.boolValue(ShortStatus::defaultsKey), std::nullopt);
  // A later reading that does have a battery brings the switch back.
  reading.battery = BatteryState{64, false, true, 0};
  model->live().apply(reading);
  turn();
  EXPECT_TRUE(offered());
}

TEST_F(WindowHostsTest, AChosenAgentIsStoredAndShownAsPreferred) {
  installCodex();
  // The installed agent is shown as preferred before any choice is stored.
  SettingsView& view = showSettings();
  EXPECT_EQ(view.controls().preferredAgentID, QStringLiteral("codex"));
  // Also one the hand-off does not count as installed.
  view.controls().setAgent(QStringLiteral("cursor"));
  // The choice is stored under agentHarness, as the id it was given.
  EXPECT_EQ(defaults.stringValue("agentHarness"), "cursor");
  EXPECT_EQ(view.controls().preferredAgentID, QStringLiteral("cursor"));
}

TEST_F(WindowHostsTest, RevealingTheAgentFolderPreparesItAndShowsItsGuide) {
  SettingsView& view = showSettings();
  const std::string folder = (dir / "d/Agent").string();
  // Revealing first writes the guide into the Agent folder, then reveals that file, which is the
  // last call.
  view.controls().revealAgentFolder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/CLAUDE.md"));
  EXPECT_EQ(calls.back(), "reveal " + folder + "/CLAUDE.md");
}

// Another user's Agent folder gets nothing written, and nothing of it is
// shown: the person is told why instead.
TEST_F(WindowHostsTest, AnotherUsersAgentFolderIsNotShownAndSaysWhy) {
  SettingsView& view = showSettings();
  const std::filesystem::path folder = dir / "d/Agent";
  testing_support::writeFile(folder / "CLAUDE.md", "planted");
  // Both the folder and the planted file are handed to another uid; chown needs root, and the test
  // asserts that it succeeded.
  ASSERT_EQ(::chown(folder.c_str(), 65533, 65533), 0);
  ASSERT_EQ(::chown((folder / "CLAUDE.md").c_str(), 65533, 65533), 0);
  // Clearing calls leaves only what revealAgentFolder does.
  calls.clear();
  view.controls().revealAgentFolder();
  // The only call is the message to the person; nothing is revealed.
  EXPECT_EQ(calls, (std::vector<std::string>{"say Could not show the agent folder: Agent folder: another user's (" +
                                             folder.string() + "); Quillmere shows nothing there."}));
  // Nothing is written: the planted file is unchanged, and no second guide appears beside it.
  EXPECT_EQ(testing_support::readFile(folder / "CLAUDE.md"), "planted");
  EXPECT_FALSE(std::filesystem::exists(folder / "AGENTS.md"));
}

TEST_F(WindowHostsTest, UninstallKeepingDataLeavesLoginItemsRevealsTheBundleAndQuits) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  const std::filesystem::path database = dir / "d/q.sqlite";
  testing_support::writeFile(database, "data");
  loginItem = LoginItemState::enabled;
  SettingsView& view = showSettings();
  calls.clear();
  // false keeps the data, so the database file must remain.
  view.recordingActions().uninstall(false);
  settle();
  // The collector is unregistered even though its data is kept.
  EXPECT_EQ(system->registered, AgentRegistration::notRegistered);
  EXPECT_TRUE(std::filesystem::exists(database));
  // Order matters: open at login is turned off, then the bundle is revealed, then the app quits.
  EXPECT_EQ(calls, (std::vector<std::string>{"login item off", "reveal " + services.bundlePath, "quit"}));
}

// The person confirms the plan Settings shows; another user then puts an
// empty folder of theirs in the database folder's place. The uninstall acts
// on the plan shown, and what it listed stays and fails it: the error is
// shown beside Uninstall, and the app neither reveals the bundle nor quits.
TEST_F(WindowHostsTest, AnUninstallWhoseFolderChangedSinceThePlanShownFailsInsteadOfQuitting) {
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  const std::filesystem::path folder = dir / "d";
  const std::filesystem::path theirs = dir / "decoy";
  const std::string database = (folder / "q.sqlite").string();
  testing_support::writeCollectorDatabase(database);
  std::filesystem::create_directories(theirs);
  SettingsView& view = showSettings();
  settle();
  // shown holds the plan as the screen displays it, and the uninstall below is called through that
  // same plan.
  const SettingsControls& shown = view.screen()->state().controls();
  ASSERT_EQ(shown.recording.uninstall.dataFiles, std::vector<std::string>{database});
  // The decoy folder now sits at the database folder's path, after the plan was shown.
  testing_support::swapFolders(folder, theirs);
  calls.clear();
  // true asks for the data to go too, which is the step that meets the changed folder.
  shown.actions.uninstall(true);
  settle();
  // Only open at login was turned off before the failure; there was no reveal and no quit.
  EXPECT_EQ(calls, (std::vector<std::string>{"login item off"}));
  const RecordingSettings after = view.recordingSettings();
  // The failure and its message are kept in the recording settings and shown on the screen.
  EXPECT_TRUE(after.uninstallFailed);
  EXPECT_EQ(after.error, "Could not move " + database + " to the Trash: the folder changed since the plan.");
  EXPECT_EQ(view.screen()->state().controls().recording.error, after.error);
  // The database, now under the decoy's former name, was left untouched.
  EXPECT_TRUE(std::filesystem::exists(theirs / "q.sqlite"));
}

// The uninstall sheet lists open at login only while its autostart entry is
// there (on, or turned off in the desktop's autostart).
TEST_F(WindowHostsTest, TheUninstallPlanListsOpenAtLoginOnlyWhileItIsSetUp) {
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  // Only enabled and needsApproval have an autostart entry to remove, so only those list it.
  const std::pair<LoginItemState, bool> cases[] = {
      {LoginItemState::enabled, true},
      {LoginItemState::needsApproval, true},
      {LoginItemState::disabled, false},
      {LoginItemState::unavailable, false},
  };
  for (const auto& [state, listed] : cases) {
    loginItem = state;
    // Resetting settings gives each state a new view, which reads the login state as it opens.
    settings.reset();
    SettingsView& view = showSettings();
    const UninstallPlan plan = view.recordingSettings().uninstall;
    EXPECT_EQ(plan.removesLoginItem, listed) << LoginItemStates::toString(state);
    // The collector is not registered, so no service is listed for removal.
    EXPECT_FALSE(plan.removesService);
  }
}

// The page's figures are read again after an action: the samples count of
// the database is the file's, not the one read when the window opened.
TEST_F(WindowHostsTest, AfterInstallingTheCommandLineTheDatabaseFiguresAreReadAgain) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  store->nextStatus = statusWith(kStart, 110);
  model->refreshStatus();
  SettingsView& view = showSettings();
  settle();
  // Reads the Samples row from the model's settings content, or an empty string when there is
  // none.
  const auto samples = [&] {
    for (const LabeledValue& row : model->settingsContent().database) {
      if (row.label == "Samples") {
        return row.value;
      }
    }
    return std::string();
  };
  ASSERT_EQ(samples(), "110");
  // The next status read will report 120 samples; installing the command line is what triggers
  // that read.
  store->nextStatus = statusWith(kStart, 120);
  view.recordingActions().installCommandLine();
  settle();
  EXPECT_EQ(samples(), "120");
  // The screen's database rows follow the model's rows after the refresh.
  EXPECT_EQ(view.screen()->form().database->rows, model->settingsContent().database);
}

TEST_F(WindowHostsTest, SettingTheDatabaseAsideNeedsANewerSchema) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  // statusWith(kStart) describes no newer schema, so setting the database aside must do nothing.
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  SettingsView& view = showSettings();
  settle();
  // Takes the system calls made while opening, so only those from the action remain.
  system->takeCalls();
  view.recordingActions().setDatabaseAside();
  settle();
  EXPECT_EQ(system->takeCalls(), std::vector<std::string>{});
  // No collector activity is started either.
  EXPECT_FALSE(model->collector()->activity().has_value());
}

TEST_F(WindowHostsTest, WithoutACollectorOnlyTheDownloadActs) {
  SettingsView& view = showSettings();
  const RecordingSettings settings = view.recordingSettings();
  // With no collector, the state is unavailable and carries that reason.
  EXPECT_EQ(settings.state, CollectorState::unavailable("No collector."));
  EXPECT_EQ(settings.commandLinePath, "~/.local/bin/quillmere");
  calls.clear();
  RecordingActions actions = view.recordingActions();
  // Every action is tried, and all of them but downloadUpdate must make no call.
  actions.perform(RecordingSettings::Action::start);
  actions.installGuide("codex");
  actions.uninstall(true);
  actions.setDatabaseAside();
  actions.downloadUpdate();
  settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"open https://quillmere.app"}));
}

TEST_F(WindowHostsTest, TheLoginSwitchFollowsWhatTheSystemReports) {
  SettingsView& view = showSettings();
  // The fake starts with the login item disabled.
  EXPECT_EQ(view.controls().loginItem, LoginItemState::disabled);
  // Turning the switch on is read back from the fake as enabled, without reopening.
  view.controls().setLoginItem(true);
  EXPECT_EQ(view.controls().loginItem, LoginItemState::enabled);
  // A state changed outside the app shows only after Settings is opened again.
  loginItem = LoginItemState::needsApproval;
  settings->close();
  showSettings();
  EXPECT_EQ(view.controls().loginItem, LoginItemState::needsApproval);
}



using namespace shell_testing;

class WindowRouterTest : public ShellTest {
 protected:
  WindowRouterTest() { make({}, (dir / "d/quillmere.sqlite").string()); }
  // The router is reset before settling, so its windows go before the fixture's model and
  // services.
  ~WindowRouterTest() override {
    router.reset();
    settle();
  }

  std::unique_ptr<WindowRouter> router = nullptr;
};

TEST_F(WindowRouterTest, WindowsAreMadeOnceAndTheNewestIsBroughtForward) {
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  // The router starts with no windows and makes each one on its first request.
  router = std::make_unique<WindowRouter>(*model, services, clock, nullptr);
  EXPECT_EQ(router->mainWindow(), nullptr);
  router->openWindow("first-run");
  // An unknown name opens nothing, and in particular makes no main window.
  router->openWindow("no-such-window");
  ASSERT_NE(router->firstRunWindow(), nullptr);
  EXPECT_TRUE(router->firstRunWindow()->isVisible());
  EXPECT_EQ(router->firstRunWindow()->windowTitle(), QStringLiteral("Welcome to Quillmere"));
  // The welcome window's layout fixes its size.
  EXPECT_EQ(router->firstRunWindow()->layout()->sizeConstraint(), QLayout::SetFixedSize);
  EXPECT_EQ(router->mainWindow(), nullptr);

  router->openWindow("main");
  MainWindowView* window = router->mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  const QList<QAction*> menus = window->menuBar()->actions();
  ASSERT_GE(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("Quillmere"));
  // The second item of the app menu is the shared update command.
  EXPECT_EQ(menus[0]->menu()->actions().value(1)->text(), QStringLiteral("Check for Updates\u2026"));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("View"));

  window->close();
  router->openWindow("main");
  // Closed and reopened, the same main window object comes back and is shown.
  EXPECT_EQ(router->mainWindow(), window);
  EXPECT_TRUE(window->isVisible());

  router->openSettings();
  ASSERT_NE(router->settingsWindow(), nullptr);
  EXPECT_TRUE(router->settingsWindow()->isVisible());
  router->activate();
}

// The window's menu holds what a desktop app's does, and every key shown in
// it, the tray menu or the popover's menu works while the window has the focus.
TEST_F(WindowRouterTest, TheWindowMenuAndItsKeysActLikeADesktopApps) {
  model->setCollector(collectorWith(AgentRegistration::enabled, true));
  router = std::make_unique<WindowRouter>(*model, services, clock, nullptr);
  router->openWindow("main");
  MainWindowView* window = router->mainWindow();
  ASSERT_NE(window, nullptr);
  QMenu* appMenu = window->menuBar()->actions().value(0)->menu();
  ASSERT_NE(appMenu, nullptr);
  std::vector<std::pair<QString, QString>> items;
  for (QAction* action : appMenu->actions()) {
    // Pairs each item's text with its shortcut, so one comparison covers the menu's order and its
    // keys.
    items.emplace_back(action->text(), action->shortcut().toString());
  }
  // The empty pair is the separator between the update command and Close Window.
  EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{{QStringLiteral("Settings\u2026"), QStringLiteral("Ctrl+,")},
                                                           {QStringLiteral("Check for Updates\u2026"), QString()},
                                                           {QString(), QString()},
                                                           {QStringLiteral("Close Window"), QStringLiteral("Ctrl+W")},
                                                           {QStringLiteral("Quit Quillmere"), QStringLiteral("Ctrl+Q")}}));

  // Activates the target's window, waits until it is active, then sends Ctrl plus the key to the
  // focused widget, or to the target when nothing has focus.
  const auto press = [](QWidget* target, Qt::Key key) {
    QApplication::setActiveWindow(target->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target;
    QTest::keyClick(focused, key, Qt::ControlModifier);
    QCoreApplication::processEvents();
  };
  // Ctrl+4 picks a section, Ctrl+, opens Settings.
  press(window, Qt::Key_4);
  // The main window's key picked the findings section.
  EXPECT_EQ(model->section(), AppSection::findings);
  press(window, Qt::Key_Comma);
  ASSERT_NE(router->settingsWindow(), nullptr);
  EXPECT_TRUE(router->settingsWindow()->isVisible());
  // In Settings, Ctrl+W closes it; Ctrl+Q quits from every window.
  press(router->settingsWindow(), Qt::Key_W);
  EXPECT_FALSE(router->settingsWindow()->isVisible());
  calls.clear();
  press(window, Qt::Key_Q);
  // Quit is recorded by the fake as one call, so the test app keeps running and the next key still
  // reaches the window.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "quit"), 1);
  // Ctrl+W closes the main window as it did Settings.
  press(window, Qt::Key_W);
  EXPECT_FALSE(window->isVisible());

  router->openWindow("first-run");
  calls.clear();
  // The welcome window answers Ctrl+Q and Ctrl+W in the same way.
  press(router->firstRunWindow(), Qt::Key_Q);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "quit"), 1);
  press(router->firstRunWindow(), Qt::Key_W);
  EXPECT_FALSE(router->firstRunWindow()->isVisible());
}

// Qt goes on calling a minimized window visible, so a request for it must
// restore it rather than only raise it; the same for every request: the
// router's, the app's activation and each window.
TEST_F(WindowRouterTest, AMinimizedWindowComesBackRestoredAndActive) {
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  router = std::make_unique<WindowRouter>(*model, services, clock, nullptr);
  // Each entry opens one window and says how to find it; the last reopens through activate, which
  // must bring back Settings, the newest window.
  const struct {
    const char* name;
    std::function<void()> open;
    std::function<QWidget*()> window;
  } windows[] = {
      {"main", [&] { router->openWindow("main"); }, [&] { return router->mainWindow(); }},
      {"welcome", [&] { router->openWindow("first-run"); }, [&] { return router->firstRunWindow(); }},
      {"settings", [&] { router->openSettings(); }, [&] { return router->settingsWindow(); }},
      {"the newest, on activating", [&] { router->activate(); }, [&] { return router->settingsWindow(); }},
  };
  for (const auto& test : windows) {
    SCOPED_TRACE(test.name);
    test.open();
    QWidget* window = test.window();
    ASSERT_NE(window, nullptr);
    window->showMinimized();
    // Minimizing completes on a later turn, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }));
    ASSERT_TRUE(window->isVisible());
    // Each reopen must log at least one new bringing line beyond this count.
    const size_t lines = linesStartingWith("window: bringing");
    test.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_GT(linesStartingWith("window: bringing"), lines);
  }

  // A maximized window comes back maximized.
  MainWindowView* main = router->mainWindow();
  // Maximized and then minimized, the window must come back maximized when reopened.
  main->showMaximized();
  main->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main->isMinimized(); }));
  router->openWindow("main");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isMinimized(); }));
  EXPECT_TRUE(main->isMaximized());
}

// The offscreen platform's screen (800 × 600) is smaller than the main
// window's default size.
TEST_F(WindowRouterTest, WindowsOpenWhollyOnTheScreen) {
  model->setCollector(collectorWith(AgentRegistration::notRegistered, false));
  router = std::make_unique<WindowRouter>(*model, services, clock, nullptr);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  router->openWindow("main");
  router->openSettings();
  router->openWindow("first-run");
  for (QWidget* window : std::initializer_list<QWidget*>{router->mainWindow(), router->settingsWindow(),
                                                        router->firstRunWindow()}) {
    EXPECT_TRUE(available.contains(window->geometry())) << window->windowTitle().toStdString();
  }
  // Narrower than 1000 pixels, so the default size was shrunk to fit the 800-pixel screen.
  EXPECT_LT(router->mainWindow()->width(), 1000);

  // Moved off the screen and opened again: back on it, where it is nearest.
  SettingsView* settingsWindow = router->settingsWindow();
  settingsWindow->close();
  // Placed 20 pixels in from the right edge, so most of the window lies off the screen.
  settingsWindow->move(available.right() - 20, available.top() + 50);
  router->openSettings();
  EXPECT_TRUE(available.contains(settingsWindow->geometry()));
  // Reopening pulls it in until its right edge is 8 pixels inside the available area.
  EXPECT_EQ(settingsWindow->geometry().right(), available.right() - 8);

  // A shown window that lies on no screen comes back to the middle of one.
  SettingsView* shown = router->settingsWindow();
  // Moved 500 pixels past both the right and bottom edges, so it lies on no screen at all.
  shown->move(available.right() + 500, available.bottom() + 500);
  router->openSettings();
  EXPECT_TRUE(available.contains(shown->geometry()));
  // It comes back centred horizontally, to within one pixel.
  EXPECT_LE(std::abs(shown->geometry().center().x() - available.center().x()), 1);
}

}  // namespace window_hosts_test
