// The one-shot collector command's report and requests, on a fake collector
// system, and the controller factory's choices.

#include "app/shell/CollectorCommand.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/shell/CollectorControllerFactory.h"
#include "core/collector-support/CollectorPause.h"
#include "tests/support/QuillmereDatabaseFiles.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/collector/AppLocation.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "tests/support/qt/SwappingFiles.h"
#include "tests/support/qt/TaskDriver.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/UserDefaults.h"
#include "ui/foundations/live/VirtualLiveClock.h"

namespace collector_command_test {

using testing_support::TempDir;
using testing_support::writeFile;
using Lines = std::vector<std::string>;

// jobSummary fills each absent value with "-": the running job has no exit code, so it reads "last
// exit -", and the exited job has no pid or run count while its code -9 prints as is.
TEST(CollectorCommandTest, JobSummariesAndStateFormsNameEveryValue) {
  LaunchJob job;
  job.state = "running";
  job.pid = 812;
  job.runs = 3;
  EXPECT_EQ(CollectorCommand::jobSummary(job), "running, pid 812, runs 3, last exit -");
  LaunchJob exited;
  exited.state = "not running";
  exited.lastExitCode = -9;
  EXPECT_EQ(CollectorCommand::jobSummary(exited), "not running, pid -, runs -, last exit -9");

  // stateDebugText gives the kind's name, then ": " and its detail for kinds that carry one; a
  // stopped state with no code prints "-", so stopped(std::nullopt) reads "stopped: -" and
  // stopped(78) reads "stopped: 78".
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::of(CollectorState::Kind::firstRun)), "firstRun");
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::stopped(std::nullopt)), "stopped: -");
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::stopped(78)), "stopped: 78");
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::unavailable("No.")), "unavailable: No.");
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::startedOutside("Not installed.")),
            "startedOutside: Not installed.");
  EXPECT_EQ(CollectorCommand::stateDebugText(CollectorState::of(CollectorState::Kind::needsApproval)),
            "needsApproval");
}

// Builds the controller over a fake collector system, a virtual clock and user defaults that
// outlive each remake, so what the fake or the defaults hold carries over to the next controller.
class CollectorCommandRunTest : public ::testing::Test {
 protected:
  // Every path lies under the temporary dir, so all files a request creates, moves or trashes stay
  // inside it.
  CollectorCommandRunTest() {
    configuration.plistName = "t.plist";
    configuration.label = "app.quillmere.test.collector";
    configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
    configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
    configuration.databasePath = (dir / "d/q.sqlite").string();
    // The older script-installed collector; once a file exists at its plistPath, the status report
    // adds its "collector installed by a script" line.
    legacy.label = "app.quillmere.test.no-script-agent";
    legacy.plistPath = (dir / "d/no-script-agent/agent.plist").string();
    legacy.linkDirectory = (dir / "d/no-script-agent").string();
    // The controller is made last, once configuration and legacy hold their values.
    remake();
  }

  // A new controller, as each run of the program makes one.
  void remake() {
    // `*files` is read at each call, so pointing `files` elsewhere and calling remake gives the
    // new controller that file manager. Sleeps are tied to the virtual clock that runOnClock
    // drives.
    controller = std::make_unique<CollectorController>(configuration, legacy, (dir / "home").string(),
                                                       std::nullopt, std::nullopt, system, *files,
                                                       defaults, CollectorController::sleepOn(clock));
  }

  void perform(CollectorRequest request) {
    // Clears the last request's outcome so its moved, left or unperformed entries cannot show up
    // in this request's report.
    outcome = {};
    // runOnClock drives the task from perform on the virtual clock; the assertion stops the test
    // if the task does not end.
    ASSERT_TRUE(testing_support::runOnClock(
        CollectorCommand::perform(
            request, *controller,
            [this] {
              // Records each time perform reaches this callback; in these tests only the uninstall
              // requests reach it, so pause and resume leave `switches` empty.
              switches.push_back(false);
              // Between the plan and what the uninstall does.
              if (afterPlan) {
                afterPlan();
              }
              return std::optional<std::string>();
            },
            outcome),
        *clock));
  }

  TempDir dir;
  CollectorAgentConfiguration configuration;
  LegacyCollector legacy;
  // Replacing this pointer takes effect only after remake, because the current controller was
  // built with the old one.
  std::shared_ptr<FakeCollectorSystem> system = std::make_shared<FakeCollectorSystem>();
  std::shared_ptr<VirtualLiveClock> clock = std::make_shared<VirtualLiveClock>();
  // Survives remake; setting wasSetUpKey here makes a new controller see a collector that was set
  // up before.
  UserDefaults defaults;
  std::unique_ptr<CollectorController> controller;
  std::vector<bool> switches;
  std::function<void()> afterPlan;
  // Reset to the standard file manager, and the controller remade, before any replacement it
  // points at goes out of scope.
  FileManager* files = &FileManager::standard();
  // Filled by perform and read by the outcome-taking reportLines and exitStatus.
  CollectorCommand::Outcome outcome;
};

// A collector installed by an older script and an error each add their line.
TEST_F(CollectorCommandRunTest, StatusReportsEightLinesAndTheScriptCollectorAndTheErrorMore) {
  // A fresh fake gives the eight base lines; its bundled value supplies the build, and nothing
  // runs, so the running build is "-".
  perform(CollectorRequest::status);
  const std::string database = (dir / "d/q.sqlite").string();
  EXPECT_EQ(CollectorCommand::reportLines(*controller),
            (Lines{"label: app.quillmere.test.collector", "state: Not set up (firstRun)",
                   "registration: notRegistered", "paused: false", "job: not loaded",
                   "bundled build: 11111111-2222-3333-4444-555555555555", "running build: -",
                   "database: " + database + " (locked: false)"}));
  EXPECT_EQ(CollectorCommand::exitStatus(*controller), 0);
  // takeCalls returns the recorded calls and clears them; a status does one job read and nothing
  // else.
  EXPECT_EQ(system->takeCalls(), (Lines{"job app.quillmere.test.collector"}));

  // Each change alters or adds a line: the failure gives the error line, the missing bundle "-",
  // the lock "locked: true", and the plist file the script-collector line. The error alone turns
  // the exit status to 1.
  system->registerFailure = "Failed to start unit";
  system->bundled.reset();
  system->locked = true;
  writeFile(legacy.plistPath, "x");
  perform(CollectorRequest::start);
  const Lines lines = CollectorCommand::reportLines(*controller);
  // The eight base lines come first, then the script collector at index 8 and the error last, at
  // index 9.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5], "bundled build: -");
  EXPECT_EQ(lines[7], "database: " + database + " (locked: true)");
  EXPECT_EQ(lines[8], "collector installed by a script: app.quillmere.test.no-script-agent (" + legacy.plistPath + ")");
  EXPECT_EQ(lines[9], "error: Failed to start unit");
  EXPECT_EQ(CollectorCommand::exitStatus(*controller), 1);
}

// A database in another user's folder open to all is told after its line.
TEST_F(CollectorCommandRunTest, StatusSaysWhenAnotherUsersFolderLetsAnyoneReplaceTheDatabase) {
  // The folder is made writable by all and given to uid 65533, which the report names in its ninth
  // line.
  const std::filesystem::path folder = dir / "d";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  // If the change of owner is refused, the test ends here rather than check a report made for the
  // test's own folder.
  ASSERT_EQ(::chown(folder.c_str(), 65533, 65533), 0);
  perform(CollectorRequest::status);
  const Lines lines = CollectorCommand::reportLines(*controller);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], "database: " + (folder / "q.sqlite").string() + " (locked: false)");
  EXPECT_EQ(lines[8], "database folder: " + folder.string() +
                          " belongs to another user (uid 65533), and anyone can replace the database there");
}

TEST_F(CollectorCommandRunTest, RequestsReachTheirOperations) {
  // With an enabled registration and a running job, restart acts. calls[0] is the job read, so the
  // kickstart is at index 1.
  system->registered = AgentRegistration::enabled;
  system->setJob(configuration.label, FakeCollectorSystem::runningJob());
  perform(CollectorRequest::restart);
  EXPECT_EQ(system->calls[1], "kickstart -k app.quillmere.test.collector");
  system->takeCalls();

  // A check reads the job twice and asks the service manager for nothing else.
  perform(CollectorRequest::check);
  EXPECT_EQ(system->takeCalls(),
            (Lines{"job app.quillmere.test.collector", "job app.quillmere.test.collector"}));

  // With no job, pause and resume change only the paused fact; neither reaches the uninstall
  // callback.
  system->setJob(configuration.label, std::nullopt);
  perform(CollectorRequest::pause);
  EXPECT_TRUE(controller->facts().paused);
  perform(CollectorRequest::resume);
  EXPECT_FALSE(controller->facts().paused);
  EXPECT_TRUE(switches.empty());

  // Each uninstall calls the callback once, and the registration ends notRegistered.
  perform(CollectorRequest::uninstall);
  perform(CollectorRequest::uninstallAll);
  EXPECT_EQ(switches, (std::vector<bool>{false, false}));
  EXPECT_EQ(controller->filesVersion(), 2);
  EXPECT_EQ(system->registered, AgentRegistration::notRegistered);
}

// The Trash of the test's own home, for as long as it lives.
class TrashHome {
 public:
  // Puts HOME and the data home, where the Trash lives, under the test's folder, so moved files
  // land in dir/home/.local/share/Trash.
  explicit TrashHome(const std::filesystem::path& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  }
  TrashHome(const TrashHome&) = delete;
  TrashHome& operator=(const TrashHome&) = delete;
  // Puts back the HOME read before the constructor ran; XDG_DATA_HOME is unset rather than
  // restored.
  ~TrashHome() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    }
    unsetenv("XDG_DATA_HOME");
  }

 private:
  // Member initializers run before the constructor body, so this captures HOME before setenv
  // replaces it.
  std::optional<std::string> saved_ =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
};

// Whatever an uninstall left in place, the report's status is 1 with the
// error that says why; with nothing left in place it is 0.
TEST_F(CollectorCommandRunTest, AnUninstallThatLeftAFileInPlaceEndsWithStatusOne) {
  // The environment must point at the test's home before the uninstall looks for a Trash.
  const TrashHome home(dir / "home");
  const std::filesystem::path folder = dir / "d";
  writeFile(folder / "q.sqlite", "");
  writeFile(dir / "elsewhere", "mine");
  // The link, which points outside the folder, is never followed or moved. It yields a "left in
  // place" line and an error, and the database beside it still goes.
  std::filesystem::create_symlink(dir / "elsewhere", folder / "user.sqlite");
  perform(CollectorRequest::uninstallAll);
  const Lines lines = CollectorCommand::reportLines(*controller, outcome);
  const std::string notes = (folder / "user.sqlite").string();
  // The uninstall's own lines follow the eight report lines: what was left, then what moved, then
  // the error.
  EXPECT_EQ(Lines(lines.begin() + 8, lines.end()),
            (Lines{"left in place: " + notes + " (a link)", "moved to the Trash: " + (folder / "q.sqlite").string(),
                   "error: " + notes + " was not moved to the Trash: it is a link."}));
  EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "user.sqlite"));

  // With the link gone only the database moves, no error line follows, and the status is 0.
  std::filesystem::remove(folder / "user.sqlite");
  writeFile(folder / "q.sqlite", "");
  perform(CollectorRequest::uninstallAll);
  EXPECT_EQ(CollectorCommand::reportLines(*controller, outcome).back(),
            "moved to the Trash: " + (folder / "q.sqlite").string());
  EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "home/.local/share/Trash/files/q.sqlite"));
}

// Another user swaps the database's folder for an empty one of theirs,
// between the plan and the moves or as the database moves: the database,
// which stays, is left in place with the error and status 1, never passed
// over as gone.
TEST_F(CollectorCommandRunTest, AnUninstallWhoseFolderWasSwappedSinceThePlanEndsWithStatusOne) {
  const TrashHome home(dir / "home");
  const std::filesystem::path folder = dir / "d";
  const std::filesystem::path theirs = dir / "decoy";
  const std::string database = (folder / "q.sqlite").string();
  // The true case swaps the folders from afterPlan. The false case gives SwappingFiles the
  // database path to swap at that file's move, and an empty string in the true case.
  for (const bool betweenPlanAndMove : {true, false}) {
    SCOPED_TRACE(betweenPlanAndMove ? "between the plan and the moves" : "as the database moves");
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(theirs);
    testing_support::writeCollectorDatabase(database);
    std::filesystem::create_directories(theirs);
    // The controller is remade on `swapping` here, and on the standard file manager at the end of
    // the pass, before `swapping` is destroyed.
    testing_support::SwappingFiles swapping(folder, theirs, betweenPlanAndMove ? std::string() : database);
    files = &swapping;
    afterPlan = [&] {
      if (betweenPlanAndMove) {
        testing_support::swapFolders(folder, theirs);
      }
    };
    // Needed so the new controller uses the swapping file manager set just above.
    remake();
    perform(CollectorRequest::uninstallAll);
    const Lines lines = CollectorCommand::reportLines(*controller, outcome);
    EXPECT_EQ(Lines(lines.begin() + 8, lines.end()),
              (Lines{"left in place: " + database + " (the folder changed since the plan)",
                     "error: Could not move " + database + " to the Trash: the folder changed since the plan."}));
    EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), 1);
    // After the early swap the original database sits under `theirs`; in the other case the test
    // expects it still in `folder`. Either way it was not moved.
    EXPECT_TRUE(std::filesystem::exists((betweenPlanAndMove ? theirs : folder) / "q.sqlite"));
    afterPlan = nullptr;
    files = &FileManager::standard();
    remake();
  }
}

TEST_F(CollectorCommandRunTest, ARequestThatCouldNotActEndsWithTheReasonAndStatusOne) {
  // couldNotAsk makes every job lookup fail with this reason, so each request reports the state
  // Unavailable. Status still ends 0 with eight lines; an acting request adds a ninth line,
  // "error: Nothing was <verb>. " and the reason, and ends 1.
  const std::string noManager = "No systemd user manager is running for this session.";
  system->jobs[configuration.label] = JobLookup::couldNotAsk(noManager);
  const struct {
    CollectorRequest request;
    std::optional<std::string> error;
  } cases[] = {
      {CollectorRequest::status, std::nullopt},
      {CollectorRequest::start, "Nothing was started. " + noManager},
      {CollectorRequest::check, "Nothing was checked. " + noManager},
      {CollectorRequest::restart, "Nothing was restarted. " + noManager},
  };
  for (const auto& expected : cases) {
    perform(expected.request);
    const Lines lines = CollectorCommand::reportLines(*controller, outcome);
    EXPECT_EQ(lines[1], "state: Unavailable (unavailable: " + noManager + ")");
    EXPECT_EQ(lines.size() == 9 ? std::optional<std::string>(lines[8]) : std::nullopt,
              expected.error ? std::optional<std::string>("error: " + *expected.error) : std::nullopt)
        << toString(expected.request);
    EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), expected.error ? 1 : 0) << toString(expected.request);
  }

  // A collector switched off by the user is not started either; one that
  // already records needs nothing.
  system->jobs.erase(configuration.label);
  // With the failing lookup erased, a registration that needs approval refuses start with that
  // state's explanation as the unperformed reason.
  system->registered = AgentRegistration::requiresApproval;
  remake();
  perform(CollectorRequest::start);
  EXPECT_EQ(outcome.unperformed, "Nothing was started. " + CollectorState::of(CollectorState::Kind::needsApproval).explanation());
  // An enabled registration with a running job already records, so start has nothing to do and
  // ends 0.
  system->registered = AgentRegistration::enabled;
  system->setJob(configuration.label, FakeCollectorSystem::runningJob());
  perform(CollectorRequest::start);
  EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), 0);
}

// Pause, resume and restart act only on Quillmere's own service; where it
// runs no collector they leave the marker and every collector as they were
// and end with why. The outside collector is the one whose lock the fake reports.
TEST_F(CollectorCommandRunTest, PauseResumeAndRestartActOnlyOnTheAppsOwnService) {
  const std::string noManager = "No systemd user manager is running for this session.";
  const std::string label = configuration.label;
  // The marker path comes from the database path, so the cases create and check it directly on
  // disk.
  const std::string marker = CollectorPause::markerPath(configuration.databasePath);
  const std::string noService = CollectorStates::noServiceReason;
  const std::string masked = CollectorState::of(CollectorState::Kind::needsApproval).explanation();
  const std::string notManaged = CollectorStates::notInstalledReason;
  struct State {
    const char* name;
    std::function<void()> arrange;
    bool marker;
  };
  // The inner closure reads `system` when called, so each state arranges the fresh fake that each
  // case makes before arranging.
  const auto enabled = [this, label](std::optional<LaunchJob> job) {
    return [this, label, job] {
      system->registered = AgentRegistration::enabled;
      system->setJob(label, job);
    };
  };
  // "paused" differs from "stopped" by its marker and the argument given to stoppedJob.
  const State recording{"recording", enabled(FakeCollectorSystem::runningJob()), false};
  const State stopped{"stopped", enabled(FakeCollectorSystem::stoppedJob(1)), false};
  const State paused{"paused", enabled(FakeCollectorSystem::stoppedJob(0)), true};
  // The two first-run states differ only by a marker; with no service, resume must keep that
  // marker.
  const State firstRun{"first run", [] {}, false};
  const State firstRunMarked{"first run with a marker left", [] {}, true};
  const State notRegistered{"set up before, not registered",
                            [this] { defaults.setBool(CollectorController::wasSetUpKey, true); }, false};
  const State needsApproval{"masked", [this] { system->registered = AgentRegistration::requiresApproval; }, false};
  const State unavailable{"no user manager, a marker left",
                          [this, label, noManager] { system->jobs[label] = JobLookup::couldNotAsk(noManager); }, true};
  // A held lock with no service makes the state startedOutside, which none of these requests may
  // act on.
  const State outside{"started outside", [this] { system->locked = true; }, false};
  const State outsideNoManager{"started outside without a user manager",
                               [this, label, noManager] {
                                 system->locked = true;
                                 system->jobs[label] = JobLookup::couldNotAsk(noManager);
                               },
                               false};
  struct Case {
    const State& state;
    CollectorRequest request;
    // The "error:" line's text; none for a request that acted.
    std::optional<std::string> error;
    bool markerAfter;
    // What it asked of the service manager beyond the reads.
    Lines actions;
  };
  // markerAfter shows pause writing the marker and resume removing it only where it acted;
  // refusals keep whatever marker existed. A pause on a recording job also terminates it, while an
  // already stopped one needs no call.
  const Case cases[] = {
      {recording, CollectorRequest::pause, std::nullopt, true, {"terminate " + label}},
      {stopped, CollectorRequest::pause, std::nullopt, true, {}},
      {paused, CollectorRequest::pause, std::nullopt, true, {}},
      {paused, CollectorRequest::resume, std::nullopt, false, {"kickstart " + label}},
      {recording, CollectorRequest::resume, std::nullopt, false, {"kickstart " + label}},
      {firstRun, CollectorRequest::pause, "Nothing was paused. " + noService, false, {}},
      {firstRun, CollectorRequest::resume, "Nothing was resumed. " + noService, false, {}},
      {firstRunMarked, CollectorRequest::resume, "Nothing was resumed. " + noService, true, {}},
      {notRegistered, CollectorRequest::pause, "Nothing was paused. " + noService, false, {}},
      {needsApproval, CollectorRequest::pause, "Nothing was paused. " + masked, false, {}},
      {needsApproval, CollectorRequest::resume, "Nothing was resumed. " + masked, false, {}},
      {unavailable, CollectorRequest::pause, "Nothing was paused. " + noManager, true, {}},
      {unavailable, CollectorRequest::resume, "Nothing was resumed. " + noManager, true, {}},
      {outside, CollectorRequest::pause, "Nothing was paused. " + notManaged, false, {}},
      {outside, CollectorRequest::resume, "Nothing was resumed. " + notManaged, false, {}},
      {outsideNoManager, CollectorRequest::pause, "Nothing was paused. " + noManager, false, {}},
      // A restart acts on the app's own service alone, as they do.
      {recording, CollectorRequest::restart, std::nullopt, false, {"kickstart -k " + label}},
      {firstRun, CollectorRequest::restart, "Nothing was restarted. " + noService, false, {}},
      {needsApproval, CollectorRequest::restart, "Nothing was restarted. " + masked, false, {}},
      {unavailable, CollectorRequest::restart, "Nothing was restarted. " + noManager, true, {}},
      {outside, CollectorRequest::restart, "Nothing was restarted. " + notManaged, false, {}},
  };
  // Each case starts from a new fake, no set-up key and no marker, then arranges its state. remake
  // must follow the arrangement so the controller uses that fake.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state.name) + ", " + std::string(toString(c.request)));
    system = std::make_shared<FakeCollectorSystem>();
    defaults.remove(CollectorController::wasSetUpKey);
    std::filesystem::remove(marker);
    if (c.state.marker) {
      writeFile(marker, "x");
    }
    c.state.arrange();
    remake();
    perform(c.request);
    const Lines lines = CollectorCommand::reportLines(*controller, outcome);
    // A request that acted adds no line, so the report ends on lines[7], the database line.
    EXPECT_EQ(lines.back(), c.error ? "error: " + *c.error : lines[7]);
    EXPECT_EQ(CollectorCommand::exitStatus(*controller, outcome), c.error ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(marker), c.markerAfter);
    Lines actions;
    // Job reads vary in number between cases, so only calls that change the service are compared.
    for (const std::string& call : system->takeCalls()) {
      if (!call.starts_with("job ")) {
        actions.push_back(call);
      }
    }
    EXPECT_EQ(actions, c.actions);
  }
}

// The factory picks labels, paths and databases from the launch options and the environment;
// makeSystem records each system it is asked for.
TEST(CollectorControllerFactoryTest, TheDebugAgentGetsATestPlaceOfItsOwn) {
  TempDir dir;
  UserDefaults defaults;
  std::vector<std::string> made;
  CollectorControllerContext context;
  context.bundlePath = (dir / "Quillmere.app").string();
  context.fileManager = &FileManager::standard();
  context.defaults = &defaults;
  context.clock = std::make_shared<VirtualLiveClock>();
  // Each entry is the plist, the bundle and, when given, the database. The last call passes an
  // empty database, so its entry has no " for " part.
  context.makeSystem = [&made](const std::string& plist, const std::string& bundle, const std::string& database) {
    made.push_back(plist + " in " + bundle + (database.empty() ? "" : " for " + database));
    return std::make_shared<FakeCollectorSystem>();
  };
  const std::string home = (dir / "home").string();
  const std::string defaultDatabase = home + "/.local/share/Quillmere/quillmere.sqlite";

  // The shipped agent: the database the app reads ("--db", else
  // QUILLMERE_DB, else the default), the default older collector, the
  // location rule.
  context.environment = {{"QUILLMERE_AGENT_LABEL", "x.y"}, {"QUILLMERE_DB", "/elsewhere.sqlite"}};
  EXPECT_EQ(makeCollectorController(LaunchOptions(), home, context)->configuration().databasePath,
            "/elsewhere.sqlite");
  // "--db" wins over QUILLMERE_DB, which is still set here.
  auto plain = makeCollectorController(LaunchOptions::parse({"--db", "/x/q.sqlite"}, "/"), home, context);
  EXPECT_EQ(plain->configuration().databasePath, "/x/q.sqlite");
  // QUILLMERE_AGENT_LABEL is set to "x.y" here, yet the shipped agent keeps its own label.
  EXPECT_EQ(plain->configuration().label, "app.quillmere.Quillmere.collector");
  EXPECT_EQ(plain->legacy().label, "app.quillmere.collector");
  EXPECT_EQ(plain->filesHome(), home);
  // The shipped agent's location problem is the one linuxProblem gives for this bundle and home.
  EXPECT_EQ(plain->locationProblem(), AppLocation::linuxProblem(context.bundlePath, home));

  // "--debug-agent" with "--db": the test place beside that database.
  context.environment = {};
  // With "--debug-agent" and "--db", the older collector's files and the files home go beside the
  // database's folder, /x/d.
  auto debug = makeCollectorController(
      LaunchOptions::parse({"--debug-agent", "t.plist", "--db", "/x/d/q.sqlite"}, "/"), home, context);
  EXPECT_EQ(debug->configuration().databasePath, "/x/d/q.sqlite");
  EXPECT_EQ(debug->legacy().label, "app.quillmere.test.no-script-agent");
  EXPECT_EQ(debug->legacy().plistPath, "/x/d/no-script-agent/agent.plist");
  EXPECT_EQ(debug->legacy().linkDirectory, "/x/d/no-script-agent");
  EXPECT_EQ(debug->filesHome(), "/x/d/home");

  // With a label of its own in the environment, the variables apply.
  context.environment = {{"QUILLMERE_AGENT_LABEL", "dev.collector"}, {"QUILLMERE_LAUNCH_AGENTS", "/la"}};
  // The label from the environment names the older collector and, joined to
  // QUILLMERE_LAUNCH_AGENTS, its plist. Without "--db" or QUILLMERE_DB the database is the default
  // under home.
  auto labelled = makeCollectorController(LaunchOptions::parse({"--debug-agent", "t.plist"}, "/"), home, context);
  EXPECT_EQ(labelled->legacy().label, "dev.collector");
  EXPECT_EQ(labelled->legacy().plistPath, "/la/dev.collector.plist");
  EXPECT_EQ(labelled->configuration().databasePath, defaultDatabase);

  // The service records into a database other than the default one by name.
  EXPECT_EQ(made, (std::vector<std::string>{
                      "app.quillmere.Quillmere.collector.plist in " + context.bundlePath + " for /elsewhere.sqlite",
                      "app.quillmere.Quillmere.collector.plist in " + context.bundlePath + " for /x/q.sqlite",
                      "t.plist in " + context.bundlePath + " for /x/d/q.sqlite", "t.plist in " + context.bundlePath}));
}

}  // namespace collector_command_test
