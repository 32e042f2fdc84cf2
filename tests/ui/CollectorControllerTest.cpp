// The collector controller on a fake collector system, a virtual clock, real
// temporary files and user defaults in memory.

#include "ui/foundations/collector/CollectorController.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "ui/foundations/program/DebugLog.h"
#include "core/collector-support/CollectorPause.h"
#include "core/storage/Connection.h"
#include "core/storage/StoreWriter.h"
#include "desktop/CollectorFileError.h"
#include "tests/support/QuillmereDatabaseFiles.h"
#include "ui/foundations/collector/QuillmereDatabases.h"
#include "ui/foundations/collector/RecordedFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/FakeCollectorSystem.h"
#include "tests/support/qt/SwappingFiles.h"
#include "tests/support/qt/TaskDriver.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/UserDefaults.h"
#include "ui/foundations/live/VirtualLiveClock.h"

namespace collector_controller_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::SwappingFiles;
using testing_support::swapFolders;
using testing_support::TempDir;
using testing_support::writeFile;
using Kind = CollectorState::Kind;
using Activity = CollectorController::Activity;
using Calls = std::vector<std::string>;

// The service label given to the controller; the fake system logs each call as text such as "job "
// + label, and the tests compare those lists in order.
const std::string label = "app.quillmere.test.collector";
// The label of the developer script's older collector, the one removeLegacyCollector boots out.
const std::string legacyLabel = "app.quillmere.collector";

// Each test gets its own temporary folder, a fresh fake system, a virtual clock and defaults kept
// in memory; make() builds a controller over whatever these hold at the time it is called.
class CollectorControllerTest : public ::testing::Test {
 protected:
  // Every configured path lies under the test's temporary folder, so the bundle's tools, the
  // database and the legacy files are all made and removed there.
  CollectorControllerTest() {
    configuration.plistName = "t.plist";
    configuration.label = label;
    configuration.collectorPath = (dir / "Quillmere.app/Contents/Helpers/quillmered").string();
    configuration.commandLinePath = (dir / "Quillmere.app/Contents/Helpers/quillmere").string();
    configuration.databasePath = (dir / "data/Quillmere/quillmere.sqlite").string();
    legacy.label = legacyLabel;
    legacy.plistPath = (dir / "LaunchAgents/app.quillmere.collector.plist").string();
    legacy.linkDirectory = (dir / "home/.local/bin").string();
  }

  // Replaces any earlier controller, so a test that changes configuration, system or fileManager
  // calls make() again for the change to take effect. The sleep it is given first logs "sleep Nms"
  // into the fake's call list and then waits on the virtual clock, so every expected call list
  // shows each wait where it falls, for example "sleep 500ms" between job polls.
  CollectorController& make() {
    controller = std::make_unique<CollectorController>(
        configuration, legacy, (dir / "home").string(), std::nullopt, std::nullopt, system, *fileManager,
        defaults, [this](std::chrono::nanoseconds duration, std::function<void()> done) {
          system->calls.push_back("sleep " + std::to_string(duration / 1ms) + "ms");
          CollectorController::sleepOn(clock)(duration, std::move(done));
        });
    // Records each activity change as its text, or "none" once the activity ends, giving lists
    // such as "Pausing…", "none" for one pause.
    QObject::connect(controller.get(), &CollectorController::activityChanged, [this] {
      activities.push_back(controller->activity() ? std::string(CollectorController::activityText(*controller->activity()))
                                                  : "none");
    });
    return *controller;
  }

  // Runs the operation to its end, moving virtual time as its waits need.
  void drive(Task task) { ASSERT_TRUE(testing_support::runOnClock(std::move(task), *clock)); }
  // For a task already started with TaskRunning::run: moves virtual time until that task sets the
  // flag, and fails the test if it never does.
  void finishLater(const bool& finished) { ASSERT_TRUE(testing_support::finishOnClock(finished, *clock)); }

  // Refreshes and forgets the calls it made.
  void refreshed() {
    drive(controller->refresh());
    // Clearing after the refresh leaves takeCalls and activities holding only what the action
    // under test did next.
    system->calls.clear();
    activities.clear();
  }

  // The pause marker's path is derived from the database path, so it moves whenever a test changes
  // configuration.databasePath.
  std::string marker() const { return CollectorPause::markerPath(configuration.databasePath); }
  static size_t count(const Calls& calls, const std::string& call) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  // Keeps only the permission bits (mask 07777), so results compare directly with 0600 or 0700; if
  // stat fails, the zeroed struct gives 0.
  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }

  TempDir dir;
  CollectorAgentConfiguration configuration;
  LegacyCollector legacy;
  // Shared with the controller; a test that puts a new fake here must call make() again before the
  // controller uses it.
  std::shared_ptr<FakeCollectorSystem> system = std::make_shared<FakeCollectorSystem>();
  std::shared_ptr<VirtualLiveClock> clock = std::make_shared<VirtualLiveClock>();
  UserDefaults defaults;
  // The files of the controllers make() makes from here on.
  FileManager* fileManager = &FileManager::standard();
  std::unique_ptr<CollectorController> controller;
  std::vector<std::string> activities;
};

// The first state comes from the wasSetUp flag alone: firstRun without it, notRegistered with it.
// No service call is made until the first refresh.
TEST_F(CollectorControllerTest, ConstructionMakesNoSystemCallAndReadsTheSetUpFlag) {
  EXPECT_EQ(make().state(), CollectorState::of(Kind::firstRun));
  // The flag is stored here as the string "true", and that counts as set just as setBool does.
  defaults.setValue(CollectorController::wasSetUpKey, QString("true"));
  EXPECT_EQ(make().state(), CollectorState::of(Kind::notRegistered));
  EXPECT_FALSE(controller->activity());
  EXPECT_FALSE(controller->lastError());
  EXPECT_EQ(controller->filesVersion(), 0);
  EXPECT_TRUE(system->calls.empty());
}

TEST_F(CollectorControllerTest, RefreshGathersTheFactsAndSignalsOnlyChanges) {
  // One refresh gathers registration, job, builds, lock and legacy file into facts. A second
  // refresh with nothing changed must emit neither factsChanged nor stateChanged, hence the counts
  // of 1.
  make();
  int factsSignals = 0;
  int stateSignals = 0;
  QObject::connect(controller.get(), &CollectorController::factsChanged, [&] { ++factsSignals; });
  QObject::connect(controller.get(), &CollectorController::stateChanged, [&] { ++stateSignals; });
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  // A running build different from the fake's bundled one, which is what makes the state outdated.
  system->running = "AAAAAAAA-2222-3333-4444-555555555555";
  system->locked = true;
  // Any file at the legacy plist path counts as the legacy collector being installed; its content
  // is not read.
  writeFile(legacy.plistPath, "x");
  drive(controller->refresh());
  const CollectorFacts& facts = controller->facts();
  EXPECT_EQ(facts.registration, AgentRegistration::enabled);
  EXPECT_EQ(facts.job, FakeCollectorSystem::runningJob());
  EXPECT_EQ(facts.runningBuild, system->running);
  EXPECT_EQ(facts.bundledBuild, system->bundled);
  EXPECT_TRUE(facts.databaseLocked);
  EXPECT_TRUE(facts.legacyInstalled);
  EXPECT_EQ(controller->state(), CollectorState::of(Kind::outdated));
  drive(controller->refresh());
  EXPECT_EQ(factsSignals, 1);
  EXPECT_EQ(stateSignals, 1);

  // A job that could not be read is a service problem, not a stopped job.
  // Its reason is the state's, and a lookup without one gets a general one.
  system->jobs[label] = JobLookup::couldNotAsk("No systemd user manager is running for this session.");
  drive(controller->refresh());
  EXPECT_EQ(controller->facts().serviceProblem, "No systemd user manager is running for this session.");
  EXPECT_EQ(controller->state(), CollectorState::unavailable("No systemd user manager is running for this session."));
  // A lookup that failed with an empty reason is given CollectorStates::serviceManagerReason
  // instead.
  system->jobs[label] = JobLookup::couldNotAsk("");
  drive(controller->refresh());
  EXPECT_EQ(controller->state(), CollectorState::unavailable(CollectorStates::serviceManagerReason));
}

// The beat's refresh asks the service manager only when what files and the
// kernel tell moved (or nothing was asked yet); with nothing moved it asks and
// signals nothing, also while the job changed unseen.
TEST_F(CollectorControllerTest, ARefreshIfChangedAsksTheJobOnlyWhenTheFilesOrTheLockMoved) {
  make();
  int factsSignals = 0;
  QObject::connect(controller.get(), &CollectorController::factsChanged, [&] { ++factsSignals; });
  system->registered = AgentRegistration::enabled;
  system->setJob(label, std::nullopt);
  // The first refreshIfChanged has nothing to compare with, so it asks for the job exactly once.
  drive(controller->refreshIfChanged());
  EXPECT_EQ(count(system->calls, "job " + label), 1u);
  EXPECT_EQ(controller->state().kind, Kind::stopped);
  const int afterFirst = factsSignals;

  system->calls.clear();
  // The job changes, but nothing that refreshIfChanged watches has moved, so it makes no call, and
  // facts keep the old job until some later move.
  system->setJob(label, FakeCollectorSystem::stoppedJob(3));
  drive(controller->refreshIfChanged());
  EXPECT_TRUE(system->calls.empty());
  EXPECT_EQ(factsSignals, afterFirst);

  // Each entry changes one watched input. After each change, one refresh asks for the job once and
  // the next refresh asks nothing, which shows the new value was remembered.
  const std::vector<std::pair<std::string, std::function<void()>>> moves{
      {"a collector takes the lock", [this] { system->locked = true; }},
      {"it lets it go", [this] { system->locked = false; }},
      {"the pause marker comes", [this] { writeFile(marker(), std::string(CollectorController::pauseMarkerText)); }},
      {"the service is unregistered", [this] { system->registered = AgentRegistration::notRegistered; }},
      {"another collector is bundled", [this] { system->bundled = "BBBBBBBB-2222-3333-4444-555555555555"; }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    system->calls.clear();
    move();
    drive(controller->refreshIfChanged());
    EXPECT_EQ(count(system->calls, "job " + label), 1u);
    system->calls.clear();
    drive(controller->refreshIfChanged());
    EXPECT_TRUE(system->calls.empty());
  }
  // The stopped job set before the loop was picked up by the first move's refresh.
  EXPECT_EQ(controller->facts().job, FakeCollectorSystem::stoppedJob(3));
  // The marker written by the third move is still there, so the facts stay paused through the
  // later moves.
  EXPECT_TRUE(controller->facts().paused);
}

// The user's own marker pauses the database where it is to be made and
// Quillmere's own database; beside a file that is not Quillmere's database
// (another program's, or no database at all) a file by the marker's name is
// that file's companion and pauses nothing.
TEST_F(CollectorControllerTest, AMarkerPausesOnlyBesideQuillmeresDatabase) {
  const fs::path database = configuration.databasePath;
  const struct {
    const char* name;
    std::function<void()> make;
    bool paused;
  } cases[] = {
      {"no database yet", [] {}, true},
      {"an empty file", [&] { writeFile(database, ""); }, true},
      {"Quillmere's database", [&] { testing_support::writeCollectorDatabase(database); }, true},
      {"another program's database",
       [&] {
         auto connection = Connection::open(database.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         connection->execute("CREATE TABLE recipes (name TEXT)");
       },
       false},
      {"a text file", [&] { writeFile(database, "root:x:0:0:root:/root:/bin/sh\n"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty database folder and a new controller, so a file left by one
    // case cannot decide the next.
    fs::remove_all(database.parent_path());
    fs::create_directories(database.parent_path());
    c.make();
    // The marker is written after the case's file, so the cases differ only in what lies at the
    // database path.
    writeFile(marker(), std::string(CollectorController::pauseMarkerText));
    make();
    drive(controller->refresh());
    EXPECT_EQ(controller->facts().paused, c.paused);
  }
}

// The running build is the build of the collector that records: the
// service's process, else a collector seen holding the database's lock (one
// run in a terminal); another program holding the lock runs no build of
// Quillmere's.
TEST_F(CollectorControllerTest, TheRunningBuildIsTheRecordingCollectors) {
  make();
  system->running = "AAAAAAAA-2222-3333-4444-555555555555";
  system->locked = true;
  const struct {
    const char* name;
    std::optional<CollectorLockHolder::Holder> holder;
    std::optional<std::string> build;
  } cases[] = {
      {"a collector run in a terminal", CollectorLockHolder::Holder{4242, std::nullopt, "quillmered"}, system->running},
      {"another program", CollectorLockHolder::Holder{4242, "it is flock, not Quillmere's collector", "flock"},
       std::nullopt},
      {"a program Quillmere cannot see", CollectorLockHolder::Holder{std::nullopt, std::nullopt, std::nullopt, true},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No job is set, so the build can come only from the lock holder. A holder named quillmered
    // yields the fake's running build, and any other holder yields none.
    system->holder = c.holder;
    drive(controller->refresh());
    EXPECT_EQ(controller->facts().runningBuild, c.build);
  }
}

TEST_F(CollectorControllerTest, PauseWritesThePrivateMarkerAndStopsTheCollector) {
  make();
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  refreshed();
  // From the third job lookup on, the fake reports the job stopped with exit 0, so the stop poll
  // ends after a single 500 ms wait.
  int polls = 0;
  system->afterCall = [&](const std::string& call) {
    if (call == "job " + label && ++polls == 3) {
      system->setJob(label, FakeCollectorSystem::stoppedJob(0));
    }
  };
  drive(controller->pause());
  EXPECT_EQ(readFile(marker()), "Recording paused in Quillmere.\n");
  // 31 bytes: the text's 30 characters and its newline, with nothing added.
  EXPECT_EQ(fs::file_size(marker()), 31u);
  // The marker can be read only by its owner, and every folder made for it is 0700, data/ above
  // Quillmere/ included.
  EXPECT_EQ(modeOf(marker()), 0600u);
  EXPECT_EQ(modeOf(dir / "data/Quillmere"), 0700u);
  EXPECT_EQ(modeOf(dir / "data"), 0700u);
  EXPECT_EQ(system->takeCalls(), (Calls{"job " + label, "terminate " + label, "job " + label, "sleep 500ms",
                                        "job " + label, "job " + label}));
  EXPECT_EQ(activities, (std::vector<std::string>{"Pausing\u2026", "none"}));
  EXPECT_EQ(controller->state(), CollectorState::of(Kind::paused));
  EXPECT_FALSE(controller->lastError());
}

// A marker another user made first, open for all to write, or their link in
// its place to a file of the user's, is not written: the pause fails and
// leaves the collector running.
TEST_F(CollectorControllerTest, PauseWritesNoMarkerOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  struct Case {
    const char* name;
    bool link;
  };
  for (const Case& c : {Case{"another user's marker", false}, Case{"another user's link as the marker", true}}) {
    SCOPED_TRACE(c.name);
    make();
    system->registered = AgentRegistration::enabled;
    system->setJob(label, FakeCollectorSystem::runningJob());
    refreshed();
    fs::create_directories(fs::path(configuration.databasePath).parent_path());
    const fs::path mine = dir / "mine";
    writeFile(mine, "mine");
    // With a link, the file whose content must stay unchanged is the link's target; otherwise it
    // is the marker itself.
    const fs::path theirs = c.link ? mine : fs::path(marker());
    if (c.link) {
      fs::create_symlink(mine, marker());
    } else {
      writeFile(marker(), "theirs");
      // 0666 lets anyone write the other user's marker, and even so the pause must not write it.
      ASSERT_EQ(::chmod(marker().c_str(), 0666), 0);
    }
    // lchown gives the marker to uid and gid 65534; when the marker is a link, it is the link
    // itself that changes owner, not its target.
    ASSERT_EQ(::lchown(marker().c_str(), 65534, 65534), 0);
    const std::string before = readFile(theirs);
    system->takeCalls();
    drive(controller->pause());
    EXPECT_EQ(controller->lastError(), "Could not write " + marker() + ".");
    EXPECT_EQ(readFile(theirs), before);
    // When the marker cannot be written, the pause ends before any terminate.
    EXPECT_EQ(count(system->takeCalls(), "terminate " + label), 0u);
    fs::remove(marker());
  }
}

// The fake's job never stops, so the stop poll runs its full 70 rounds of 500 ms, which is the 35
// s shown on the virtual clock. Giving up sets no error and clears the activity.
TEST_F(CollectorControllerTest, StoppingGivesUpSilentlyAfterSeventyPolls) {
  make();
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  refreshed();
  drive(controller->pause());
  const Calls calls = system->takeCalls();
  EXPECT_EQ(count(calls, "sleep 500ms"), 70u);
  EXPECT_EQ(count(calls, "job " + label), 1u + 70u + 1u);  // before, polls, closing refresh
  EXPECT_EQ(clock->instant(), 35s);
  EXPECT_FALSE(controller->lastError());
  EXPECT_FALSE(controller->activity());
}

TEST_F(CollectorControllerTest, ASecondPauseWhileTheFirstRunsIsDropped) {
  make();
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  refreshed();
  bool first = false;
  bool second = false;
  // TaskRunning::run starts the pause without moving the clock, so the pause is still waiting in
  // its poll when the second pause is asked for.
  TaskRunning::run(controller->pause(), [&first] { first = true; });
  ASSERT_EQ(controller->activity(), Activity::pausing);
  TaskRunning::run(controller->pause(), [&second] { second = true; });
  // The second pause completes at once, before the first, and adds no terminate of its own.
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);
  // With the job gone, the first pause's poll can end once finishLater moves time.
  system->setJob(label, std::nullopt);
  finishLater(first);
  EXPECT_EQ(count(system->calls, "terminate " + label), 1u);
  EXPECT_FALSE(controller->activity());
  EXPECT_EQ(activities, (std::vector<std::string>{"Pausing\u2026", "none"}));
}

TEST_F(CollectorControllerTest, PauseWhilePausedKeepsTheLastError) {
  make();
  defaults.setBool(CollectorController::wasSetUpKey, true);
  // Registration fails, so the resume below ends with this error; it still removes the marker, as
  // the next check shows.
  system->registerFailure = "Failed to start unit";
  writeFile(marker(), "x");
  refreshed();
  ASSERT_TRUE(controller->isPaused());
  drive(controller->resume());  // fails: the service cannot be registered
  ASSERT_EQ(controller->lastError(), "Failed to start unit");
  EXPECT_FALSE(fs::exists(marker()));

  system->registered = AgentRegistration::enabled;
  writeFile(marker(), "x");
  refreshed();
  ASSERT_TRUE(controller->isPaused());
  // Pausing an already paused collector does nothing: no call, no activity, and the earlier error
  // is kept.
  drive(controller->pause());
  EXPECT_EQ(controller->lastError(), "Failed to start unit");
  EXPECT_TRUE(system->calls.empty());
  EXPECT_TRUE(activities.empty());
}

TEST_F(CollectorControllerTest, AMarkerThatCannotBeWrittenLeavesTheCollectorRunning) {
  make();
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  refreshed();
  // A folder at the marker's path makes writing it fail with the controller's own message.
  fs::create_directories(marker());  // a folder where the marker goes
  drive(controller->pause());
  EXPECT_EQ(controller->lastError(), "Could not write " + marker() + ".");
  EXPECT_EQ(count(system->calls, "terminate " + label), 0u);

  // A file where its folder should be: the file system's own message.
  fs::remove_all(dir / "data");
  // A plain file where data/ should be makes creating the marker's folders fail; the error is then
  // the file system's message after the path.
  writeFile(dir / "data", "not a folder");
  refreshed();
  drive(controller->pause());
  EXPECT_EQ(controller->lastError(), (dir / "data").string() + ": Not a directory");
  EXPECT_EQ(count(system->calls, "terminate " + label), 0u);
}

TEST_F(CollectorControllerTest, StartActsOnTheState) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    Calls calls;
    std::vector<std::string> activities;
  };
  // Where start has nothing to do, no call and no activity are expected. Needing approval only
  // opens Login Items. Paused resumes, with job lookups around the kickstart. A job stopped with
  // exit 1 is kicked.
  const std::vector<Case> cases = {
      {"needs approval opens Login Items only",
       [this] { system->registered = AgentRegistration::requiresApproval; },
       {"openLoginItems"},
       {}},
      {"recording does nothing",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
       },
       {},
       {}},
      {"starting does nothing",
       [this] {
         system->registered = AgentRegistration::enabled;
         // A stopped job with no exit status and a scheduled spawn is the one this row calls
         // starting.
         LaunchJob job = FakeCollectorSystem::stoppedJob(std::nullopt, "spawn scheduled");
         system->setJob(label, job);
       },
       {},
       {}},
      {"outdated does nothing",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
         system->running = "AAAAAAAA-2222-3333-4444-555555555555";
       },
       {},
       {}},
      {"unavailable does nothing", [this] { system->registered = AgentRegistration::notFound; }, {}, {}},
      {"paused resumes",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::stoppedJob(0));
         writeFile(marker(), "x");
       },
       {"job " + label, "kickstart " + label, "job " + label},
       {"Resuming\u2026", "none"}},
      {"stopped with an ordinary exit kicks the job",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::stoppedJob(1));
       },
       {"kickstart " + label, "job " + label},
       {"Starting\u2026", "none"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new fake for each case, so no call, job or registration carries over from the previous
    // case.
    system = std::make_shared<FakeCollectorSystem>();
    make();
    test.arrange();
    refreshed();
    drive(controller->start());
    EXPECT_EQ(system->takeCalls(), test.calls);
    EXPECT_EQ(activities, test.activities);
    EXPECT_FALSE(controller->lastError());
  }
}

TEST_F(CollectorControllerTest, FirstStartOfAPausedDatabaseRegistersAndRemembersTheSetUp) {
  make();
  // With the marker there but no wasSetUp flag, the state is still firstRun, not paused.
  writeFile(marker(), "x");
  refreshed();
  ASSERT_EQ(controller->state(), CollectorState::of(Kind::firstRun));
  // start removes the marker, registers the service and sets the wasSetUp flag; the only call
  // after register is one job lookup.
  drive(controller->start());
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(system->takeCalls(), (Calls{"register", "job " + label}));
  EXPECT_EQ(defaults.boolValue(CollectorController::wasSetUpKey), true);
  EXPECT_EQ(activities, (std::vector<std::string>{"Starting\u2026", "none"}));

  // A failing register leaves the flag alone and reports the service's text.
  defaults.remove(CollectorController::wasSetUpKey);
  system->registered = AgentRegistration::notRegistered;
  system->registerFailure = "Failed to reload the daemon";
  refreshed();
  drive(controller->start());
  EXPECT_EQ(controller->lastError(), "Failed to reload the daemon");
  EXPECT_FALSE(defaults.contains(CollectorController::wasSetUpKey));
}

TEST_F(CollectorControllerTest, StartOfAJobRefusedAtSpawnRegistersAgainAndBootsOutALoadedJob) {
  make();
  system->registered = AgentRegistration::enabled;
  // A job stopped with status 78 takes the path that unregisters and registers again, as the
  // expected calls show.
  system->setJob(label, FakeCollectorSystem::stoppedJob(78));
  refreshed();
  ASSERT_EQ(controller->state(), CollectorState::stopped(78));
  int reads = 0;
  // The job stays loaded through the first lookups after unregistering, so the controller boots it
  // out and polls. After the third lookup the fake reports no job, which ends the polling and lets
  // register run.
  system->afterCall = [&](const std::string& call) {
    if (call == "job " + label && ++reads == 3) {
      system->setJob(label, std::nullopt);
    }
  };
  std::vector<std::string> lines;
  // Debug logging is on only around start, and the pin sends its lines into `lines`, so the single
  // line expected must be the boot-out notice.
  DebugLog::setEnabled(true);
  {
    DebugLog::OutputPin pin({[] { return Date(); }, [&](std::string_view line) { lines.emplace_back(line); }});
    drive(controller->start());
  }
  DebugLog::setEnabled(false);
  EXPECT_EQ(system->takeCalls(), (Calls{"unregister", "sleep 2000ms", "job " + label, "bootout " + label,
                                        "job " + label, "sleep 500ms", "job " + label, "register", "job " + label}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("collector: " + label + " still loaded after unregistering; booting it out"),
            std::string::npos);
  EXPECT_FALSE(controller->lastError());
  EXPECT_EQ(defaults.boolValue(CollectorController::wasSetUpKey), true);
}

TEST_F(CollectorControllerTest, BootingOutPollsSeventyTimesThenRegisters) {
  make();
  system->registered = AgentRegistration::enabled;
  // No job at refresh sends start down the path that registers again; the job that then appears
  // stays loaded through every poll.
  refreshed();  // no job: registering again
  system->setJob(label, FakeCollectorSystem::stoppedJob(78));
  drive(controller->start());
  const Calls calls = system->takeCalls();
  // All 70 boot-out polls run, and register still follows, second to last, before the closing
  // lookup.
  EXPECT_EQ(count(calls, "sleep 500ms"), 70u);
  EXPECT_EQ(count(calls, "job " + label), 1u + 70u + 1u);
  EXPECT_EQ(calls[calls.size() - 2], "register");
}

TEST_F(CollectorControllerTest, RestartPollsTenTimesAndRegistersAgainOnlyAfterAFailure) {
  make();
  system->registered = AgentRegistration::enabled;
  LaunchJob waiting = FakeCollectorSystem::stoppedJob(std::nullopt, "spawn scheduled");
  waiting.runs = 2;
  // A job still waiting to spawn never turns running, so restart polls 10 rounds after kickstart
  // -k. It counts twelve lookups in all and makes no register call, since nothing failed.
  system->setJob(label, waiting);
  refreshed();
  drive(controller->restart());
  Calls calls = system->takeCalls();
  EXPECT_EQ(calls.front(), "kickstart -k " + label);
  EXPECT_EQ(count(calls, "sleep 500ms"), 10u);
  EXPECT_EQ(count(calls, "job " + label), 10u + 1u + 1u);
  EXPECT_EQ(count(calls, "register"), 0u);
  EXPECT_FALSE(controller->lastError());

  // Spawn failed at the first poll: no more polls, registered again.
  LaunchJob refused = FakeCollectorSystem::stoppedJob(std::nullopt, "spawn scheduled");
  // A spawn failure seen at the first lookup ends the polling at once and sends restart into
  // unregister, a 2 s wait and register.
  refused.jobState = "spawn failed";
  system->setJob(label, refused);
  // Unregistering removes the job, so the lookup after the 2 s wait finds none and register
  // follows without a boot-out.
  system->afterCall = [this](const std::string& call) {
    if (call == "unregister") {
      system->setJob(label, std::nullopt);
    }
  };
  drive(controller->restart());
  EXPECT_EQ(system->takeCalls(), (Calls{"kickstart -k " + label, "job " + label, "job " + label, "unregister",
                                        "sleep 2000ms", "job " + label, "register", "job " + label}));
  EXPECT_FALSE(controller->lastError());
}

TEST_F(CollectorControllerTest, RestartWhoseLastReadCannotAskFailsWithTheServiceProblem) {
  make();
  system->registered = AgentRegistration::enabled;
  system->setJob(label, FakeCollectorSystem::runningJob());
  refreshed();
  // Every lookup after kickstart now fails to reach the service manager; restart gives up after
  // three lookups and takes that lookup's reason as its error.
  system->jobs[label] = JobLookup::couldNotAsk("No systemd user manager is running for this session.");
  drive(controller->restart());
  EXPECT_EQ(system->takeCalls(), (Calls{"kickstart -k " + label, "job " + label, "job " + label, "job " + label}));
  EXPECT_EQ(controller->lastError(), "No systemd user manager is running for this session.");
}

// The state says paused; the registration has changed since.
TEST_F(CollectorControllerTest, ResumeActsOnTheRegistrationReadAfresh) {
  make();
  // Each pass pauses with an enabled registration, then changes the registration without a
  // refresh. resume removes the marker and acts on the registration it reads now: approval opens
  // Login Items, and not registered registers.
  for (const auto& [registration, calls] :
       {std::pair{AgentRegistration::requiresApproval, Calls{"openLoginItems", "job " + label}},
        std::pair{AgentRegistration::notRegistered, Calls{"register", "job " + label}}}) {
    writeFile(marker(), "x");
    system->registered = AgentRegistration::enabled;
    refreshed();
    ASSERT_TRUE(controller->isPaused());
    system->registered = registration;
    drive(controller->resume());
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(system->takeCalls(), calls);
    EXPECT_FALSE(controller->lastError());
  }
}

TEST_F(CollectorControllerTest, CheckAtLaunchRepairsOnlyWhatItMust) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    Calls calls;
  };
  // checkAtLaunch always refreshes first, which is the leading job lookup. Then outdated restarts,
  // paused with a running job terminates it, and a job stopped with status 78 is registered again
  // unless paused. Every other state ends after the refresh.
  const std::vector<Case> cases = {
      {"outdated restarts",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
         system->running = "AAAAAAAA-2222-3333-4444-555555555555";
       },
       {"job " + label, "kickstart -k " + label, "job " + label, "job " + label, "job " + label}},
      {"paused with a running job stops it",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
         writeFile(marker(), "x");
         // Terminating removes the job, so the stop poll ends without any wait.
         system->afterCall = [this](const std::string& call) {
           if (call == "terminate " + label) {
             system->setJob(label, std::nullopt);
           }
         };
       },
       {"job " + label, "job " + label, "terminate " + label, "job " + label, "job " + label}},
      {"a failed job registers again",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::stoppedJob(78));
         system->afterCall = [this](const std::string& call) {
           if (call == "unregister") {
             system->setJob(label, std::nullopt);
           }
         };
       },
       {"job " + label, "unregister", "sleep 2000ms", "job " + label, "register", "job " + label}},
      {"a failed job while paused is left alone",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::stoppedJob(78));
         writeFile(marker(), "x");
       },
       {"job " + label}},
      {"recording only refreshes",
       [this] {
         system->registered = AgentRegistration::enabled;
         system->setJob(label, FakeCollectorSystem::runningJob());
       },
       {"job " + label}},
      {"first run only refreshes", [] {}, {"job " + label}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The marker is removed before each case, since the paused rows leave one behind.
    fs::remove(marker());
    system = std::make_shared<FakeCollectorSystem>();
    make();
    test.arrange();
    drive(controller->checkAtLaunch());
    EXPECT_EQ(system->takeCalls(), test.calls);
    EXPECT_FALSE(controller->lastError());
    EXPECT_FALSE(controller->activity());
  }
}

class CollectorUninstallTest : public CollectorControllerTest {
 protected:
  // HOME and XDG_DATA_HOME point into the test folder, so the Trash and the default data folder
  // lie there. The destructor restores HOME and unsets XDG_DATA_HOME.
  CollectorUninstallTest() {
    // The Trash of this test's own home.
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
    fs::create_directories(dir / "home/.local/share");
    // The default database, whose folder may go whole.
    configuration.databasePath = (dir / "home/.local/share/Quillmere/quillmere.sqlite").string();
  }
  // HOME is put back only if it was set when the fixture was built; otherwise it stays pointing at
  // the test folder.
  ~CollectorUninstallTest() override {
    if (savedHome) {
      setenv("HOME", savedHome->c_str(), 1);
    }
    unsetenv("XDG_DATA_HOME");
  }
  // Where trashed items land: the files folder of the Trash under the test's data home.
  fs::path trash() const { return dir / "home/.local/share/Trash/files"; }
  // Quillmere's databases by the names the cases give them, as the
  // collector and the app make them; any other file with its name as text.
  static void writeNamed(const fs::path& path) {
    const std::string name = path.filename().string();
    // q.sqlite and quillmere.sqlite become collector databases, and user.sqlite and n.sqlite
    // user-state databases. Every other name, companions included, is a text file holding its own
    // name, so a test can tell a moved file by its content.
    if (name == "q.sqlite" || name == "quillmere.sqlite") {
      testing_support::writeCollectorDatabase(path);
    } else if (name == "user.sqlite" || name == "n.sqlite") {
      testing_support::writeUserStateDatabase(path);
    } else {
      writeFile(path, name);
    }
  }
  static void writeCollectorDatabase(const fs::path& path) { testing_support::writeCollectorDatabase(path); }
  // The paths the last uninstall did that with.
  std::vector<std::string> pathsOf(UninstalledFile::Kind kind) const {
    std::vector<std::string> paths;
    for (const UninstalledFile& file : controller->uninstalled()) {
      if (file.kind == kind) {
        paths.push_back(file.path);
      }
    }
    return paths;
  }

  // Set before the constructor body changes HOME, so it holds the value from outside the test.
  std::optional<std::string> savedHome = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME"))
                                                              : std::nullopt;
};

TEST_F(CollectorUninstallTest, UninstallRemovesTheAppsFilesAndTrashesOnlyQuillmereFolders) {
  make();
  system->registered = AgentRegistration::enabled;
  defaults.setBool(CollectorController::wasSetUpKey, true);
  // Marker and database sit in the default data folder and the log in the default log folder, so
  // both folders can go whole.
  writeFile(marker(), "x");
  writeCollectorDatabase(configuration.databasePath);
  writeFile(dir / "home/.local/state/Quillmere/quillmered.log", "log");
  // The user's own file where the link goes, and a guide of someone else.
  writeFile(dir / "home/.local/bin/quillmere", "mine");
  writeFile(dir / "home/.codex/skills/quillmere/SKILL.md", "not the app's");
  // Installing the first guide is one file action and brings filesVersion to 1; the uninstall adds
  // one more, to 2.
  controller->installGuide(AgentGuideFile::all((dir / "home").string())[0]);
  ASSERT_EQ(controller->filesVersion(), 1);
  refreshed();

  const UninstallPlan plan = controller->uninstallPlan();
  EXPECT_TRUE(plan.removesService);
  EXPECT_EQ(plan.guides, (std::vector<std::string>{"~/.claude/skills/quillmere/SKILL.md"}));
  // The link's place holds the user's own file, so the plan does not remove it.
  EXPECT_FALSE(plan.removesCommandLineLink);
  EXPECT_EQ(plan.dataFolder, (dir / "home/.local/share/Quillmere").string());
  EXPECT_EQ(plan.logFolder, (dir / "home/.local/state/Quillmere").string());

  // true moves the data: the data and log folders go to the Trash whole, the service is
  // unregistered, and the marker and the wasSetUp flag go.
  drive(controller->uninstall(plan, true));
  EXPECT_FALSE(controller->lastError()) << *controller->lastError();
  EXPECT_EQ(system->takeCalls(), (Calls{"unregister", "job " + label}));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(defaults.contains(CollectorController::wasSetUpKey));
  EXPECT_FALSE(fs::exists(dir / "home/.claude/skills/quillmere"));
  EXPECT_EQ(readFile(dir / "home/.local/bin/quillmere"), "mine");
  EXPECT_EQ(readFile(dir / "home/.codex/skills/quillmere/SKILL.md"), "not the app's");
  EXPECT_FALSE(fs::exists(dir / "home/.local/share/Quillmere"));
  EXPECT_FALSE(fs::exists(dir / "home/.local/state/Quillmere"));
  EXPECT_TRUE(fs::exists(trash() / "Quillmere/quillmere.sqlite"));
  // The database reaches the Trash intact and is still recognised as a collector database.
  EXPECT_TRUE(QuillmereDatabases::isCollectorDatabase((trash() / "Quillmere/quillmere.sqlite").string()));
  EXPECT_EQ(controller->filesVersion(), 2);
  EXPECT_EQ(controller->state(), CollectorState::of(Kind::firstRun));
  EXPECT_EQ(activities, (std::vector<std::string>{"Uninstalling\u2026", "none"}));
}

// The plan names the service only while it is installed, and the log only
// while its folder is there.
TEST_F(CollectorUninstallTest, ThePlanNamesOnlyWhatIsThere) {
  make();
  const std::pair<AgentRegistration, bool> registrations[] = {
      {AgentRegistration::enabled, true},
      {AgentRegistration::notRegistered, false},
      {AgentRegistration::requiresApproval, false},
      {AgentRegistration::notFound, false},
  };
  // Only an enabled registration counts as an installed service for the plan to remove.
  for (const auto& [registration, removed] : registrations) {
    system->registered = registration;
    EXPECT_EQ(controller->uninstallPlan().removesService, removed) << AgentRegistrations::toString(registration);
  }
  // The log folder is named only once it exists.
  EXPECT_EQ(controller->uninstallPlan().logFolder, std::nullopt);
  fs::create_directories(dir / "home/.local/state/Quillmere");
  EXPECT_EQ(controller->uninstallPlan().logFolder, (dir / "home/.local/state/Quillmere").string());
}

// The log folder goes whole only as a folder of the user's holding nothing
// but the collector's log; from any other, and wherever $XDG_STATE_HOME puts
// it, only the log goes, and the list and the report say so. A folder
// holding nothing of Quillmere's is not named at all.
TEST_F(CollectorUninstallTest, TheLogFolderGoesWholeOnlyHoldingNothingButTheLog) {
  const std::string defaultFolder = (dir / "home/.local/state/Quillmere").string();
  const std::string workFolder = (dir / "home/work/Quillmere").string();
  const struct {
    const char* name;
    const char* stateHome;  // under the test folder; none: the default
    std::string folder;
    std::vector<std::string> files;
    bool whole;
    std::vector<std::string> moves;  // one by one
  } cases[] = {
      {"only the log", nullptr, defaultFolder, {"quillmered.log"}, true, {}},
      {"the log and files of the user's", nullptr, defaultFolder,
       {"quillmered.log", "keep.txt", "project/a.c"}, false, {"quillmered.log"}},
      {"a project folder at $XDG_STATE_HOME", "home/work", workFolder, {"src/main.cpp", "README.md"}, false, {}},
      {"a project folder with a log in it", "home/work", workFolder, {"src/main.cpp", "quillmered.log"}, false,
       {"quillmered.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both possible log folders are cleared and the data folder is rebuilt each round, so no case
    // sees another's files.
    fs::remove_all(dir / "home/.local/state");
    fs::remove_all(dir / "home/work");
    if (c.stateHome != nullptr) {
      // When stateHome is set, the log folder is looked for under it. It is unset right after the
      // plan is taken, so the uninstall and the next rounds start from the default.
      setenv("XDG_STATE_HOME", (dir / c.stateHome).c_str(), 1);
    }
    for (const std::string& name : c.files) {
      writeNamed(fs::path(c.folder) / name);
    }
    writeCollectorDatabase(configuration.databasePath);
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    unsetenv("XDG_STATE_HOME");
    std::vector<std::string> moves;
    for (const std::string& name : c.moves) {
      moves.push_back(c.folder + "/" + name);
    }
    // The log folder is named when it goes whole or when at least one file goes from it; a project
    // folder with no log is named nowhere.
    const bool named = c.whole || !moves.empty();
    EXPECT_EQ(plan.logFolder, named ? std::optional<std::string>(c.folder) : std::nullopt);
    EXPECT_EQ(plan.trashesLogFolder, c.whole);
    EXPECT_EQ(plan.logFiles, moves);
    const std::vector<std::string> lines = plan.items(true);
    const std::string logLine =
        c.whole ? "The collector's log: " + c.folder + " goes to the Trash."
                : "The collector's log goes to the Trash from " + c.folder + ": quillmered.log. Nothing else there moves.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), logLine), named ? 1 : 0);
    EXPECT_EQ(plan.deleteDataTitle(), named ? "Also move recorded history and the log to the Trash"
                                            : "Also move recorded history to the Trash");
    // The closing note names the folder wherever it mentions the log, so when the folder is named
    // both finds give one position, and when it is not both give npos.
    EXPECT_EQ(plan.closingNote(false).find("the log in"), named ? plan.closingNote(false).find("the log in " + c.folder)
                                                                : std::string::npos);

    drive(controller->uninstall(plan, true));
    EXPECT_FALSE(controller->lastError()) << *controller->lastError();
    EXPECT_EQ(fs::exists(c.folder), !c.whole);
    for (const std::string& name : c.files) {
      const bool moved = c.whole || std::find(c.moves.begin(), c.moves.end(), name) != c.moves.end();
      EXPECT_EQ(fs::exists(fs::path(c.folder) / name), !moved) << name;
    }
    std::vector<std::string> reported = moves;
    if (c.whole) {
      reported.push_back(c.folder);
    }
    std::vector<std::string> trashed;
    // Only moves under home but outside .local/share are kept, which leaves out the data folder
    // and the Trash and leaves the log's moves.
    for (const std::string& path : pathsOf(UninstalledFile::Kind::movedToTrash)) {
      if (RecordedFiles::isInside(path, (dir / "home").string()) && path.find("/.local/share/") == std::string::npos) {
        trashed.push_back(path);
      }
    }
    EXPECT_EQ(trashed, reported);
    fs::remove_all(dir / "home/.local/share");
    fs::create_directories(dir / "home/.local/share");
  }
}

// The data part of the plan from the files that are there: from a folder
// other than the default one only Quillmere's own files go, each looked at
// without following a link, whatever the folder is called.
TEST_F(CollectorUninstallTest, ThePlanTakesOnlyQuillmeresFilesFromAFolderOfTheUsers) {
  struct Case {
    const char* name;
    std::string database;  // under the test folder
    std::vector<std::string> files;
    std::vector<std::string> links;    // each to a file elsewhere
    std::vector<std::string> folders;  // folders by a file's name
    bool wholeFolder;
    std::vector<std::string> moves;
    std::vector<std::pair<std::string, std::string>> kept;
  };
  // Every name the plan takes as belonging with q.sqlite: its companions, the pause marker
  // q.sqlite.paused, and user.sqlite with its own companions.
  const std::vector<std::string> everyCompanion = {
      "q.sqlite",      "q.sqlite-journal", "q.sqlite-wal",    "q.sqlite-shm",   "q.sqlite.lock",
      "q.sqlite.paused", "user.sqlite",    "user.sqlite-journal", "user.sqlite-wal", "user.sqlite-shm"};
  std::vector<std::string> withOthers = everyCompanion;
  // Names that only look like companions: another extension, another database's files, or a suffix
  // after -wal.
  for (const char* other : {"notes.txt", "q.sqlite.bak", "other.sqlite", "other.sqlite-wal", "q.sqlite-wal.old"}) {
    withOthers.push_back(other);
  }
  const Case cases[] = {
      {"a folder named Quillmere elsewhere, with a file of the user's", "one/Quillmere/quillmere.sqlite",
       {"quillmere.sqlite", "quillmere.sqlite-wal", "notes.txt"}, {}, {}, false,
       {"quillmere.sqlite", "quillmere.sqlite-wal"}, {}},
      {"a folder of the user's with every companion and other files", "two/q.sqlite", withOthers, {}, {}, false,
       everyCompanion, {}},
      {"no companion", "three/q.sqlite", {"q.sqlite", "notes.txt"}, {}, {}, false, {"q.sqlite"}, {}},
      {"companions without the database", "four/q.sqlite", {"q.sqlite-wal", "user.sqlite"}, {}, {}, false,
       {"q.sqlite-wal", "user.sqlite"}, {}},
      {"nothing of Quillmere's", "five/q.sqlite", {"notes.txt"}, {}, {}, false, {}, {}},
      {"a link and a folder by companions' names", "six/q.sqlite", {"q.sqlite"}, {"q.sqlite-wal", "user.sqlite"},
       {"q.sqlite-shm"}, false, {"q.sqlite"},
       {{"q.sqlite-wal", "a link"}, {"q.sqlite-shm", "not a file"}, {"user.sqlite", "a link"}}},
  };
  // The one target of every link case, outside all the data folders.
  writeFile(dir / "elsewhere", "not Quillmere's");
  for (const Case& c : cases) {
    // Each case has its own folder, so no cleanup is needed between cases.
    configuration.databasePath = (dir / c.database).string();
    const fs::path folder = fs::path(configuration.databasePath).parent_path();
    fs::create_directories(folder);
    for (const std::string& name : c.files) {
      writeNamed(folder / name);
    }
    for (const std::string& name : c.links) {
      fs::create_symlink(dir / "elsewhere", folder / name);
    }
    for (const std::string& name : c.folders) {
      fs::create_directories(folder / name);
    }
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    // dataFolder is the database's folder in every case, even when nothing there moves.
    EXPECT_EQ(plan.dataFolder, folder.string()) << c.name;
    EXPECT_EQ(plan.trashesDataFolder, c.wholeFolder) << c.name;
    std::vector<std::string> moves;
    for (const std::string& name : c.moves) {
      moves.push_back((folder / name).string());
    }
    // Compared in order: the database first, then its companions, then user.sqlite and its
    // companions, as the rows list them.
    EXPECT_EQ(plan.dataFiles, moves) << c.name;
    std::vector<UninstallPlan::KeptFile> kept;
    for (const auto& [name, reason] : c.kept) {
      kept.push_back({(folder / name).string(), reason});
    }
    EXPECT_EQ(plan.keptDataFiles, kept) << c.name;
  }
}

// The data folder goes whole only at the default place and only while it
// holds nothing but Quillmere's own files; anywhere else, and wherever
// anything else lies in it, Quillmere's files go one by one and the rest
// stays, as the list says. From the default folder, Quillmere's own
// folders and log go too, whatever lies beside them.
TEST_F(CollectorUninstallTest, TheDataFolderGoesWholeOnlyAtTheDefaultPlaceHoldingOnlyQuillmeresFiles) {
  const std::string defaultFolder = (dir / "home/.local/share/Quillmere").string();
  // What the app itself keeps in the default folder: the database and its companions, user.sqlite,
  // the agent's folder, captures and the log.
  const std::vector<std::string> own = {"quillmere.sqlite", "quillmere.sqlite-wal", "quillmere.sqlite.lock",
                                        "user.sqlite", "Agent/CLAUDE.md", "captures/1.json", "quillmered.log"};
  std::vector<std::string> ownAndTheUsers = own;
  ownAndTheUsers.push_back("README.md");
  const std::vector<std::string> databases = {"quillmere.sqlite", "quillmere.sqlite-wal", "quillmere.sqlite.lock",
                                              "user.sqlite"};
  std::vector<std::string> databasesAndLog = databases;
  databasesAndLog.push_back("quillmered.log");
  const struct {
    const char* name;
    std::string folder;
    std::vector<std::string> files;
    bool whole;
    std::vector<std::string> moves;    // one by one
    std::vector<std::string> folders;  // one by one, each whole
  } cases[] = {
      {"the default folder with only Quillmere's files", defaultFolder, own, true, {}, {}},
      {"the default folder with a file of the user's", defaultFolder, ownAndTheUsers, false, databasesAndLog,
       {"Agent", "captures"}},
      {"a folder named Quillmere elsewhere with only Quillmere's files", (dir / "work/Quillmere").string(), own,
       false, databases, {}},
      {"the user's project named Quillmere", (dir / "work/Quillmere").string(),
       {"quillmere.sqlite", "quillmere.sqlite.lock", "user.sqlite", "README.md", "src/main.cpp"}, false,
       {"quillmere.sqlite", "quillmere.sqlite.lock", "user.sqlite"}, {}},
  };
  // Joins names onto a folder with "/", the form in which the plan's paths are expected.
  const auto in = [](const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(folder + "/" + name);
    }
    return paths;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(c.folder);
    for (const std::string& name : c.files) {
      writeNamed(fs::path(c.folder) / name);
    }
    // The database is always named quillmere.sqlite here, so the rows differ only in the folder's
    // place and what it holds.
    configuration.databasePath = c.folder + "/quillmere.sqlite";
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    EXPECT_EQ(plan.trashesDataFolder, c.whole);
    EXPECT_EQ(plan.dataFiles, in(c.folder, c.moves));
    EXPECT_EQ(plan.dataFolders, in(c.folder, c.folders));
    EXPECT_EQ(plan.keptDataFiles, std::vector<UninstallPlan::KeptFile>{});
    std::vector<std::string> oneByOne = in(c.folder, c.moves);
    for (const std::string& folder : in(c.folder, c.folders)) {
      oneByOne.push_back(folder);
    }
    const std::vector<std::string> lines = plan.items(true);
    ASSERT_FALSE(lines.empty());
    // The first line names the folder alone when it goes whole. Otherwise it names the files and
    // then the folders going one by one, in RecordedFiles::compactNames form.
    EXPECT_EQ(lines.front(), c.whole ? "Recorded history, statuses and notes: " + c.folder + " goes to the Trash."
                                     : "Recorded history, statuses and notes go to the Trash from " + c.folder + ": " +
                                           RecordedFiles::compactNames(oneByOne) + ". Nothing else there moves.");

    drive(controller->uninstall(plan, true));
    EXPECT_FALSE(controller->lastError()) << *controller->lastError();
    EXPECT_EQ(fs::exists(c.folder), !c.whole);
    std::vector<std::string> reported = oneByOne;
    if (c.whole) {
      reported.push_back(c.folder);
    }
    EXPECT_EQ(pathsOf(UninstalledFile::Kind::movedToTrash), reported);
    for (const std::string& name : c.files) {
      // A name's first part decides whether it went with a folder moved whole, as Agent/CLAUDE.md
      // goes with Agent.
      const std::string top = fs::path(name).begin()->string();
      const bool moved = c.whole || std::find(c.moves.begin(), c.moves.end(), name) != c.moves.end() ||
                         std::find(c.folders.begin(), c.folders.end(), top) != c.folders.end();
      EXPECT_EQ(fs::exists(fs::path(c.folder) / name), !moved) << name;
      // Items moved one by one land in the Trash under their own names, and a folder moved whole
      // lands as Quillmere/.
      EXPECT_EQ(fs::exists(trash() / (c.whole ? fs::path("Quillmere") / name : fs::path(name))), moved) << name;
    }
    fs::remove_all(dir / "home/.local/share/Trash");
  }
}

// An entry by one of Quillmere's names that the files going one by one would
// leave (a link, another user's file, a database that is not Quillmere's),
// or anything but a folder of the user's own by the agent's or the
// captures' folder's name, keeps its folder from going whole, alone beside
// the database as much as beside any other file: it stays, listed among
// what is not moved and said to stay, the database goes, and the uninstall
// fails. Each entry is judged on its own: the user's own agent's and
// captures' folders and log beside it go all the same, each named.
TEST_F(CollectorUninstallTest, AnEntryByQuillmeresNameThatWouldStayKeepsItsFolderFromGoingWhole) {
  const fs::path data = dir / "home/.local/share/Quillmere";
  const fs::path logs = dir / "home/.local/state/Quillmere";
  const fs::path elsewhere = dir / "elsewhere/other.txt";
  writeFile(elsewhere, "elsewhere");
  // Each helper makes one kind of entry at a path; the ones that call chown need root, which the
  // needsRoot field marks.
  const auto link = [&elsewhere](const fs::path& path) { fs::create_symlink(elsewhere, path); };
  // A folder link, for the names the app uses as folders.
  const auto linkToEtc = [](const fs::path& path) { fs::create_directory_symlink("/etc", path); };
  const auto anotherUsers = [](const fs::path& path) {
    writeFile(path, "theirs");
    ASSERT_EQ(::chown(path.c_str(), 65533, 65533), 0);
  };
  const auto anotherUsersFolder = [](const fs::path& path) {
    writeFile(path / "theirs.txt", "theirs");
    for (const fs::path& item : {path / "theirs.txt", path}) {
      ASSERT_EQ(::chown(item.c_str(), 65533, 65533), 0);
    }
  };
  const auto file = [](const fs::path& path) { writeFile(path, "mine"); };
  const auto folder = [](const fs::path& path) { fs::create_directories(path / "inside"); };
  const auto otherProgramsDatabase = [](const fs::path& path) {
    auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("CREATE TABLE recipes (name TEXT)");
  };
  const struct {
    const char* name;
    fs::path entry;
    std::function<void(const fs::path&)> make;
    std::string reason;
    bool needsRoot = false;
  } cases[] = {
      {"a link at user.sqlite", data / "user.sqlite", link, "a link"},
      {"a link at the pause marker", data / "quillmere.sqlite.paused", link, "a link"},
      {"another user's journal", data / "quillmere.sqlite-journal", anotherUsers, "another user's file", true},
      {"a folder by the journal's name", data / "quillmere.sqlite-journal", folder, "not a file"},
      {"another program's database at user.sqlite", data / "user.sqlite", otherProgramsDatabase,
       std::string(QuillmereDatabases::notOursReason)},
      {"a link at the collector's log", logs / "quillmered.log", link, "a link"},
      {"a link at the log in the data folder", data / "quillmered.log", link, "a link"},
      {"a link at captures", data / "captures", linkToEtc, "a link"},
      {"a link at Agent", data / "Agent", linkToEtc, "a link"},
      {"another user's Agent folder", data / "Agent", anotherUsersFolder, "another user's folder", true},
      {"another user's file at captures", data / "captures", anotherUsers, "another user's file", true},
      {"the user's file at captures", data / "captures", file, "not a folder"},
  };
  // The user's own entries by Quillmere's names, each with what it holds.
  const std::pair<fs::path, const char*> own[] = {
      {"Agent/AGENTS.md", "my instructions"}, {"captures/1.json", "{}"}, {"quillmered.log", "a line"}};
  // Every case runs four times: alone beside the database, beside the user's notes.txt, beside the
  // user's own Agent, captures and log, and beside both.
  for (const auto& [besideNotes, besideOwn] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (besideNotes ? ", beside notes.txt" : "") +
                   (besideOwn ? ", beside the user's own Agent, captures and log" : ""));
      if (c.needsRoot && ::geteuid() != 0) {
        continue;
      }
      fs::remove_all(data);
      fs::remove_all(logs);
      fs::remove_all(dir / "home/.local/share/Trash");
      writeCollectorDatabase(configuration.databasePath);
      if (besideNotes) {
        writeFile(data / "notes.txt", "mine");
      }
      std::vector<std::pair<fs::path, std::string>> ownBeside;
      for (const auto& [name, text] : own) {
        const fs::path top = data / *name.begin();
        // The user's own entry is left out where it would take the very place of the case's entry.
        if (besideOwn && top != c.entry) {
          writeFile(data / name, text);
          ownBeside.emplace_back(name, text);
        }
      }
      fs::create_directories(c.entry.parent_path());
      c.make(c.entry);
      make();
      const UninstallPlan plan = controller->uninstallPlan();
      // The folder can go whole only with no notes.txt and only when the entry that stays lies in
      // the log folder; an entry inside the data folder always keeps it.
      const bool folderGoes = !besideNotes && c.entry.parent_path() != data;
      EXPECT_EQ(plan.trashesDataFolder, folderGoes);
      EXPECT_FALSE(plan.trashesLogFolder);
      // The confirmation names it among what is not moved.
      const std::string shown = (c.entry.parent_path() == data ? c.entry.filename() : c.entry).string();
      const std::vector<std::string> items = plan.items(true);
      EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const std::string& item) {
        return item.starts_with("Not moved,") && item.find(shown + " (" + c.reason + ")") != std::string::npos;
      })) << testing::PrintToString(items);

      drive(controller->uninstall(plan, true));
      std::vector<std::string> lines;
      for (const UninstalledFile& uninstalled : controller->uninstalled()) {
        lines.push_back(uninstalled.line());
      }
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "left in place: " + c.entry.string() + " (" + c.reason + ")"),
                1)
          << testing::PrintToString(lines);
      // With no error, value_or gives a string the find fails on, instead of reading an empty
      // optional.
      const std::string error = controller->lastError().value_or("");
      EXPECT_NE(error.find(c.entry.string() + " was not moved to the Trash: it is " + c.reason + "."),
                std::string::npos)
          << error;
      EXPECT_FALSE(fs::exists(configuration.databasePath));
      // The database always moves: inside the whole folder, or alone under its own name.
      EXPECT_TRUE(fs::exists(trash() / (folderGoes ? "Quillmere" : "quillmere.sqlite")));
      // symlink_status, so a link that dangles or points at /etc still counts as there, without
      // being followed.
      EXPECT_TRUE(fs::symlink_status(c.entry).type() != fs::file_type::not_found);
      EXPECT_EQ(besideNotes, fs::exists(data / "notes.txt"));
      EXPECT_EQ(readFile(elsewhere), "elsewhere");
      // The user's own beside it went, each said to (or with the folder).
      for (const auto& [name, text] : ownBeside) {
        const fs::path top = data / *name.begin();
        EXPECT_FALSE(fs::exists(top)) << name;
        EXPECT_EQ(readFile(trash() / (folderGoes ? "Quillmere" / name : name)), text) << name;
        // Each own entry gets its own moved line only when the folder did not go whole.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "moved to the Trash: " + top.string()), folderGoes ? 0 : 1)
            << testing::PrintToString(lines);
      }
    }
  }
}

// A file named as a database that is not one of Quillmere's stays where it
// is, with the files beside it that would be its own; the rest goes, and
// the uninstall fails naming it. A file that is Quillmere's, though the
// reader cannot use it, goes.
TEST_F(CollectorUninstallTest, AFileNamedThatIsNotAQuillmereDatabaseStays) {
  const std::string work = (dir / "work").string();
  const std::string notOurs(QuillmereDatabases::notOursReason);
  const auto otherProgramsDatabase = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('bread')");
  };
  // Still a collector database, only with its user_version raised to 99; it counts as Quillmere's
  // and goes.
  const auto newerDatabase = [](const fs::path& path) {
    writeCollectorDatabase(path);
    auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
    connection->execute("PRAGMA user_version = 99");
  };
  const auto text = [](const fs::path& path) { writeFile(path, "my thesis\n"); };
  const auto empty = [](const fs::path& path) { writeFile(path, ""); };
  const auto userState = [](const fs::path& path) { testing_support::writeUserStateDatabase(path); };
  // The third row swaps these two, so the notes path holds a collector database and the database
  // path holds notes; each is then the wrong kind for its role and stays.
  const auto collector = [](const fs::path& path) { writeCollectorDatabase(path); };
  using Make = std::function<void(const fs::path&)>;
  const struct {
    const char* name;
    Make database;
    Make notes;
    std::vector<std::string> stays;  // of recipes.db and thesis.txt
  } cases[] = {
      {"another program's database and a text file", otherProgramsDatabase, text, {"recipes.db", "thesis.txt"}},
      {"a text file and another program's database", text, otherProgramsDatabase, {"recipes.db", "thesis.txt"}},
      {"each the other's kind of Quillmere database", userState, collector, {"recipes.db", "thesis.txt"}},
      {"a newer Quillmere's database and an empty notes file", newerDatabase, empty, {}},
      {"an empty database file and Quillmere's notes", empty, userState, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work);
    // Names that say nothing of the content, so only what each file holds decides whether it is
    // Quillmere's.
    configuration.databasePath = work + "/recipes.db";
    configuration.userStatePath = work + "/thesis.txt";
    c.database(configuration.databasePath);
    c.notes(configuration.userStatePath);
    // Beside a file that is not Quillmere's, its companions are its own.
    writeFile(configuration.databasePath + "-wal", "");
    writeFile(configuration.userStatePath + "-journal", "");
    writeFile(work + "/recipes.db.paused", "");
    // A user.sqlite beside the database, which goes in every row.
    testing_support::writeUserStateDatabase(work + "/user.sqlite");
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    std::vector<UninstallPlan::KeptFile> kept;
    std::vector<std::string> moves;
    // A file that stays keeps its companion with it. One that goes takes its -wal or -journal, and
    // the database takes the .paused marker as well.
    for (const std::string name : {"recipes.db", "thesis.txt"}) {
      const bool stays = std::find(c.stays.begin(), c.stays.end(), name) != c.stays.end();
      if (stays) {
        kept.push_back({work + "/" + name, notOurs});
      } else {
        moves.push_back(work + "/" + name);
        moves.push_back(work + "/" + name + (name == std::string("recipes.db") ? "-wal" : "-journal"));
        if (name == std::string("recipes.db")) {
          moves.push_back(work + "/recipes.db.paused");
        }
      }
    }
    moves.push_back(work + "/user.sqlite");
    EXPECT_EQ(plan.keptDataFiles, kept);
    // Both lists are sorted, since only the set of planned moves is checked here.
    std::vector<std::string> planned = plan.dataFiles;
    std::sort(planned.begin(), planned.end());
    std::sort(moves.begin(), moves.end());
    EXPECT_EQ(planned, moves);
    // Kept, nothing of Quillmere's history is in another program's file.
    EXPECT_EQ(plan.closingNote(false),
              kept.empty() ? "Recorded history stays in " + work + "; installing Quillmere again picks it up. Then "
                             "move Quillmere itself to the Trash."
                           : work + "/recipes.db is not a Quillmere database and stays as it is. Then move "
                             "Quillmere itself to the Trash.");
    if (!kept.empty()) {
      EXPECT_EQ(plan.items(true).back(), "Not moved, as Quillmere never follows a link or moves what is not its own: "
                                         "recipes.db (not a Quillmere database), thesis.txt (not a Quillmere "
                                         "database).");
    }

    drive(controller->uninstall(plan, true));
    std::string error;
    for (const UninstallPlan::KeptFile& file : kept) {
      // Errors for several kept files are joined with one space, in the plan's order.
      error += (error.empty() ? "" : " ") + file.path + " was not moved to the Trash: it is not a Quillmere database.";
    }
    EXPECT_EQ(controller->lastError(), kept.empty() ? std::nullopt : std::optional<std::string>(error));
    for (const UninstallPlan::KeptFile& file : kept) {
      EXPECT_TRUE(fs::exists(file.path)) << file.path;
      EXPECT_EQ(std::count(controller->uninstalled().begin(), controller->uninstalled().end(),
                           UninstalledFile{UninstalledFile::Kind::leftInPlace, file.path, notOurs}),
                1);
    }
    EXPECT_EQ(fs::exists(configuration.databasePath + "-wal"), !c.stays.empty());
    // A file by the pause marker's name is the companion of the database
    // beside it: with another program's database it stays.
    EXPECT_EQ(fs::exists(work + "/recipes.db.paused"), !c.stays.empty());
    EXPECT_FALSE(fs::exists(work + "/user.sqlite"));
    fs::remove_all(dir / "home/.local/share/Trash");
  }
  configuration.userStatePath.clear();
}

// The statuses and notes the app reads ("--user-db") go with the history
// wherever they lie, by the same rules as the database's files: only the
// file and its companions, never another file of its folder, never a link or
// another user's file. A user.sqlite beside the database that the app does
// not read goes too, and the list says so.
TEST_F(CollectorUninstallTest, TheNotesFileTheAppReadsGoesWithTheHistory) {
  struct Case {
    const char* name;
    std::string database;
    std::string notes;  // empty: the one beside the database
    std::vector<std::string> files;
    std::vector<std::string> links;    // each to a file elsewhere
    std::vector<std::string> foreign;  // another user's (root only)
    bool wholeFolder;
    std::vector<std::string> moves;
    std::vector<std::pair<std::string, std::string>> kept;
    std::string unused;
    std::vector<std::string> lines;  // of the list, with the data going
  };
  // The test folder with a trailing slash, so the case paths read relative to it.
  const std::string at = dir.path().string() + "/";
  const std::string theirs = "notes/n.sqlite.bak";
  const std::string unusedLine =
      " holds statuses and notes that this app does not read (it reads " + at +
      "notes/n.sqlite); it goes to the Trash with the recorded history.";
  const std::string notesLine =
      "Statuses and notes go to the Trash from " + at + "notes: n.sqlite and its -wal and -shm files. Nothing else "
      "there moves.";
  const Case cases[] = {
      {"in another folder", "work/q.sqlite", "notes/n.sqlite",
       {"work/q.sqlite", "work/q.sqlite-wal", "notes/n.sqlite", "notes/n.sqlite-wal", "notes/n.sqlite-shm",
        "notes/other.txt", theirs},
       {}, {}, false,
       {"work/q.sqlite", "work/q.sqlite-wal", "notes/n.sqlite", "notes/n.sqlite-wal", "notes/n.sqlite-shm"}, {}, "",
       {"Recorded history goes to the Trash from " + at + "work: q.sqlite and its -wal file. Nothing else there moves.",
        notesLine}},
      {"in another folder, a user.sqlite beside the database", "work/q.sqlite", "notes/n.sqlite",
       {"work/q.sqlite", "work/user.sqlite", "work/user.sqlite-wal", "notes/n.sqlite", "notes/n.sqlite-wal",
        "notes/n.sqlite-shm"},
       {}, {}, false,
       {"work/q.sqlite", "notes/n.sqlite", "notes/n.sqlite-wal", "notes/n.sqlite-shm", "work/user.sqlite",
        "work/user.sqlite-wal"},
       {}, "work/user.sqlite",
       {"Recorded history goes to the Trash from " + at +
            "work: q.sqlite; user.sqlite and its -wal file. Nothing else there moves.",
        "The user.sqlite in " + at + "work" + unusedLine, notesLine}},
      {"beside the database, by another name", "work/q.sqlite", "work/n.sqlite",
       {"work/q.sqlite", "work/n.sqlite", "work/n.sqlite-wal", "work/other.sqlite"}, {}, {}, false,
       {"work/q.sqlite", "work/n.sqlite", "work/n.sqlite-wal"}, {}, "",
       {"Recorded history, statuses and notes go to the Trash from " + at +
        "work: q.sqlite; n.sqlite and its -wal file. Nothing else there moves."}},
      {"the one beside the database, named", "work/q.sqlite", "work/user.sqlite",
       {"work/q.sqlite", "work/user.sqlite"}, {}, {}, false, {"work/q.sqlite", "work/user.sqlite"}, {}, "",
       {"Recorded history, statuses and notes go to the Trash from " + at +
        "work: q.sqlite; user.sqlite. Nothing else there moves."}},
      // The default place's folder is not the data folder here: only the
      // notes file goes from it, never the database kept there.
      {"at the default place, the database elsewhere", "work/q.sqlite", "share/Quillmere/user.sqlite",
       {"work/q.sqlite", "share/Quillmere/user.sqlite", "share/Quillmere/quillmere.sqlite"}, {}, {}, false,
       {"work/q.sqlite", "share/Quillmere/user.sqlite"}, {}, "",
       {"Recorded history goes to the Trash from " + at + "work: q.sqlite. Nothing else there moves.",
        "Statuses and notes go to the Trash from " + at + "share/Quillmere: user.sqlite. Nothing else there moves."}},
      {"the default folder going whole, notes elsewhere", "home/.local/share/Quillmere/quillmere.sqlite", "notes/n.sqlite",
       {"home/.local/share/Quillmere/quillmere.sqlite", "home/.local/share/Quillmere/user.sqlite", "notes/n.sqlite", "notes/n.sqlite-wal",
        "notes/n.sqlite-shm", theirs},
       {}, {}, true, {"notes/n.sqlite", "notes/n.sqlite-wal", "notes/n.sqlite-shm"}, {}, "home/.local/share/Quillmere/user.sqlite",
       {"Recorded history: " + at + "home/.local/share/Quillmere goes to the Trash.",
        "The user.sqlite in " + at + "home/.local/share/Quillmere" + unusedLine, notesLine}},
      {"inside the default folder going whole", "home/.local/share/Quillmere/quillmere.sqlite", "home/.local/share/Quillmere/n.sqlite",
       {"home/.local/share/Quillmere/quillmere.sqlite", "home/.local/share/Quillmere/n.sqlite"}, {}, {}, true, {}, {}, "",
       {"Recorded history, statuses and notes: " + at + "home/.local/share/Quillmere goes to the Trash."}},
      {"a link", "work/q.sqlite", "notes/n.sqlite", {"work/q.sqlite", "notes/n.sqlite-wal"}, {"notes/n.sqlite"}, {},
       false, {"work/q.sqlite", "notes/n.sqlite-wal"}, {{"notes/n.sqlite", "a link"}}, "",
       {"Recorded history goes to the Trash from " + at + "work: q.sqlite. Nothing else there moves.",
        "Statuses and notes go to the Trash from " + at + "notes: n.sqlite-wal. Nothing else there moves.",
        "Not moved, as Quillmere never follows a link or moves what is not its own: " + at +
            "notes/n.sqlite (a link)."}},
      {"another user's file", "work/q.sqlite", "notes/n.sqlite", {"work/q.sqlite"}, {}, {"notes/n.sqlite"}, false,
       {"work/q.sqlite"}, {{"notes/n.sqlite", "another user's file"}}, "",
       {"Recorded history goes to the Trash from " + at + "work: q.sqlite. Nothing else there moves.",
        "Not moved, as Quillmere never follows a link or moves what is not its own: " + at +
            "notes/n.sqlite (another user's file)."}},
  };
  writeFile(dir / "elsewhere", "not Quillmere's");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.foreign.empty() && ::geteuid() != 0) {
      continue;  // giving a file to another user needs root
    }
    fs::remove_all(dir / "work");
    fs::remove_all(dir / "notes");
    fs::remove_all(dir / "share");
    fs::remove_all(dir / "home/.local/share/Quillmere");
    configuration.databasePath = at + c.database;
    // An empty notes path leaves the plan to use the user.sqlite beside the database, as the
    // userStatePath check expects.
    configuration.userStatePath = c.notes.empty() ? std::string() : at + c.notes;
    for (const std::string& name : c.files) {
      writeNamed(dir / name);
    }
    for (const std::string& name : c.links) {
      fs::create_directories((dir / name).parent_path());
      fs::create_symlink(dir / "elsewhere", dir / name);
    }
    for (const std::string& name : c.foreign) {
      writeNamed(dir / name);
      // uid 65534 owns the notes file in the foreign case, which runs only as root.
      ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
    }
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    EXPECT_EQ(plan.userStatePath, at + (c.notes.empty() ? "work/user.sqlite" : c.notes));
    EXPECT_EQ(plan.trashesDataFolder, c.wholeFolder);
    std::vector<std::string> moves;
    for (const std::string& name : c.moves) {
      moves.push_back(at + name);
    }
    EXPECT_EQ(plan.dataFiles, moves);
    std::vector<UninstallPlan::KeptFile> kept;
    for (const auto& [name, reason] : c.kept) {
      kept.push_back({at + name, reason});
    }
    EXPECT_EQ(plan.keptDataFiles, kept);
    // unusedUserState names a user.sqlite beside the database that is not the notes file the app
    // reads.
    EXPECT_EQ(plan.unusedUserState, c.unused.empty() ? std::nullopt : std::optional<std::string>(at + c.unused));
    EXPECT_EQ(plan.items(true), c.lines);
  }
}

// The uninstall moves the notes file the app reads with the history and
// says so; the other files of its folder stay.
TEST_F(CollectorUninstallTest, UninstallMovesTheNotesFileTheAppReads) {
  configuration.databasePath = (dir / "home/.local/share/Quillmere/quillmere.sqlite").string();
  configuration.userStatePath = (dir / "notes/n.sqlite").string();
  for (const char* name : {"home/.local/share/Quillmere/quillmere.sqlite", "home/.local/share/Quillmere/user.sqlite", "notes/n.sqlite",
                           "notes/n.sqlite-wal", "notes/other.txt"}) {
    writeNamed(dir / name);
  }
  make();
  const UninstallPlan plan = controller->uninstallPlan();
  drive(controller->uninstall(plan, true));
  EXPECT_FALSE(controller->lastError()) << *controller->lastError();
  // The notes file and its -wal go first, then the default data folder whole; other.txt beside the
  // notes stays.
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::movedToTrash),
            (std::vector<std::string>{(dir / "notes/n.sqlite").string(), (dir / "notes/n.sqlite-wal").string(),
                                      (dir / "home/.local/share/Quillmere").string()}));
  EXPECT_TRUE(fs::exists(trash() / "n.sqlite"));
  EXPECT_EQ(readFile(trash() / "n.sqlite-wal"), "n.sqlite-wal");
  EXPECT_TRUE(fs::exists(trash() / "Quillmere/user.sqlite"));
  EXPECT_FALSE(fs::exists(dir / "notes/n.sqlite"));
  EXPECT_EQ(readFile(dir / "notes/other.txt"), "other.txt");

  // Keeping the data keeps the notes, and the note under the list says where.
  configuration.databasePath = (dir / "kept/q.sqlite").string();
  configuration.userStatePath = (dir / "kept-notes/n.sqlite").string();
  writeCollectorDatabase(dir / "kept/q.sqlite");
  writeFile(dir / "kept-notes/n.sqlite", "notes");
  make();
  // With the data kept, the closing note names both places: the database's folder and the notes
  // file.
  EXPECT_EQ(controller->uninstallPlan().closingNote(false),
            "Recorded history stays in " + (dir / "kept").string() + " and statuses and notes in " +
                (dir / "kept-notes/n.sqlite").string() +
                "; installing Quillmere again picks them up. Then move Quillmere itself to the Trash.");
  drive(controller->uninstall(controller->uninstallPlan(), false));
  EXPECT_EQ(readFile(dir / "kept-notes/n.sqlite"), "notes");
  // With no marker and no service to remove, keeping the data touches nothing, so the list is
  // empty.
  EXPECT_TRUE(controller->uninstalled().empty());
}

// Another user's file by a companion's name is not the user's to move.
TEST_F(CollectorUninstallTest, AnotherUsersFileStays) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  configuration.databasePath = (dir / "work/q.sqlite").string();
  writeCollectorDatabase(configuration.databasePath);
  writeFile(dir / "work/q.sqlite.lock", "");
  // A lock file owned by uid 65534 beside the user's own database: the database is planned to go
  // and the lock to stay.
  ASSERT_EQ(::chown((dir / "work/q.sqlite.lock").c_str(), 65534, 65534), 0);
  make();
  const UninstallPlan plan = controller->uninstallPlan();
  EXPECT_EQ(plan.dataFiles, (std::vector<std::string>{configuration.databasePath}));
  EXPECT_EQ(plan.keptDataFiles,
            (std::vector<UninstallPlan::KeptFile>{{(dir / "work/q.sqlite.lock").string(), "another user's file"}}));
}

// From a folder of the user's the uninstall moves exactly the plan's files,
// the pause marker with them, and says what it moved; keeping the data moves
// nothing and only removes the marker.
TEST_F(CollectorUninstallTest, UninstallMovesOnlyThePlansFilesFromAFolderOfTheUsers) {
  configuration.databasePath = (dir / "work/q.sqlite").string();
  make();
  for (const char* name : {"q.sqlite", "q.sqlite-wal", "user.sqlite", "notes.txt", "other.sqlite"}) {
    writeNamed(dir / "work" / name);
  }
  // An empty marker, which the plan moves with the data as q.sqlite.paused.
  writeFile(marker(), "");
  refreshed();
  const UninstallPlan plan = controller->uninstallPlan();
  // The registration here comes from the fake unchanged, and the plan does not remove the service,
  // so no unregister is made.
  EXPECT_FALSE(plan.removesService);
  drive(controller->uninstall(plan, true));
  EXPECT_FALSE(controller->lastError()) << *controller->lastError();
  EXPECT_EQ(system->takeCalls(), (Calls{"job " + label}));  // no unregister
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::movedToTrash), plan.dataFiles);
  const std::vector<std::string> moved = {"q.sqlite", "q.sqlite-wal", "q.sqlite.paused", "user.sqlite"};
  ASSERT_EQ(plan.dataFiles.size(), moved.size());
  for (const std::string& name : moved) {
    EXPECT_FALSE(fs::exists(dir / "work" / name)) << name;
    EXPECT_TRUE(fs::exists(trash() / name)) << name;
  }
  EXPECT_TRUE(fs::exists(trash() / "q.sqlite"));
  EXPECT_EQ(readFile(dir / "work/notes.txt"), "notes.txt");
  EXPECT_EQ(readFile(dir / "work/other.sqlite"), "other.sqlite");
  // The whole uninstall is one file action.
  EXPECT_EQ(controller->filesVersion(), 1);

  // Keeping the data moves nothing.
  configuration.databasePath = (dir / "kept/Quillmere/q.sqlite").string();
  make();
  writeCollectorDatabase(configuration.databasePath);
  writeFile(marker(), "");
  drive(controller->uninstall(controller->uninstallPlan(), false));
  EXPECT_TRUE(fs::exists(configuration.databasePath));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(controller->uninstalled(),
            (std::vector<UninstalledFile>{{UninstalledFile::Kind::removed, marker(), {}}}));
}

// A file that is no longer the user's own by the time it would move stays
// and fails the uninstall; the rest still moves, and a file gone meanwhile
// is passed over.
TEST_F(CollectorUninstallTest, AFileThatCannotMoveFailsTheUninstallAfterTheOthersMoved) {
  configuration.databasePath = (dir / "work/q.sqlite").string();
  make();
  for (const char* name : {"q.sqlite", "q.sqlite-wal", "q.sqlite-shm", "user.sqlite"}) {
    writeNamed(dir / "work" / name);
  }
  const UninstallPlan plan = controller->uninstallPlan();
  ASSERT_EQ(plan.dataFiles.size(), 4u);
  // After the plan, the -wal becomes a link to the database and the -shm disappears. Each file is
  // looked at again as it moves: the link stays and the missing one is passed over.
  fs::remove(dir / "work/q.sqlite-wal");
  fs::create_symlink(dir / "work/q.sqlite", dir / "work/q.sqlite-wal");
  fs::remove(dir / "work/q.sqlite-shm");
  drive(controller->uninstall(plan, true));
  EXPECT_EQ(controller->lastError(),
            (dir / "work/q.sqlite-wal").string() + " was not moved to the Trash: it is now a link.");
  // Settings shows it beside Uninstall, where the person asked for it.
  EXPECT_EQ(controller->lastErrorActivity(), Activity::uninstalling);
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::movedToTrash),
            (std::vector<std::string>{(dir / "work/q.sqlite").string(), (dir / "work/user.sqlite").string()}));
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::leftInPlace), (std::vector<std::string>{(dir / "work/q.sqlite-wal").string()}));
  EXPECT_TRUE(fs::is_symlink(dir / "work/q.sqlite-wal"));
  EXPECT_FALSE(fs::exists(trash() / "q.sqlite-wal"));
}

// The agent's and the captures' folders that go on their own are looked at
// again as they move: one that is no longer a folder of the user's own
// (now a link to /etc, now a file) stays and fails the uninstall, never
// followed; the rest still moves.
TEST_F(CollectorUninstallTest, AFolderGoingOnItsOwnThatChangedSinceThePlanStays) {
  const fs::path data = dir / "home/.local/share/Quillmere";
  writeCollectorDatabase(configuration.databasePath);
  // notes.txt keeps the folder from going whole, so Agent and captures are planned to go one by
  // one.
  writeFile(data / "notes.txt", "mine");
  writeFile(data / "Agent/AGENTS.md", "mine");
  writeFile(data / "captures/1.json", "{}");
  make();
  const UninstallPlan plan = controller->uninstallPlan();
  ASSERT_FALSE(plan.trashesDataFolder);
  ASSERT_EQ(plan.dataFolders, (std::vector<std::string>{(data / "Agent").string(), (data / "captures").string()}));
  fs::remove_all(data / "Agent");
  // After the plan, Agent becomes a link to /etc and captures a file.
  fs::create_directory_symlink("/etc", data / "Agent");
  fs::remove_all(data / "captures");
  writeFile(data / "captures", "mine");
  drive(controller->uninstall(plan, true));
  EXPECT_EQ(controller->lastError(),
            (data / "Agent").string() + " was not moved to the Trash: it is now a link. " + (data / "captures").string() +
                " was not moved to the Trash: it is now not a folder of the user's own.");
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::leftInPlace),
            (std::vector<std::string>{(data / "Agent").string(), (data / "captures").string()}));
  EXPECT_EQ(pathsOf(UninstalledFile::Kind::movedToTrash), (std::vector<std::string>{configuration.databasePath}));
  EXPECT_TRUE(fs::is_symlink(data / "Agent"));
  EXPECT_EQ(readFile(data / "captures"), "mine");
  // Nothing under /etc moved through the link.
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// Whether the swap comes between the plan and the moves or as the database
// moves, and whether their folder is empty or holds a file of theirs by the
// database's name: no item of the plan is passed over as gone while its
// folder is another, none of theirs moves, and whatever stays fails the
// uninstall with why, which Settings shows; the rest of the user's own
// folder still moves.
TEST_F(CollectorUninstallTest, AFolderSwappedSinceThePlanLeavesItsItemsInPlaceAndFailsTheUninstall) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  configuration.databasePath = (dir / "work/q.sqlite").string();
  const std::string& database = configuration.databasePath;
  const std::string notes = (dir / "work/user.sqlite").string();
  const fs::path theirs = dir / "theirs";
  const struct {
    const char* name;
    bool betweenPlanAndMove;
    bool theirFile;
    std::vector<std::string> leftInPlace;
  } cases[] = {
      {"between the plan and the moves, their folder empty", true, false, {database, notes}},
      {"between the plan and the moves, their file there", true, true, {database, notes}},
      {"as the database moves, their folder empty", false, false, {database}},
      {"as the database moves, their file there", false, true, {database}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "work");
    fs::remove_all(theirs);
    fs::remove_all(trash().parent_path());
    writeNamed(database);
    writeNamed(notes);
    fs::create_directories(theirs);
    if (c.theirFile) {
      writeFile(theirs / "q.sqlite", "theirs");
      ASSERT_EQ(::chown((theirs / "q.sqlite").c_str(), 65533, 65533), 0);
    }
    // The other folder belongs to uid 65533 and anyone may write in it.
    ASSERT_EQ(::chown(theirs.c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    // Given the database path, it swaps the two folders as that file moves; given an empty path,
    // the test swaps them itself around the uninstall.
    SwappingFiles swapping(dir / "work", theirs, c.betweenPlanAndMove ? std::string() : database);
    // make() below gives this FileManager to the controller, and the fixture is pointed back at
    // the standard one before swapping goes away.
    fileManager = &swapping;
    make();
    const UninstallPlan plan = controller->uninstallPlan();
    ASSERT_EQ(plan.dataFiles, (std::vector<std::string>{database, notes}));
    if (c.betweenPlanAndMove) {
      swapFolders(dir / "work", theirs);
    }
    drive(controller->uninstall(plan, true));
    if (c.betweenPlanAndMove) {
      // Swapping back puts the user's own folder at work/ again for the checks.
      swapFolders(dir / "work", theirs);
    }
    fileManager = &FileManager::standard();

    std::string error;
    std::vector<std::string> lines;
    for (const std::string& path : c.leftInPlace) {
      error += (error.empty() ? "" : " ") + ("Could not move " + path + " to the Trash: the folder changed since the plan.");
      lines.push_back("left in place: " + path + " (the folder changed since the plan)");
    }
    // With only the database left in place, the notes still moved and are reported after it.
    if (c.leftInPlace.size() == 1) {
      lines.push_back("moved to the Trash: " + notes);
    }
    std::vector<std::string> reported;
    for (const UninstalledFile& file : controller->uninstalled()) {
      reported.push_back(file.line());
    }
    EXPECT_EQ(reported, lines);
    EXPECT_EQ(controller->lastError(), error);
    EXPECT_EQ(controller->lastErrorActivity(), Activity::uninstalling);
    EXPECT_TRUE(QuillmereDatabases::isCollectorDatabase(database));
    EXPECT_EQ(fs::status(database).type(), fs::file_type::regular);
    EXPECT_EQ(fs::exists(notes), c.leftInPlace.size() == 2);
    EXPECT_EQ(fs::exists(theirs / "q.sqlite"), c.theirFile);
    if (c.theirFile) {
      EXPECT_EQ(readFile(theirs / "q.sqlite"), "theirs");
    }
    EXPECT_FALSE(fs::exists(trash() / "q.sqlite"));
  }
}

// Another user's folder open to all at the default data folder's place (made
// there before the user's own): it never goes whole, the user's own files of
// Quillmere's go from it one by one as from any other folder, and the folder
// stays, said to be that user's, which the uninstall's failure says too.
TEST_F(CollectorUninstallTest, AnotherUsersFolderAtTheDefaultPlaceStaysAndTheUsersFilesGoFromIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  const fs::path folder = dir / "home/.local/share/Quillmere";
  writeNamed(folder / "quillmere.sqlite");
  writeNamed(folder / "user.sqlite");
  writeFile(folder / "theirs.txt", "theirs");
  // The folder and a file in it belong to uid 65533, and 0777 lets the user write there too.
  for (const fs::path& path : {folder / "theirs.txt", folder}) {
    ASSERT_EQ(::chown(path.c_str(), 65533, 65533), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  make();
  const UninstallPlan plan = controller->uninstallPlan();
  EXPECT_FALSE(plan.trashesDataFolder);
  EXPECT_EQ(plan.dataFiles,
            (std::vector<std::string>{(folder / "quillmere.sqlite").string(), (folder / "user.sqlite").string()}));
  EXPECT_EQ(plan.keptDataFiles, (std::vector<UninstallPlan::KeptFile>{{folder.string(), "another user's folder"}}));
  EXPECT_EQ(plan.items(true).back(), "Not moved, as Quillmere never follows a link or moves what is not its own: " +
                                         folder.string() + " (another user's folder).");

  drive(controller->uninstall(plan, true));
  EXPECT_EQ(controller->lastError(), folder.string() + " was not moved to the Trash: it is another user's folder.");
  std::vector<std::string> lines;
  for (const UninstalledFile& file : controller->uninstalled()) {
    lines.push_back(file.line());
  }
  // The kept folder is reported first, then the user's files moved out of it.
  EXPECT_EQ(lines, (std::vector<std::string>{"left in place: " + folder.string() + " (another user's folder)",
                                             "moved to the Trash: " + (folder / "quillmere.sqlite").string(),
                                             "moved to the Trash: " + (folder / "user.sqlite").string()}));
  EXPECT_TRUE(fs::exists(trash() / "quillmere.sqlite"));
  EXPECT_TRUE(fs::exists(trash() / "user.sqlite"));
  EXPECT_FALSE(fs::exists(folder / "quillmere.sqlite"));
  EXPECT_EQ(readFile(folder / "theirs.txt"), "theirs");
}

// Whatever the uninstall touches is named as what became of it, from the
// plan's own lists: a link by the pause marker's or a database's name is
// left in place, and is said to be, whether the data goes or stays; an
// uninstall that left anything in place did not complete, and says why.
TEST_F(CollectorUninstallTest, EveryFileTheUninstallTouchesIsNamedAsWhatBecameOfIt) {
  using File = UninstalledFile;
  const std::string work = (dir / "work").string();
  // A unit file and its wants link, which the fake reports as the service's files and the
  // uninstall reports as removed.
  const std::string wants = (dir / "config/default.target.wants/t.service").string();
  const std::string unit = (dir / "config/t.service").string();
  const std::string link = (dir / "home/.local/bin/quillmere").string();
  const std::string guide = (dir / "home/.claude/skills/quillmere/SKILL.md").string();
  const File::Kind removed = File::Kind::removed;
  const File::Kind left = File::Kind::leftInPlace;
  const File::Kind moved = File::Kind::movedToTrash;
  const struct {
    bool deletingData;
    std::vector<File> done;
    // Keeping the data leaves only the marker link, reported as not removed. Moving the data
    // leaves both links in place, moves the database, and reports the link and the guide ahead of
    // the data.
    std::string error;
  } cases[] = {
      {false,
       {{removed, wants, {}}, {removed, unit, {}}, {left, work + "/q.sqlite.paused", "a link"}, {removed, link, {}},
        {removed, guide, {}}},
       work + "/q.sqlite.paused was not removed: it is a link."},
      {true,
       {{removed, wants, {}}, {removed, unit, {}}, {removed, link, {}}, {removed, guide, {}},
        {left, work + "/q.sqlite.paused", "a link"}, {left, work + "/user.sqlite", "a link"},
        {moved, work + "/q.sqlite", {}}},
       work + "/q.sqlite.paused was not moved to the Trash: it is a link. " + work +
           "/user.sqlite was not moved to the Trash: it is a link."},
  };
  writeFile(dir / "important.txt", "mine");
  configuration.databasePath = work + "/q.sqlite";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deletingData);
    writeCollectorDatabase(configuration.databasePath);
    // Both the marker and user.sqlite become links to a file of the user's that must not change.
    for (const char* name : {"q.sqlite.paused", "user.sqlite"}) {
      fs::remove(fs::path(work) / name);
      fs::create_symlink(dir / "important.txt", fs::path(work) / name);
    }
    writeFile(unit, "[Service]\n");
    fs::create_directories(fs::path(wants).parent_path());
    fs::create_symlink(unit, wants);
    // A link to this copy's tool, which is missing: the app's to remove.
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(configuration.commandLinePath, link);
    make();
    system->registered = AgentRegistration::enabled;
    system->unitFiles = {wants, unit};
    controller->installGuide(AgentGuideFile::all((dir / "home").string())[0]);
    refreshed();

    drive(controller->uninstall(controller->uninstallPlan(), c.deletingData));
    EXPECT_EQ(controller->lastError(), c.error);
    EXPECT_EQ(controller->lastErrorActivity(), Activity::uninstalling);
    std::vector<std::string> done;
    std::vector<std::string> expected;
    for (const File& file : controller->uninstalled()) {
      done.push_back(file.line());
    }
    for (const File& file : c.done) {
      expected.push_back(file.line());
    }
    EXPECT_EQ(done, expected);
    for (const char* name : {"q.sqlite.paused", "user.sqlite"}) {
      EXPECT_TRUE(fs::is_symlink(fs::path(work) / name)) << name;
      EXPECT_FALSE(fs::exists(fs::symlink_status(trash() / name))) << name;
    }
    EXPECT_EQ(readFile(dir / "important.txt"), "mine");
    EXPECT_EQ(fs::exists(configuration.databasePath), !c.deletingData);
  }
}

// A collector that records into the database from outside Quillmere: the
// user's own is stopped once the services are gone and before the data
// moves; one that Quillmere may not stop, or that does not stop, keeps the
// data where it is and says which one records and how to stop it. The
// service's own collector is no outside one.
TEST_F(CollectorUninstallTest, ACollectorRecordingFromOutsideIsStoppedBeforeTheDataMovesOrKeepsIt) {
  configuration.databasePath = (dir / "work/q.sqlite").string();
  const std::string database = configuration.databasePath;
  // A holder named quillmered counts as the user's own collector and is stopped through
  // stopLockHolder after unregister. The python3 holder is refused before any call beyond the
  // refresh.
  const CollectorLockHolder::Holder own{4242, std::nullopt, "quillmered"};
  const CollectorLockHolder::Holder foreign{4242, "it is python3, not Quillmere's collector", "python3"};
  const struct {
    const char* name;
    CollectorLockHolder::Holder holder;
    std::optional<std::string> stopFailure;
    std::optional<std::string> error;
    Calls calls;  // after the refresh
  } cases[] = {
      {"the user's own collector", own, std::nullopt, std::nullopt,
       {"unregister", "stopLockHolder " + database, "job " + label}},
      {"one that did not stop", own, "It did not stop.", "It did not stop.",
       {"unregister", "stopLockHolder " + database, "job " + label}},
      {"another program", foreign, std::nullopt, CollectorLockHolder::stopAdvice(database, foreign),
       {"job " + label}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeCollectorDatabase(database);
    writeFile(marker(), "");
    make();
    system->registered = AgentRegistration::enabled;
    system->locked = true;
    system->holder = c.holder;
    system->stopFailure = c.stopFailure;
    refreshed();
    const UninstallPlan plan = controller->uninstallPlan();
    EXPECT_EQ(plan.outsideCollector, c.holder);
    drive(controller->uninstall(plan, true));
    EXPECT_EQ(controller->lastError(), c.error);
    EXPECT_EQ(system->takeCalls(), c.calls);
    // The database stays exactly when the uninstall failed.
    EXPECT_EQ(fs::exists(database), c.error.has_value());
    if (c.holder.unstoppable) {
      // Refused: nothing at all was touched.
      EXPECT_TRUE(controller->uninstalled().empty());
      EXPECT_TRUE(fs::exists(marker()));
      EXPECT_EQ(system->registered, AgentRegistration::enabled);
    }
  }

  // Keeping the data leaves the collector to record.
  writeFile(database, "db");
  make();
  system->registered = AgentRegistration::notRegistered;
  system->locked = true;
  system->holder = foreign;
  drive(controller->uninstall(controller->uninstallPlan(), false));
  EXPECT_FALSE(controller->lastError());
  EXPECT_EQ(system->takeCalls(), Calls{"job " + label});

  // The service's own collector stops with its service.
  system->setJob(label, FakeCollectorSystem::runningJob(4242));
  system->registered = AgentRegistration::enabled;
  refreshed();
  EXPECT_EQ(controller->uninstallPlan().outsideCollector, std::nullopt);
}

TEST_F(CollectorUninstallTest, AFailedUnregisterEndsTheUninstall) {
  make();
  system->registered = AgentRegistration::enabled;
  // unregister fails first: the flag stays, and filesVersion does not move.
  system->unregisterFailure = "Failed to stop app.quillmere.test.collector.service";
  defaults.setBool(CollectorController::wasSetUpKey, true);
  drive(controller->uninstall(controller->uninstallPlan(), true));
  EXPECT_EQ(controller->lastError(), "Failed to stop app.quillmere.test.collector.service");
  EXPECT_TRUE(defaults.contains(CollectorController::wasSetUpKey));
  EXPECT_EQ(controller->filesVersion(), 0);
}

TEST_F(CollectorControllerTest, RemovingTheOlderCollectorStopsItAndRemovesItsFiles) {
  make();
  // The plist holds no property list, which does not stop its removal.
  writeFile(legacy.plistPath, "not a property list");
  drive(controller->removeLegacyCollector());
  EXPECT_FALSE(controller->lastError());
  EXPECT_FALSE(fs::exists(legacy.plistPath));
  // Boot-out, then job lookups until the job is gone, then the closing lookup for the current
  // label.
  EXPECT_EQ(system->takeCalls(),
            (Calls{"bootout " + legacyLabel, "job " + legacyLabel, "job " + legacyLabel, "job " + label}));
  EXPECT_EQ(controller->filesVersion(), 1);

  // Still loaded after all polls.
  writeFile(legacy.plistPath, "x");
  // A job under the legacy label that never leaves: removal reports it and keeps the plist.
  system->setJob(legacyLabel, FakeCollectorSystem::runningJob(99));
  drive(controller->removeLegacyCollector());
  EXPECT_EQ(controller->lastError(), "The developer script's collector (" + legacyLabel + ") did not stop.");
  EXPECT_TRUE(fs::exists(legacy.plistPath));

  // A service manager that cannot be asked proves nothing: the files stay.
  system->jobs[legacyLabel] = JobLookup::couldNotAsk("");
  drive(controller->removeLegacyCollector());
  EXPECT_EQ(controller->lastError(), std::string(CollectorStates::serviceManagerReason));
  EXPECT_TRUE(fs::exists(legacy.plistPath));
  // Both failed removals left filesVersion at 1.
  EXPECT_EQ(controller->filesVersion(), 1);
}

TEST_F(CollectorControllerTest, FileActionsCountEveryAttemptAndKeepTheirError) {
  make();
  int signalCount = 0;
  QObject::connect(controller.get(), &CollectorController::filesVersionChanged, [&] { ++signalCount; });
  writeFile(dir / "home/.local/bin/quillmere", "mine");
  controller->installCommandLine();
  // A file of the user's at the link's place blocks the link, and the attempt still counts.
  EXPECT_EQ(controller->lastError(), "~/.local/bin/quillmere exists and is not Quillmere's; remove it first.");
  EXPECT_EQ(controller->filesVersion(), 1);
  fs::remove(dir / "home/.local/bin/quillmere");
  // A bundle without its tool gets no link.
  controller->installCommandLine();
  EXPECT_EQ(controller->lastError(), "This copy of Quillmere has no command-line tool at " +
                                         configuration.commandLinePath + "; nothing was linked.");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "home/.local/bin/quillmere")));
  writeFile(configuration.commandLinePath, "#!/bin/sh\n");
  fs::permissions(configuration.commandLinePath, fs::perms::owner_all);
  controller->installCommandLine();
  EXPECT_FALSE(controller->lastError());
  EXPECT_EQ(fs::read_symlink(dir / "home/.local/bin/quillmere"), configuration.commandLinePath);
  controller->removeCommandLine();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "home/.local/bin/quillmere")));
  // Four attempts, two of them failed, each bumping filesVersion and signalling once.
  EXPECT_EQ(controller->filesVersion(), 4);
  EXPECT_EQ(signalCount, 4);
}

class CollectorSetAsideTest : public CollectorControllerTest {
 protected:
  // Makes a fresh store through StoreWriter, then sets its user_version to the given number.
  void writeDatabase(int64_t version) {
    fs::create_directories(fs::path(configuration.databasePath).parent_path());
    { StoreWriter writer(configuration.databasePath); }
    auto connection = Connection::open(configuration.databasePath, SQLITE_OPEN_READWRITE);
    connection->execute("PRAGMA user_version = " + std::to_string(version));
  }
  // The database folder's entry names, sorted, to show nothing was set aside under another name.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(configuration.databasePath).parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CollectorSetAsideTest, ANewerDatabaseMovesAsideAndTheCollectorStartsOverUnlessPaused) {
  make();
  system->registered = AgentRegistration::enabled;
  writeDatabase(10);
  refreshed();
  // The version passed matches the one in the file, so the database goes aside and the collector
  // restarts with kickstart -k.
  drive(controller->setDatabaseAside(10));
  EXPECT_FALSE(controller->lastError()) << *controller->lastError();
  EXPECT_FALSE(fs::exists(configuration.databasePath));
  EXPECT_EQ(system->takeCalls(), (Calls{"kickstart -k " + label, "job " + label}));
  EXPECT_EQ(activities, (std::vector<std::string>{"Restarting\u2026", "none"}));
  // Setting the database aside does not count as a file action.
  EXPECT_EQ(controller->filesVersion(), 0);

  writeDatabase(11);
  writeFile(marker(), "x");
  refreshed();
  drive(controller->setDatabaseAside(11));
  EXPECT_FALSE(controller->lastError());
  EXPECT_FALSE(fs::exists(configuration.databasePath));
  EXPECT_EQ(system->takeCalls(), (Calls{"job " + label}));  // paused: no kickstart
}

TEST_F(CollectorSetAsideTest, ADatabaseThatIsNotNewerIsLeftInPlace) {
  make();
  system->registered = AgentRegistration::enabled;
  writeDatabase(9);  // current
  refreshed();
  // 9 is not the 10 passed, so the file is not taken as written by a newer Quillmere and stays.
  drive(controller->setDatabaseAside(10));
  EXPECT_EQ(controller->lastError(),
            configuration.databasePath + " was not written by a newer Quillmere; it was left in place.");
  // Only quillmere.sqlite and its companions remain: nothing was renamed aside.
  for (const std::string& name : folderNames()) {
    EXPECT_TRUE(name.starts_with("quillmere.sqlite")) << name;
  }
  EXPECT_EQ(system->takeCalls(), (Calls{"job " + label}));

  // Newer, but not the schema the caller saw.
  writeDatabase(12);
  // Only the exact version the caller saw sets the database aside; 12 against 10 is refused as
  // well.
  drive(controller->setDatabaseAside(10));
  EXPECT_EQ(controller->lastError(),
            configuration.databasePath + " was not written by a newer Quillmere; it was left in place.");
  EXPECT_TRUE(fs::exists(configuration.databasePath));

  // A missing database.
  fs::remove_all(fs::path(configuration.databasePath).parent_path());
  // A missing database gets the same message.
  drive(controller->setDatabaseAside(10));
  EXPECT_EQ(controller->lastError(),
            configuration.databasePath + " was not written by a newer Quillmere; it was left in place.");
}

}  // namespace collector_controller_test
