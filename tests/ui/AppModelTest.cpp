// The app model's construction, its observed fields, links and derived
// state, on recording fakes.

#include "ui/model/AppModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/collector-support/CollectorPause.h"
#include "core/findings/UserStateLocation.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "tests/support/qt/TaskDriver.h"
#include "tests/ui/AppModelFixture.h"
#include "ui/foundations/agent/AgentPrompt.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/FileManager.h"

using namespace app_model_testing;
using namespace std::chrono_literals;

namespace app_model_test {

// Launch options that differ from the defaults only in the section to open.
LaunchOptions opening(AppSection section) {
  LaunchOptions options;
  options.openSection = section;
  return options;
}

// Checks that building the model reads nothing, starts no monitor or timer and logs nothing. The
// section is Now and no window is requested.
TEST_F(AppModelTest, ConstructionStartsNothingAndShowsNowWithoutAWindowRequest) {
  AppModel& app = make();
  // Running the queue proves no work was scheduled by construction alone.
  turn();
  EXPECT_EQ(app.section(), AppSection::now);
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.live().isRunning());
  EXPECT_FALSE(app.live().hasViewers());
  EXPECT_FALSE(app.isRefreshing());
  EXPECT_FALSE(app.status());
  EXPECT_FALSE(app.baseline());
  EXPECT_FALSE(app.menuBarTelemetry());
  EXPECT_FALSE(app.collector());
  EXPECT_FALSE(app.isPopoverVisible());
  EXPECT_FALSE(app.isWindowVisible());
  EXPECT_EQ(app.windowRequestCount(), 0);
  EXPECT_EQ(app.settingsRequestCount(), 0);
  // The live monitor samples every 2 s, first after 0.5 s, and keeps five minutes.
  EXPECT_EQ(app.live().interval(), 2s);
  EXPECT_EQ(app.live().firstInterval(), 500ms);
  // Five minutes at one sample per 2 s is 300 / 2 = 150 entries.
  EXPECT_EQ(app.live().history().capacity(), 150);
  // No wait is pending on the virtual clock, so no timer was armed.
  EXPECT_EQ(clock->pendingWaits(), 0u);
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppModelTest, AnOpenedSectionIsShownAndItsWindowRequestedOnce) {
  AppModel& app = make(opening(AppSection::week));
  EXPECT_EQ(app.section(), AppSection::week);
  // The launch request is consumed by the first take; later takes return false.
  EXPECT_TRUE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  EXPECT_FALSE(app.takeLaunchWindowRequest());
  // The launch section is no section change: nothing is loaded or logged.
  turn();
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(log.messages().empty());
}

// Every section model, the forecast and the app model each get their own store on the one database
// path. All contexts share the defaults, user-state path, author, agent databases and runner.
TEST_F(AppModelTest, EveryModelGetsItsOwnStoreOnTheDatabaseAndTheOneEnvironment) {
  AppModel& app = make();
  // The model's own store, six section models and the forecast.
  EXPECT_EQ(storePaths, std::vector<std::string>(8, "/data/quillmere.sqlite"));
  ASSERT_EQ(contexts.size(), 6u);
  // The clock moves after construction, so each context's environment must read the live clock
  // rather than a time captured when the model was built.
  clock->advance(90s);
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.environment.now(), clock->now());
    EXPECT_EQ(context.environment.timeZone(), zone);
    EXPECT_EQ(&context.defaults, &defaults);
    EXPECT_EQ(context.userStatePath, app.userStatePath());
    EXPECT_EQ(context.author, "al");
    EXPECT_EQ(context.agentDatabases, AgentDatabases{});
    EXPECT_EQ(context.runner, runner);
  }
  EXPECT_EQ(app.databasePath(), "/data/quillmere.sqlite");
  EXPECT_EQ(app.environment().now(), clock->now());
}

TEST_F(AppModelTest, OnlyAnotherDatabaseIsNamedToAgents) {
  // With the default database, the prompt names no database path.
  EXPECT_EQ(make().promptDatabasePath(), std::nullopt);
  // Clears the first model's contexts so the loop below checks only those of the second model.
  contexts.clear();
  // Also a path that only QUILLMERE_DB chose is not the default one.
  const std::map<std::string, std::string> environment{{"QUILLMERE_DB", "/elsewhere/q.sqlite"}};
  const std::string chosen = LaunchOptions{}.resolvedDatabasePath(environment, "/home/al");
  ASSERT_EQ(chosen, "/elsewhere/q.sqlite");
  AppModel& app = make({}, chosen, false, environment);
  EXPECT_EQ(app.promptDatabasePath(), "/elsewhere/q.sqlite");
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.agentDatabases, AgentDatabases{"/elsewhere/q.sqlite"});
  }
}

// The notes file is named to agents where it is not the one the tool keeps
// beside the database: from "--user-db" or from QUILLMERE_USER_DB alike.
TEST_F(AppModelTest, NotesElsewhereAreNamedToAgents) {
  // Each case gives the user database option, the environment and the databases agents should be
  // told of.
  struct Case {
    std::optional<std::string> userDatabase;
    std::map<std::string, std::string> environment;
    AgentDatabases expected;
  };
  const Case cases[] = {
      {"/notes/u.sqlite", {}, {"/elsewhere/q.sqlite", "/notes/u.sqlite"}},
      {"/elsewhere/user.sqlite", {}, {"/elsewhere/q.sqlite"}},
      {std::nullopt, {{"QUILLMERE_USER_DB", "/env/u.sqlite"}}, {"/elsewhere/q.sqlite", "/env/u.sqlite"}},
      {std::nullopt, {}, {"/elsewhere/q.sqlite"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userDatabase.value_or("none"));
    // Only this case's section contexts are compared.
    contexts.clear();
    LaunchOptions options;
    options.userDatabasePath = c.userDatabase;
    AppModel& app = make(options, "/elsewhere/q.sqlite", false, c.environment);
    EXPECT_EQ(app.agentDatabases(), c.expected);
    for (const SectionModelContext& context : contexts) {
      EXPECT_EQ(context.agentDatabases, c.expected);
    }
  }
}

// Without an option the user-state path comes from UserStateLocation for the database and
// environment; an explicit option is used as given.
TEST_F(AppModelTest, TheUserStateDatabaseFollowsTheOptionsAndTheEnvironment) {
  const std::map<std::string, std::string> environment{{"HOME", "/home/al"}};
  EXPECT_EQ(make({}, "/data/quillmere.sqlite", true, environment).userStatePath(),
            UserStateLocation::databasePath("/data/quillmere.sqlite", std::nullopt, environment));
  LaunchOptions options;
  options.userDatabasePath = "/tmp/user-state.sqlite";
  EXPECT_EQ(make(options, "/data/quillmere.sqlite", true, environment).userStatePath(), "/tmp/user-state.sqlite");
}

TEST_F(AppModelTest, AnEmptyLoginNameWritesAsUser) {
  // An empty login name falls back to "user" as the author in every section context.
  loginName = "";
  make();
  ASSERT_FALSE(contexts.empty());
  for (const SectionModelContext& context : contexts) {
    EXPECT_EQ(context.author, "user");
  }
}

// A factory with a store and a runner but no section model makers makes the constructor throw
// std::logic_error.
TEST_F(AppModelTest, AFactoryWithoutAModelIsRefused) {
  AppModelFactory factory;
  factory.store = [this](const std::string&) -> std::shared_ptr<StoreReads> { return store; };
  factory.runner = runner;
  EXPECT_THROW(AppModel({}, "/data/q.sqlite", true, sampler, clock, AppEnvironment::fixed(Date{}, zone), 2s, {},
                        defaults, factory),
               std::logic_error);
}

// A status equal to the current one signals nothing new, while setting the collector signals every
// time, even to the same null.
TEST_F(AppModelTest, AnEqualStatusNotifiesOnceButAControllerAlways) {
  AppModel& app = make();
  QSignalSpy statusChanges(&app, &AppModel::statusChanged);
  store->nextStatus = statusWith(kStart - 30);
  app.refreshStatus();
  app.refreshStatus();
  EXPECT_EQ(app.status(), statusWith(kStart - 30));
  EXPECT_EQ(statusChanges.count(), 1);
  store->nextStatus = statusWith(kStart);
  app.refreshStatus();
  EXPECT_EQ(statusChanges.count(), 2);

  QSignalSpy collectorChanges(&app, &AppModel::collectorChanged);
  app.setCollector(nullptr);
  app.setCollector(nullptr);
  EXPECT_EQ(collectorChanges.count(), 2);
}

// A beat reads the status only when the database's stamp moved: with
// nothing changed it reads nothing and nothing signals. Any other status read
// makes the next beat read again, and a store that cannot tell its stamp is
// read on every beat.
TEST_F(AppModelTest, ABeatReadsTheStatusOnlyWhenTheDatabaseMoved) {
  AppModel& app = make();
  QSignalSpy statusChanges(&app, &AppModel::statusChanged);
  // A stamp with the lock flag off and one file description; it serves as the "unchanged"
  // baseline.
  const DatabaseStamp quiet{false, DatabaseStamp::File{1, 2, 4096, 10, 10}, std::nullopt};
  store->nextStamp = quiet;
  store->nextStatus = statusWith(kStart - 30, 100, false);
  // The first beat has no earlier stamp to compare with, so it reads the status.
  app.refreshStatusIfChanged();
  EXPECT_EQ(*journal, std::vector<std::string>{"status"});
  EXPECT_EQ(statusChanges.count(), 1);

  journal->clear();
  store->nextStatus = statusWith(kStart, 100, false);
  // The stamp is unchanged, so neither beat reads the status, even though the store now holds a
  // newer one.
  app.refreshStatusIfChanged();
  app.refreshStatusIfChanged();
  EXPECT_TRUE(journal->empty());
  EXPECT_EQ(statusChanges.count(), 1);
  // Each of the three beats read the stamp, including those that then skipped the status.
  EXPECT_EQ(store->stampReads, 3);

  // The lock taken, a write: each read once.
  for (const DatabaseStamp& moved :
       {DatabaseStamp{true, quiet.file, std::nullopt},
        DatabaseStamp{true, DatabaseStamp::File{1, 2, 4096, 10, 10}, DatabaseStamp::File{1, 3, 8192, 20, 20}}}) {
    journal->clear();
    store->nextStamp = moved;
    app.refreshStatusIfChanged();
    app.refreshStatusIfChanged();
    EXPECT_EQ(*journal, std::vector<std::string>{"status"});
  }
  // The first moved stamp read the kStart status; the second read an equal one, so the signal
  // count rose only once.
  EXPECT_EQ(app.status(), statusWith(kStart, 100, false));
  EXPECT_EQ(statusChanges.count(), 2);

  journal->clear();
  // A direct refresh makes the following beat read again, even with an unchanged stamp.
  app.refreshStatus();
  app.refreshStatusIfChanged();
  EXPECT_EQ(*journal, (std::vector<std::string>{"status", "status"}));

  journal->clear();
  // A store that cannot give a stamp makes every beat read.
  store->nextStamp = std::nullopt;
  app.refreshStatusIfChanged();
  app.refreshStatusIfChanged();
  EXPECT_EQ(*journal, (std::vector<std::string>{"status", "status"}));
}

// Status reads run side by side: one that opened the file before another
// user put theirs in its place may answer after a read asked later that was
// refused. The refusal stays, so the section shows it instead of waiting for
// a load that nobody asks for, and a refresh pass whose own read answered
// last goes on with the refusal; a read asked after both is shown again.
TEST_F(AppModelTest, AStatusReadAskedEarlierNeverUndoesOneAskedLater) {
  // A good status and a refused one for the same path, carrying the other-user message.
  const DatabaseStatus good = statusWith(kStart - 30);
  DatabaseStatus refused{good.path, true, true, std::nullopt,
                         "/data/quillmere.sqlite: belongs to another user (uid 65533)", std::nullopt};
  // The check runs twice: once with two plain status reads and once with a refresh pass, started
  // by showing the window, racing a later read.
  for (const bool pass : {false, true}) {
    SCOPED_TRACE(pass ? "a refresh pass and a status read" : "two status reads");
    AppModel& app = make();
    app.setSection(AppSection::consumers);
    // Holds every store answer so that their order can be chosen below.
    store->answers.holding = true;
    if (pass) {
      app.setWindowVisible(true);
      turn();
    } else {
      app.refreshStatus();
    }
    app.refreshStatus();
    // Exactly two reads are waiting: the earlier one, from the refresh pass or plain read, and the
    // later plain read.
    ASSERT_EQ(store->answers.heldCount(), 2u);
    // The store's answer is set before each release. The later-asked read is released first and
    // answers refused; the earlier one then answers good.
    store->nextStatus = refused;
    ASSERT_TRUE(store->answers.releaseNewest());
    store->nextStatus = good;
    // From here on, answers come at once, so any further read in this pass is not held.
    store->answers.holding = false;
    ASSERT_TRUE(store->answers.releaseNewest());
    turn();
    // The earlier-asked good answer, though it came last, does not replace the refusal.
    EXPECT_EQ(app.status(), refused);
    const std::optional<StateMessage> notice = app.report().message(app.status(), false);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "Cannot read the database");
    if (pass) {
      Journal refreshes = take();
      // Keeps only the report section's refresh entries. The pass must have gone on with the
      // refusal's missing summary.
      std::erase_if(refreshes, [](const std::string& entry) { return !entry.starts_with("report refresh"); });
      EXPECT_EQ(refreshes, std::vector<std::string>{"report refresh no summary"});
    }

    // A read asked after both is newer than the refusal, so its good answer is shown.
    app.refreshStatus();
    EXPECT_EQ(app.status(), good);
    // Hides the window, lets go of any held answer and drops the model, so the next pass starts
    // clean.
    app.setWindowVisible(false);
    releaseEverything();
    model.reset();
    journal->clear();
  }
}

// MARK: links

TEST_F(AppModelTest, ASettingsLinkAsksForTheSettingsWindowOnly) {
  // The settings link counts a settings request each time it is opened. It never changes the
  // section or asks for the main window.
  AppModel& app = make();
  QSignalSpy sections(&app, &AppModel::sectionChanged);
  EXPECT_TRUE(app.open("quillmere://section/settings"));
  EXPECT_EQ(app.settingsRequestCount(), 1);
  EXPECT_EQ(app.windowRequestCount(), 0);
  EXPECT_EQ(app.section(), AppSection::now);
  EXPECT_EQ(sections.count(), 0);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"link handled: settings"});
  EXPECT_TRUE(app.open("quillmere://section/settings"));
  EXPECT_EQ(app.settingsRequestCount(), 2);
  EXPECT_EQ(app.windowRequestCount(), 0);
}

TEST_F(AppModelTest, ASectionLinkShowsItsSectionInTheWindow) {
  AppModel& app = make();
  QSignalSpy windowRequests(&app, &AppModel::windowRequestCountChanged);
  // The scheme is matched without regard to case, and "today" selects the Timeline section.
  EXPECT_TRUE(app.open("QUILLMERE://section/today"));
  EXPECT_EQ(app.section(), AppSection::timeline);
  EXPECT_EQ(app.windowRequestCount(), 1);
  EXPECT_EQ(windowRequests.count(), 1);
  EXPECT_EQ(app.settingsRequestCount(), 0);
  // The section change is logged before the link is.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"section timeline", "link handled: quillmere://section/today"}));
}

TEST_F(AppModelTest, ALinkToTheShownSectionOnlyBringsTheWindowForward) {
  AppModel& app = make(opening(AppSection::week));
  app.setWindowVisible(true);
  turn();
  // Discards what showing the window loaded and logged, so only the link's effect remains.
  take();
  takeLog();
  EXPECT_TRUE(app.open("quillmere://section/week"));
  EXPECT_EQ(app.windowRequestCount(), 1);
  turn();
  // The section was already shown, so the link only brings the window forward and loads nothing.
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(takeLog(), std::vector<std::string>{"link handled: quillmere://section/week"});
}

TEST_F(AppModelTest, AFindingLinkOpensTheFindingInTheFindingsSection) {
  AppModel& app = make();
  EXPECT_TRUE(app.open("quillmere://finding/drain-296fc09e84"));
  EXPECT_EQ(app.section(), AppSection::findings);
  EXPECT_EQ(app.windowRequestCount(), 1);
  // The findings section is told which finding to open, by its id as given in the link.
  EXPECT_EQ(take(), Journal{"open finding drain-296fc09e84"});
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{"section findings", "link handled: quillmere://finding/drain-296fc09e84"}));
}

// An invalid link returns false, logs its length in characters, and changes no section, window or
// settings request.
TEST_F(AppModelTest, AnInvalidLinkIsIgnoredWithItsLengthInCharacters) {
  AppModel& app = make();
  struct Case {
    std::string url;
    std::string line;
  };
  const std::vector<Case> cases{
      {"https://example.org/x", "link ignored: not a valid quillmere link (21 characters)"},
      // Characters, not bytes: "é" is two bytes, and "e" with its accent one character.
      {"quillmere://section/\u00e9", "link ignored: not a valid quillmere link (21 characters)"},
      {"quillmere://section/e\u0301", "link ignored: not a valid quillmere link (21 characters)"},
      {"quillmere://section/settings/x", "link ignored: not a valid quillmere link (30 characters)"},
      {"quillmere://finding/drain-296FC09E84", "link ignored: not a valid quillmere link (36 characters)"},
      {"", "link ignored: not a valid quillmere link (0 characters)"},
  };
  for (const Case& test : cases) {
    EXPECT_FALSE(app.open(test.url)) << test.url;
    EXPECT_EQ(takeLog(), std::vector<std::string>{test.line}) << test.url;
  }
  EXPECT_EQ(app.windowRequestCount(), 0);
  EXPECT_EQ(app.settingsRequestCount(), 0);
  EXPECT_EQ(app.section(), AppSection::now);
  EXPECT_TRUE(journal->empty());
}

TEST_F(AppModelTest, SelectingANowMomentHandsOverTheLiveHistory) {
  AppModel& app = make();
  // The live monitor has not run, so the selection is handed an empty live history; clearing the
  // selection passes none.
  app.selectNowMoment(dateFromUnixSeconds(kStart - 600));
  app.selectNowMoment(std::nullopt);
  EXPECT_EQ(take(), (Journal{"now select " + std::to_string(kStart - 600) + " with 0 live points",
                             "now select none with 0 live points"}));
}

// MARK: menu-bar state

class AppModelMenuBarTest : public AppModelTest {
 protected:
  // The service label the fake system and the controllers use for the collector.
  static constexpr const char* label = "app.quillmere.test.collector";

  // A controller of a registered collector whose recording is paused.
  std::shared_ptr<CollectorController> pausedController() {
    // The registration is enabled, and a pause marker for the test database makes the refreshed
    // controller paused.
    system->registered = AgentRegistration::enabled;
    testing_support::writeFile(CollectorPause::markerPath((dir / "quillmere.sqlite").string()), "paused");
    std::shared_ptr<CollectorController> controller = refreshedController();
    EXPECT_TRUE(controller->isPaused());
    return controller;
  }

  // A controller over the fake system as the test left it, refreshed once.
  std::shared_ptr<CollectorController> refreshedController() {
    // Every path lives in the temporary directory, so the controller's files and the pause marker
    // never touch real ones.
    CollectorAgentConfiguration configuration;
    configuration.plistName = "t.plist";
    configuration.label = label;
    configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
    configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
    configuration.databasePath = (dir / "quillmere.sqlite").string();
    LegacyCollector legacy;
    legacy.label = "app.quillmere.collector";
    legacy.plistPath = (dir / "legacy.plist").string();
    legacy.linkDirectory = (dir / "bin").string();
    auto controller = std::make_shared<CollectorController>(
        configuration, legacy, (dir / "home").string(), std::nullopt, std::nullopt, system, FileManager::standard(),
        controllerDefaults, CollectorController::sleepOn(clock));
    // Drives the controller's refresh on the virtual clock until it finishes; the test fails if it
    // does not.
    EXPECT_TRUE(testing_support::runOnClock(controller->refresh(), *clock));
    return controller;
  }

  // Shows a status through a refresh; none leaves the model without a status.
  void showStatus(std::optional<DatabaseStatus> status) {
    if (status) {
      store->nextStatus = *status;
      model->refreshStatus();
    }
  }

  testing_support::TempDir dir;
  // The fake system is shared with the controllers made here, so changing it before a refresh
  // changes what they report.
  std::shared_ptr<FakeCollectorSystem> system = std::make_shared<FakeCollectorSystem>();
  // Defaults for the controllers, apart from the model's own defaults.
  UserDefaults controllerDefaults;
};

// Cases in rule order. Without a status or summary the state is calm. An unlocked database reads
// as paused even with recent findings, and an empty one is calm. Only then do recent findings
// show, otherwise calm.
TEST_F(AppModelMenuBarTest, TheFirstRuleThatAppliesWins) {
  DatabaseStatus noSummary = statusWith(kStart);
  noSummary.summary.reset();
  const std::vector<Finding> recent{findingOf("drain-296fc09e84", FindingRule::fastDrain, true)};
  struct Case {
    const char* name;
    std::optional<DatabaseStatus> status;
    std::vector<Finding> recent;
    MenuBarState state;
  };
  const std::vector<Case> cases{
      {"no status", std::nullopt, recent, MenuBarState::calm},
      {"no summary", noSummary, recent, MenuBarState::calm},
      {"no collector recording", statusWith(kStart, 100, false), recent, MenuBarState::paused},
      {"no samples", statusWith(kStart, 0), recent, MenuBarState::calm},
      {"recent findings", statusWith(kStart), recent, MenuBarState::finding},
      {"nothing recent", statusWith(kStart), {}, MenuBarState::calm},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case builds a fresh model so that no earlier status or findings carry over.
    make();
    showStatus(test.status);
    findings->recent = test.recent;
    EXPECT_EQ(model->menuBarState(), test.state);
  }
}

// Recent findings show until a paused collector is set, which moves the state to paused.
TEST_F(AppModelMenuBarTest, APausedCollectorWinsOverRecentFindings) {
  AppModel& app = make();
  showStatus(statusWith(kStart));
  findings->recent = {findingOf("drain-296fc09e84", FindingRule::fastDrain, true)};
  ASSERT_EQ(app.menuBarState(), MenuBarState::finding);
  app.setCollector(pausedController());
  EXPECT_EQ(app.menuBarState(), MenuBarState::paused);
}

// The Now section's and the popover's notice over a database without a
// collector's lock: "Not recording" only while the collector's state does not
// say one records (it may have taken the lock since the status was read), and
// "starts it again" only where Settings can start it; over an empty database,
// "Start recording in Settings" only there too.
TEST_F(AppModelMenuBarTest, TheNotRecordingNoticeFollowsTheCollectorsState) {
  const std::string noManager = "No systemd user manager is running for this session.";
  const std::string notRecorded = "History is not being recorded. The newest sample is from 30s ago.";
  const std::string startsIt = notRecorded + " Settings \u203A Collector says why and starts it again.";
  const std::string saysWhy = notRecorded + " Settings \u203A Collector says why.";
  const std::string empty = "The database is empty and no collector is running.";
  const std::string startInSettings = empty + " Start recording in Settings \u203A Collector.";
  const std::string emptySaysWhy = empty + " Settings \u203A Collector says why.";
  struct Case {
    const char* name;
    std::function<void()> system;
    bool withController;
    std::optional<std::string> notice;
    std::string emptyNotice;
  };
  const std::vector<Case> cases{
      {"not set up", [] {}, true, startsIt, startInSettings},
      {"paused", [&] { testing_support::writeFile(CollectorPause::markerPath((dir / "quillmere.sqlite").string()), "p"); },
       true, startsIt, startInSettings},
      {"paused, no user manager",
       [&] {
         testing_support::writeFile(CollectorPause::markerPath((dir / "quillmere.sqlite").string()), "p");
         system->jobs[label] = JobLookup::couldNotAsk(noManager);
       },
       true, saysWhy, emptySaysWhy},
      {"no user manager", [&] { system->jobs[label] = JobLookup::couldNotAsk(noManager); }, true, saysWhy,
       emptySaysWhy},
      {"started outside, no user manager",
       [&] {
         system->jobs[label] = JobLookup::couldNotAsk(noManager);
         system->locked = true;
       },
       true, std::nullopt, emptySaysWhy},
      {"started outside, not set up", [&] { system->locked = true; }, true, std::nullopt, emptySaysWhy},
      {"its own service records",
       [&] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
       },
       true, std::nullopt, emptySaysWhy},
      {"no collector control", [] {}, false, saysWhy, emptySaysWhy},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Removes the pause marker and replaces the fake system, so no earlier case's pause, jobs or
    // lock carry over.
    std::filesystem::remove(CollectorPause::markerPath((dir / "quillmere.sqlite").string()));
    system = std::make_shared<FakeCollectorSystem>();
    test.system();
    AppModel& app = make();
    // A status with samples and no collector lock, which is what makes the notice wait on the
    // collector.
    showStatus(statusWith(kStart - 30, 100, false));
    if (test.withController) {
      app.setCollector(refreshedController());
    }
    EXPECT_TRUE(app.noticeAwaitsCollector());
    const std::optional<StateMessage> notice = app.nowWindowContent().notice;
    // Only the message is compared; the notice is absent where the collector's state says one
    // records.
    EXPECT_EQ(notice ? std::optional(notice->message) : std::nullopt, test.notice);
    // The popover must show the very same notice as the Now window.
    EXPECT_EQ(app.popoverNowContent().notice, notice);
    // Settings can start the collector exactly in the cases where the empty-database notice offers
    // to start recording there.
    EXPECT_EQ(app.settingsStartsCollector(), test.emptyNotice == startInSettings);
    // The same setup over an empty database, whose notice has its own wording.
    showStatus(statusWith(kStart - 30, 0, false));
    const std::optional<StateMessage> emptyNotice = app.nowWindowContent().notice;
    EXPECT_EQ(emptyNotice ? emptyNotice->message : "", test.emptyNotice);
  }
}

// A refresh of the set controller that changes its state redraws the Now window, the popover and
// the collector state. After the controller is let go its refreshes redraw nothing.
TEST_F(AppModelMenuBarTest, AChangeOfTheCollectorsStateRedrawsTheNotice) {
  AppModel& app = make();
  showStatus(statusWith(kStart - 30, 100, false));
  const std::shared_ptr<CollectorController> controller = refreshedController();
  app.setCollector(controller);
  ASSERT_TRUE(app.nowWindowContent().notice);
  QSignalSpy window(&app, &AppModel::nowWindowContentChanged);
  QSignalSpy popover(&app, &AppModel::popoverContentChanged);
  QSignalSpy state(&app, &AppModel::collectorStateChanged);
  // The lock being taken outside means one records, so after the refresh the notice disappears.
  system->locked = true;
  ASSERT_TRUE(testing_support::runOnClock(controller->refresh(), *clock));
  EXPECT_EQ(app.nowWindowContent().notice, std::nullopt);
  EXPECT_GE(window.count(), 1);
  EXPECT_GE(popover.count(), 1);
  // The sections' notices hear of it too.
  EXPECT_GE(state.count(), 1);
  // A controller let go no longer redraws it.
  app.setCollector(nullptr);
  // Clears earlier counts so that only signals caused by the let-go controller's refresh would
  // show.
  window.clear();
  state.clear();
  system->locked = false;
  ASSERT_TRUE(testing_support::runOnClock(controller->refresh(), *clock));
  EXPECT_EQ(window.count(), 0);
  EXPECT_EQ(state.count(), 0);
  // Once a collector holds the lock the notice no longer rests on it.
  showStatus(statusWith(kStart - 30, 100, true));
  EXPECT_FALSE(app.noticeAwaitsCollector());
}

// MARK: usual baseline

UsageReport windowReport(double recordedSeconds, double safariJoules) {
  UsageReport report;
  report.recordedSeconds = recordedSeconds;
  report.sampleCount = 60;
  report.samplesWithGroupTotals = 60;
  GroupTotal safari;
  safari.name = "Safari";
  safari.bundleID = "com.apple.Safari";
  safari.energyJoules = safariJoules;
  report.groups = {safari};
  return report;
}

// The baseline is read once per local clock hour and carries that hour's weekday and time as its
// label. It signals only when the result changes.
TEST_F(AppModelTest, TheBaselineIsReadOncePerLocalClockHour) {
  // 22:13:20 UTC is 03:58:20 on a Wednesday in Kathmandu (UTC+05:45).
  zone = *TimeZone::named("Asia/Kathmandu");
  AppModel& app = make();
  QSignalSpy changes(&app, &AppModel::baselineChanged);
  // One report for each of the four weekly windows. The last one records only 600 s against 3600
  // for the others.
  store->baselineReports = {windowReport(3600, 3600), windowReport(3600, 7200), windowReport(3600, 3600),
                            windowReport(600, 100)};
  // Holds the store's answer so that the second call below comes while the first is still waiting.
  store->answers.holding = true;
  int over = 0;
  app.refreshBaseline(statusWith(kStart), [&] { ++over; });
  // Another call of the same hour reads nothing, also while the first waits.
  app.refreshBaseline(statusWith(kStart), [&] { ++over; });
  // The second call of the same hour finishes at once without a read, even though the first has
  // not finished.
  EXPECT_EQ(over, 1);
  EXPECT_EQ(take(), Journal{"baseline Wednesdays at 03:00"});
  EXPECT_EQ(store->lastWindows.size(), 4u);
  const std::vector<UsualWindow> windows = UsualBaseline::windows(clock->now(), zone, 4);
  ASSERT_EQ(windows.size(), 4u);
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(store->lastWindows[i].since, windows[i].since);
    EXPECT_EQ(store->lastWindows[i].until, windows[i].until);
  }
  // Subtracting 58 min 20 s from 03:58:20 gives the start of the 03:00 local hour, and 7 days back
  // gives the same hour a week earlier.
  EXPECT_EQ(store->lastWindows[0].since, kStart - 7 * 86400 - (58 * 60 + 20));
  store->answers.releaseAll();
  EXPECT_EQ(over, 2);
  ASSERT_TRUE(app.baseline());
  // Three of the four windows count as usable; the window with 600 recorded seconds is the one
  // left out.
  EXPECT_EQ(app.baseline()->usableWindows, 3);
  EXPECT_EQ(app.baseline()->label, "Wednesdays at 03:00");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"baseline: 3 usable hours"});

  // The local hour ends 100 s later, while the UTC hour goes on.
  clock->advance(99s);
  app.refreshBaseline(statusWith(kStart));
  EXPECT_TRUE(take().empty());
  // One more second reaches 04:00:00, a new local hour, so the same four reports are read again
  // under the new label.
  clock->advance(1s);
  app.refreshBaseline(statusWith(kStart));
  EXPECT_EQ(take(), Journal{"baseline Wednesdays at 04:00"});
  // Only the label differs from before, and that is enough for a change signal.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"baseline: 3 usable hours"});
  // A week on, the same hour's baseline comes out equal and notifies nobody.
  clock->advance(7 * 24h);
  app.refreshBaseline(statusWith(kStart));
  EXPECT_EQ(take(), Journal{"baseline Wednesdays at 04:00"});
  EXPECT_EQ(changes.count(), 2);

  // Too little history in the next hour: no baseline.
  store->baselineReports = {windowReport(600, 100)};
  // A new hour with a single short window gives no baseline. Clearing the old one signals and logs
  // the lack of history.
  clock->advance(1h);
  app.refreshBaseline(statusWith(kStart));
  EXPECT_FALSE(app.baseline());
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"baseline: 3 usable hours", "baseline: not enough history"}));
}

// A status that is missing, has no summary or has no samples ends the call at once. Nothing is
// read or logged, and the hour is not marked as done.
TEST_F(AppModelTest, TheBaselineNeedsAStatusWithSamples) {
  AppModel& app = make();
  DatabaseStatus noSummary = statusWith(kStart);
  noSummary.summary.reset();
  for (const std::optional<DatabaseStatus>& status :
       {std::optional<DatabaseStatus>(), std::optional(noSummary), std::optional(statusWith(kStart, 0))}) {
    bool over = false;
    app.refreshBaseline(status, [&] { over = true; });
    EXPECT_TRUE(over);
  }
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(log.messages().empty());
  // Nothing was taken for this hour: a status with samples still reads.
  app.refreshBaseline(statusWith(kStart));
  // Without the zone change of the test above, the same instant falls in the Tuesday 22:00 hour.
  EXPECT_EQ(take(), Journal{"baseline Tuesdays at 22:00"});
}

// MARK: derived content

TEST_F(AppModelTest, SettingsContentTakesNowAndTheZoneFromTheEnvironment) {
  zone = *TimeZone::named("Asia/Kathmandu");
  AppModel& app = make();
  EXPECT_EQ(app.settingsContent(), SettingsContent::make(std::nullopt, clock->now(), zone));
  store->nextStatus = statusWith(kStart - 90);
  app.refreshStatus();
  // Advancing two hours after the status shows that now is taken when the content is built, not
  // when the status was read.
  clock->advance(2h);
  const SettingsContent content = app.settingsContent();
  EXPECT_EQ(content, SettingsContent::make(statusWith(kStart - 90), clock->now(), zone));
  // The same content made for UTC differs, so the zone is really used.
  EXPECT_NE(content, SettingsContent::make(statusWith(kStart - 90), clock->now(), TimeZone::utc()));
}

// The prompt lists the recent findings' ids in order and adds a "--db" option only when the
// database is not the default.
TEST_F(AppModelTest, TheAgentPromptNamesTheRecentFindingsAndOnlyAnotherDatabase) {
  AppModel& app = make();
  findings->recent = {findingOf("drain-296fc09e84", FindingRule::fastDrain, true),
                      findingOf("disk-1234567890", FindingRule::heavyDiskWrites, false)};
  const std::string prompt = app.agentPrompt();
  EXPECT_EQ(prompt,
            AgentPrompt::text(std::nullopt, {"drain-296fc09e84", "disk-1234567890"}, {}, std::nullopt));
  EXPECT_EQ(prompt.find("--db"), std::string::npos);
  EXPECT_NE(prompt.find("drain-296fc09e84"), std::string::npos);

  // A model on another database passes that path to the prompt text, which then carries "--db".
  AppModel& other = make({}, "/elsewhere/q.sqlite", false);
  findings->recent = {findingOf("drain-296fc09e84", FindingRule::fastDrain, true)};
  EXPECT_EQ(other.agentPrompt(),
            AgentPrompt::text(std::nullopt, {"drain-296fc09e84"}, AgentDatabases{"/elsewhere/q.sqlite"}, std::nullopt));
  EXPECT_NE(other.agentPrompt().find("--db"), std::string::npos);
}

}  // namespace app_model_test
