// The collector's systemd service, driven through a stub systemctl that logs
// its arguments, in a temporary unit folder.

#include "desktop/linux/SystemdCollectorSystem.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "ui/foundations/program/DebugLog.h"
#include "core/collector-support/CollectorLock.h"
#include "core/collector-support/ExecutableUUID.h"
#include "desktop/AsyncTask.h"
#include "desktop/CollectorFileError.h"
#include "platform/HomeFolder.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/services/InlineRunner.h"

namespace systemd_collector_system_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The label from the bundled property list with .service appended; every unit the tests expect is
// named this way.
const std::string unitName = "app.quillmere.Quillmere.collector.service";
const std::string plistName = "app.quillmere.Quillmere.collector.plist";
// The exact argument line the stub logs for a job lookup.
const std::string showArguments =
    "--user show app.quillmere.Quillmere.collector.service --property=LoadState,ActiveState,SubState,MainPID,"
    "NRestarts,ExecMainStartTimestampMonotonic,ExecMainCode,ExecMainStatus,Result,UnitFileState";

class SystemdCollectorSystemTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder with an executable copy of the stub systemctl. The
  // stub appends each run's arguments to stub/calls, and the tests steer its answers through files
  // written beside it: show, fail-<verb> and hang.
  SystemdCollectorSystemTest() {
    fs::create_directories(dir / "stub");
    fs::copy_file(testing_support::fixturePath("ui/systemctl-stub"), dir / "stub/systemctl");
    fs::permissions(dir / "stub/systemctl", fs::perms::owner_all);
  }

  // The app bundle with the property list it ships.
  void addPlist() {
    // Places the fixture property list where the system looks for it inside the bundle; without it
    // registration reads as notFound.
    fs::create_directories(bundle() + "/Contents/Library/LaunchAgents");
    fs::copy_file(testing_support::fixturePath("../../app/assets/" + plistName),
                  bundle() + "/Contents/Library/LaunchAgents/" + plistName);
  }

  // The default InlineRunner runs each tool call and its callback before the method returns, so
  // the helpers below read results synchronously. The limit is the time allowed for each systemctl
  // run.
  SystemdCollectorSystem make(std::shared_ptr<BackgroundRunner> runner = std::make_shared<InlineRunner>(),
                              std::chrono::milliseconds limit = 20s) {
    SystemdCollectorSystem::Options options;
    options.unitFolder = units().string();
    options.tool = Systemctl::Tool{(dir / "stub/systemctl").string(), limit, &DebugLog::systemctl};
    options.runner = std::move(runner);
    return SystemdCollectorSystem(plistName, bundle(), options);
  }

  std::string bundle() const { return (dir / "Quillmere.app").string(); }
  fs::path units() const { return dir / "config/systemd/user"; }
  fs::path unit() const { return units() / unitName; }
  fs::path wantsLink() const { return units() / "default.target.wants" / unitName; }
  // Uses symlink_status so that a link counts as present even when its target is gone or is
  // /dev/null.
  bool present(const fs::path& path) const { return fs::exists(fs::symlink_status(path)); }

  // The stub's runs since the last call, one line of arguments each.
  std::vector<std::string> calls() {
    // Reads and then deletes the log, so each call sees only the runs since the previous one; with
    // no runs there is no log and the result is empty.
    std::vector<std::string> lines;
    const std::string text = readFile(dir / "stub/calls");
    fs::remove(dir / "stub/calls");
    size_t start = 0;
    while (start < text.size()) {
      // The stub ends every line with a newline, so "a\nb\n" gives {"a", "b"} with no empty line
      // at the end.
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // These wrappers depend on the inline runner calling back before returning. registered starts
  // from a null failure, while unregistered and jobOf start from a sentinel, so a callback that
  // never ran shows up as an error in those two.
  static CollectorSystem::Failure registered(CollectorSystem& system) {
    CollectorSystem::Failure failure;
    system.registerAgent([&](CollectorSystem::Failure f) { failure = f; });
    return failure;
  }
  static CollectorSystem::Failure unregistered(CollectorSystem& system) {
    CollectorSystem::Failure failure = std::make_exception_ptr(std::runtime_error("not called"));
    system.unregister([&](CollectorSystem::Failure f) { failure = f; });
    return failure;
  }
  static JobLookup jobOf(CollectorSystem& system, const std::string& label) {
    JobLookup lookup = JobLookup::couldNotAsk("not called");
    system.job(label, [&](JobLookup l) { lookup = std::move(l); });
    return lookup;
  }
  // CollectorFileError is compared by its description; any other exception gets a prefix so it can
  // never equal an expected description.
  static std::string message(const CollectorSystem::Failure& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CollectorFileError& error) {
      return error.description();
    } catch (const std::exception& error) {
      return std::string("other error: ") + error.what();
    }
  }

  TempDir dir;
};

// Registration is read from files alone and runs no systemctl. With no plist it is notFound, and a
// unit file without the default.target.wants link is notRegistered. The link makes it enabled, and
// a unit linked to /dev/null (masked) reads as requiresApproval, even once the plist is gone.
TEST_F(SystemdCollectorSystemTest, RegistrationIsReadFromTheFiles) {
  SystemdCollectorSystem system = make();
  EXPECT_EQ(system.registration(), AgentRegistration::notFound);
  addPlist();
  EXPECT_EQ(system.registration(), AgentRegistration::notRegistered);
  writeFile(unit(), "[Unit]\n");
  EXPECT_EQ(system.registration(), AgentRegistration::notRegistered);
  fs::create_directories(wantsLink().parent_path());
  fs::create_symlink(unit(), wantsLink());
  EXPECT_EQ(system.registration(), AgentRegistration::enabled);
  fs::remove(unit());
  fs::create_symlink("/dev/null", unit());
  EXPECT_EQ(system.registration(), AgentRegistration::requiresApproval);
  fs::remove(bundle() + "/Contents/Library/LaunchAgents/" + plistName);
  EXPECT_EQ(system.registration(), AgentRegistration::requiresApproval);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SystemdCollectorSystemTest, RegisterWritesTheUnitReloadsAndStarts) {
  addPlist();
  SystemdCollectorSystem system = make();
  // Register writes the unit and the wants link, then runs daemon-reload before a non-blocking
  // start. The manager only sees a new or changed unit file after a reload.
  EXPECT_EQ(registered(system), nullptr);
  std::string golden = readFile(testing_support::fixturePath("ui/collector.service"));
  // The golden file holds the 8-character placeholder @BUNDLE@ where the bundle path goes.
  golden.replace(golden.find("@BUNDLE@"), 8, bundle());
  EXPECT_EQ(readFile(unit()), golden);
  EXPECT_EQ(fs::read_symlink(wantsLink()), unit());
  EXPECT_EQ(calls(), (std::vector<std::string>{"--user daemon-reload", "--user --no-block start " + unitName}));
  EXPECT_EQ(system.registration(), AgentRegistration::enabled);

  // Registering again rewrites both.
  writeFile(unit(), "stale");
  EXPECT_EQ(registered(system), nullptr);
  EXPECT_EQ(readFile(unit()), golden);

  // The first two expected runs come from the second registration, since the log was last read
  // before it. Unregister stops the unit, removes the unit file and the wants link, and then
  // reloads.
  EXPECT_EQ(unregistered(system), nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"--user daemon-reload", "--user --no-block start " + unitName,
                                               "--user stop " + unitName, "--user daemon-reload"}));
  EXPECT_FALSE(present(unit()));
  EXPECT_FALSE(present(wantsLink()));
  EXPECT_EQ(system.registration(), AgentRegistration::notRegistered);

  // Nothing registered: nothing runs.
  EXPECT_EQ(unregistered(system), nullptr);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SystemdCollectorSystemTest, AServiceForAnotherDatabaseIsToldWhichOne) {
  addPlist();
  SystemdCollectorSystem::Options options;
  options.unitFolder = units().string();
  options.tool = Systemctl::Tool{(dir / "stub/systemctl").string(), 20s};
  options.runner = std::make_shared<InlineRunner>();
  options.databasePath = "/data/my q.sqlite";
  SystemdCollectorSystem system(plistName, bundle(), options);
  EXPECT_EQ(registered(system), nullptr);
  const std::string text = readFile(unit());
  // A database path containing a space becomes its own quoted --db argument after the --log
  // argument on the unit's command line.
  EXPECT_NE(text.find("\"--agent\" \"--log\" \"~/.local/state/Quillmere/quillmered.log\" \"--db\" \"/data/my q.sqlite\"\n"),
            std::string::npos)
      << text;
}

TEST_F(SystemdCollectorSystemTest, AFailedRegisterLeavesNothingAndThrowsTheOutput) {
  addPlist();
  SystemdCollectorSystem system = make();
  // Without a user manager the reason names it, with the tool's words inside
  // the sentence; other failures name the run and what the tool said, or its
  // status when it said nothing.
  const std::string noManager =
      "No systemd user manager is running for this session, so Quillmere cannot run the collector as a background "
      "service. Log in through a desktop session that starts one (systemctl --user said \u201CFailed to connect "
      "to bus: No medium found\u201D).";
  // Each row names the systemctl verb made to fail, what the stub prints, and the description
  // expected. In the last row the stub prints nothing, so the message falls back to the exit
  // status.
  const struct {
    std::string verb;
    std::string said;
    std::string message;
  } cases[] = {
      {"daemon-reload", "Failed to connect to bus: No medium found\n", noManager},
      {"start", "Failed to connect to bus: No medium found\n", noManager},
      {"start", "Unit app.quillmere.Quillmere.collector.service has a bad setting.\n",
       "systemctl --user --no-block start " + unitName + " failed: \u201CUnit " + unitName +
           " has a bad setting.\u201D."},
      {"start", "", "systemctl --user --no-block start " + unitName + " ended with status 1."},
  };
  for (const auto& failure : cases) {
    // A failure in daemon-reload or in start must remove the unit and the link that were written
    // before it.
    writeFile(dir / ("stub/fail-" + failure.verb), failure.said);
    EXPECT_EQ(message(registered(system)), failure.message) << failure.verb;
    EXPECT_FALSE(present(unit())) << failure.verb;
    EXPECT_FALSE(present(wantsLink())) << failure.verb;
    fs::remove(dir / ("stub/fail-" + failure.verb));
  }
  // After every failed attempt the service still reads as not registered.
  EXPECT_EQ(system.registration(), AgentRegistration::notRegistered);
}

TEST_F(SystemdCollectorSystemTest, ABundlePropertyListItCannotUse) {
  const std::string plist = bundle() + "/Contents/Library/LaunchAgents/" + plistName;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
  SystemdCollectorSystem system = make();
  // An empty ProgramArguments array, or a label with path separators, fails before anything is
  // written. The unit folder is never created and systemctl never runs.
  writeFile(plist, head + "<key>ProgramArguments</key><array/></dict></plist>\n");
  EXPECT_EQ(message(registered(system)), plist + " names no program arguments.");
  writeFile(plist, head + "<key>Label</key><string>../../evil</string></dict></plist>\n");
  EXPECT_EQ(message(registered(system)), plist + " names no label that can name a service.");
  EXPECT_EQ(system.registration(), AgentRegistration::notRegistered);
  EXPECT_EQ(unregistered(system), nullptr);
  EXPECT_FALSE(fs::exists(units()));
  EXPECT_TRUE(calls().empty());
}

TEST_F(SystemdCollectorSystemTest, AMaskedUnitIsLeftAlone) {
  addPlist();
  fs::create_directories(units());
  fs::create_symlink("/dev/null", unit());
  SystemdCollectorSystem system = make();
  // A masked unit is neither overwritten on register nor removed on unregister, and unregister
  // succeeds without running anything.
  EXPECT_EQ(message(registered(system)), unitName + " is masked, so Quillmere leaves it alone; systemctl --user unmask " +
                                             unitName + " allows it again.");
  EXPECT_EQ(unregistered(system), nullptr);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(fs::read_symlink(unit()), "/dev/null");
}

TEST_F(SystemdCollectorSystemTest, AFailedStopKeepsTheFiles) {
  addPlist();
  SystemdCollectorSystem system = make();
  ASSERT_EQ(registered(system), nullptr);
  // Drops the registration's runs from the log.
  calls();
  writeFile(dir / "stub/fail-stop", "Access denied\n");
  // When stop fails, no reload follows and both files stay, so the service remains registered.
  EXPECT_EQ(message(unregistered(system)),
            "systemctl --user stop " + unitName + " failed: \u201CAccess denied\u201D.");
  EXPECT_EQ(calls(), (std::vector<std::string>{"--user stop " + unitName}));
  EXPECT_TRUE(present(unit()));
  EXPECT_TRUE(present(wantsLink()));
}

TEST_F(SystemdCollectorSystemTest, ArgumentsOfTheJobOperations) {
  SystemdCollectorSystem system = make();
  const std::string label = "app.quillmere.Quillmere.collector";
  bool done = false;
  system.terminate(label, [&] { done = true; });
  EXPECT_TRUE(done);
  system.kickstart(label, false, [] {});
  system.kickstart(label, true, [] {});
  system.bootout("app.quillmere.collector", [] {});
  jobOf(system, label);
  // terminate sends SIGTERM to the main process only. kickstart starts the unit, or restarts it
  // when passed true. bootout runs a non-blocking stop followed by disable, and job runs show. Any
  // label becomes a unit name by appending .service.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "--user kill --kill-whom=main --signal=SIGTERM " + unitName,
                         "--user --no-block start " + unitName,
                         "--user --no-block restart " + unitName,
                         "--user --no-block stop app.quillmere.collector.service",
                         "--user disable app.quillmere.collector.service",
                         showArguments,
                     }));
  // Failures of these runs reach nobody; bootout still disables.
  writeFile(dir / "stub/fail-stop", "failed");
  done = false;
  system.bootout(label, [&] { done = true; });
  EXPECT_TRUE(done);
  // The failed stop does not prevent disable: both runs are logged and the callback still fires.
  EXPECT_EQ(calls().size(), 2u);

  // A label that would read as an option or a path is never passed on.
  system.kickstart("--force", false, [] {});
  // Labels such as --force or ../x fail the label check, so no run happens and a lookup answers
  // couldNotAsk.
  EXPECT_EQ(jobOf(system, "../x").kind, JobLookup::Kind::couldNotAsk);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SystemdCollectorSystemTest, AUnitOfAnEarlierVersionIsWrittenAgainBeforeItStarts) {
  addPlist();
  SystemdCollectorSystem system = make();
  const std::string label = "app.quillmere.Quillmere.collector";
  ASSERT_EQ(registered(system), nullptr);
  const std::string current = readFile(unit());
  calls();
  // The unit as an earlier version wrote it, logging to its old place.
  std::string earlier = current;
  const std::string log = "~/.local/state/Quillmere/quillmered.log";
  ASSERT_NE(earlier.find(log), std::string::npos) << earlier;
  earlier.replace(earlier.find(log), log.size(), "~/Library/Logs/Quillmere/quillmered.log");
  writeFile(unit(), earlier);
  // kickstart compares the unit on disk with the text it would write now. The old log path
  // differs, so the unit is rewritten and a reload comes before the start.
  system.kickstart(label, false, [] {});
  EXPECT_EQ(readFile(unit()), current);
  EXPECT_EQ(calls(), (std::vector<std::string>{"--user daemon-reload", "--user --no-block start " + unitName}));
  // A current unit is left as it is; a mask is never touched.
  system.kickstart(label, false, [] {});
  // An unchanged unit needs no reload, so only the start runs.
  EXPECT_EQ(calls(), (std::vector<std::string>{"--user --no-block start " + unitName}));
  fs::remove(unit());
  fs::create_symlink("/dev/null", unit());
  system.kickstart(label, false, [] {});
  EXPECT_EQ(fs::read_symlink(unit()), "/dev/null");
}

TEST_F(SystemdCollectorSystemTest, JobFromTheServiceManagersAnswer) {
  SystemdCollectorSystem system = make();
  const std::string label = "app.quillmere.Quillmere.collector";
  // With NRestarts=2 and a non-zero start timestamp the job reports 3 runs, counting the first
  // start.
  writeFile(dir / "stub/show",
            "LoadState=loaded\nActiveState=active\nSubState=running\nMainPID=4242\nNRestarts=2\n"
            "ExecMainStartTimestampMonotonic=99\nExecMainCode=0\nExecMainStatus=0\nResult=success\n"
            "UnitFileState=enabled\n");
  LaunchJob running;
  running.state = "running";
  running.pid = 4242;
  running.runs = 3;
  EXPECT_EQ(jobOf(system, label), JobLookup::found(running));

  // A unit the manager does not know reads as notLoaded, not as a failure to ask.
  writeFile(dir / "stub/show", "LoadState=not-found\nActiveState=inactive\nSubState=dead\nMainPID=0\n");
  EXPECT_EQ(jobOf(system, label), JobLookup::notLoaded());

  // A tool that fails says nothing about the job; the reason is a sentence
  // that names a missing user manager as such.
  writeFile(dir / "stub/fail-show", "Failed to connect to bus: No medium found\n");
  const JobLookup noManager = jobOf(system, label);
  EXPECT_EQ(noManager.kind, JobLookup::Kind::couldNotAsk);
  EXPECT_TRUE(noManager.problem.starts_with("No systemd user manager is running for this session, ")) << noManager.problem;
  writeFile(dir / "stub/fail-show", "Access denied\n");
  // Any other failure wraps the tool's output in a sentence about asking the user manager.
  EXPECT_EQ(jobOf(system, label),
            JobLookup::couldNotAsk("Quillmere could not ask the systemd user manager about the collector: systemctl "
                                   "--user said \u201CAccess denied\u201D."));
  fs::remove(dir / "stub/fail-show");

  SystemdCollectorSystem::Options missing;
  missing.unitFolder = units().string();
  missing.tool.program = (dir / "stub/no-such-tool").string();
  missing.runner = std::make_shared<InlineRunner>();
  SystemdCollectorSystem withoutTool(plistName, bundle(), missing);
  // A tool that cannot be started at all also ends in couldNotAsk.
  EXPECT_EQ(jobOf(withoutTool, label).kind, JobLookup::Kind::couldNotAsk);
}

// The same situation reads the same: no user manager for the session, by
// whichever words the tool met it (no bus, or a session bus that cannot
// start one), with those words only as the detail after the reason.
TEST(SystemctlFailures, AMissingUserManagerIsNamedAsSuchWhateverTheToolSaid) {
  // Each no-manager sentence starts with this reason and ends with the tool's words in curly
  // quotes. The output's trailing newline is dropped.
  const std::string reason =
      "No systemd user manager is running for this session, so Quillmere cannot run the collector as a background "
      "service. Log in through a desktop session that starts one (systemctl --user said \u201C";
  struct Case {
    const char* said;
    bool noManager;
  };
  // Rows marked true are wordings for no bus at all, or for a session bus that cannot provide the
  // user manager. The last two are ordinary failures, and their sentences must differ from the
  // no-manager one.
  const Case cases[] = {
      {"Failed to connect to bus: No medium found", true},
      {"Failed to connect to user scope bus via local transport: $DBUS_SESSION_BUS_ADDRESS and $XDG_RUNTIME_DIR not "
       "defined",
       true},
      {"Failed to get D-Bus connection: No such file or directory", true},
      // A session bus without a user manager: its activation fails, or it
      // knows no such name.
      {"Failed to get properties: Process org.freedesktop.systemd1 exited with status 1", true},
      {"Failed to start app.quillmere.Quillmere.collector.service: Process org.freedesktop.systemd1 exited with "
       "status 1",
       true},
      {"Failed to get properties: The name org.freedesktop.systemd1 was not provided by any .service files", true},
      {"Failed to get properties: Access denied", false},
      {"Unit app.quillmere.Quillmere.collector.service has a bad setting.", false},
  };
  for (const Case& c : cases) {
    // Each wording arrives as status 1 with a trailing newline. The check, the lookup sentence and
    // the run-failure sentence must all agree on every row.
    const Systemctl::Result result{1, std::string(c.said) + "\n"};
    EXPECT_EQ(Systemctl::foundNoUserManager(result), c.noManager) << c.said;
    const std::string detail = reason + c.said + "\u201D).";
    EXPECT_EQ(Systemctl::unansweredSentence(result) == detail, c.noManager) << Systemctl::unansweredSentence(result);
    EXPECT_EQ(Systemctl::failureSentence({"start", "x"}, result) == detail, c.noManager) << c.said;
  }
  // A run that succeeded met a user manager, whatever it printed.
  EXPECT_FALSE(Systemctl::foundNoUserManager({0, "Process org.freedesktop.systemd1 exited with status 1\n"}));
}

TEST_F(SystemdCollectorSystemTest, ARunPastTheTimeLimitIsKilled) {
  // With a 300 ms limit and the stub told to hang, the run must be killed and reported with the
  // limit in seconds, well within the 10 s bound.
  SystemdCollectorSystem system = make(std::make_shared<InlineRunner>(), 300ms);
  writeFile(dir / "stub/hang", "");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(jobOf(system, "app.quillmere.Quillmere.collector"),
            JobLookup::couldNotAsk("Quillmere could not ask the systemd user manager about the collector: systemctl "
                                   "did not finish within 0.3 s."));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // secondsText writes a whole number without a fraction and 1500 ms as one decimal.
  EXPECT_EQ(Systemctl::secondsText(20s), "20 s");
  EXPECT_EQ(Systemctl::secondsText(1500ms), "1.5 s");
}

TEST_F(SystemdCollectorSystemTest, EveryRunWritesItsDebugLine) {
  std::mutex mutex;
  std::vector<std::string> lines;
  // Sends log lines into the vector with a fixed Date, so every line carries 00:00:00.000. The
  // lock serializes appends in case a line arrives from another thread.
  DebugLog::OutputPin pin{DebugLog::Output{[] { return Date{}; },
                                           [&](std::string_view line) {
                                             const std::lock_guard lock(mutex);
                                             lines.emplace_back(line);
                                           }}};
  // Logging is on only around the two runs, so exactly the show and the failed restart are
  // captured, each with its exit status.
  DebugLog::setEnabled(true);
  SystemdCollectorSystem system = make();
  jobOf(system, "app.quillmere.Quillmere.collector");
  writeFile(dir / "stub/fail-restart", "");
  system.kickstart("app.quillmere.Quillmere.collector", true, [] {});
  DebugLog::setEnabled(false);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[quillmere-app 00:00:00.000] systemctl " + showArguments + ": 0\n",
                       "[quillmere-app 00:00:00.000] systemctl --user --no-block restart " + unitName + ": 1\n",
                   }));
}

// The app's runner: the tool runs on a pool thread and the answer arrives on
// the main thread's event loop.
TEST_F(SystemdCollectorSystemTest, RunsOnTheThreadPool) {
  // ThreadPoolRunner delivers the callback through the main event loop. Nothing has arrived when
  // job returns, and the answer only comes while qWaitFor spins the loop.
  SystemdCollectorSystem system = make(std::make_shared<ThreadPoolRunner>());
  writeFile(dir / "stub/show", "LoadState=loaded\nActiveState=inactive\nUnitFileState=enabled\n");
  std::optional<JobLookup> lookup;
  bool onMainThread = false;
  system.job("app.quillmere.Quillmere.collector", [&](JobLookup l) {
    onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    lookup = std::move(l);
  });
  EXPECT_FALSE(lookup);
  EXPECT_TRUE(QTest::qWaitFor([&] { return lookup.has_value(); }, 10000));
  EXPECT_TRUE(onMainThread);
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->kind, JobLookup::Kind::job);
}

// The controller's coroutines await the operations in order.
AsyncTask registerAndAsk(CollectorSystem& system, std::vector<std::string>& steps) {
  // Each await resumes only after the previous operation's callback. The unchecked awaits only
  // keep the order, so four steps are pushed in all.
  const CollectorSystem::Failure failure = co_await system.awaitRegister();
  steps.push_back(failure ? "register failed" : "registered");
  co_await system.awaitKickstart("app.quillmere.Quillmere.collector", true);
  steps.push_back("kickstarted");
  const JobLookup lookup = co_await system.awaitJob("app.quillmere.Quillmere.collector");
  steps.push_back(lookup.kind == JobLookup::Kind::job ? "job" : "no job");
  co_await system.awaitTerminate("app.quillmere.Quillmere.collector");
  co_await system.awaitBootout("app.quillmere.Quillmere.collector");
  steps.push_back(co_await system.awaitUnregister() ? "unregister failed" : "unregistered");
}

TEST_F(SystemdCollectorSystemTest, AwaitedInACoroutine) {
  addPlist();
  writeFile(dir / "stub/show", "LoadState=loaded\nActiveState=active\nSubState=running\nMainPID=5\n");
  SystemdCollectorSystem system = make(std::make_shared<ThreadPoolRunner>());
  std::vector<std::string> steps;
  // The coroutine suspends at its first await, so no step is recorded until the event loop runs.
  registerAndAsk(system, steps);
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return steps.size() == 4; }, 20000));
  EXPECT_EQ(steps, (std::vector<std::string>{"registered", "kickstarted", "job", "unregistered"}));
  // Nine runs in all: reload and start for register, restart, show, kill, stop and disable for
  // bootout, and stop and reload for unregister.
  EXPECT_EQ(calls().size(), 9u);
}

TEST_F(SystemdCollectorSystemTest, BuildsAndLock) {
  SystemdCollectorSystem system = make();
  // bundledBuild reads the UUID from an executable path and runningBuild from a process id, here
  // this test's own. A pid of 0 or a missing file gives no build.
  EXPECT_EQ(system.bundledBuild("/proc/self/exe"), ExecutableUUID::current());
  EXPECT_EQ(system.runningBuild(static_cast<int32_t>(QCoreApplication::applicationPid())), ExecutableUUID::current());
  EXPECT_EQ(system.runningBuild(0), std::nullopt);
  EXPECT_EQ(system.bundledBuild((dir / "missing").string()), std::nullopt);
  const std::string db = (dir / "q.sqlite").string();
  // The check leaves the lock free, since tryAcquire still succeeds after it.
  EXPECT_FALSE(system.databaseLocked(db));
  const auto lock = CollectorLock::tryAcquire(db);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(system.databaseLocked(db));
}

// The unit folder is shown to the user, who switches the service on there;
// the opener runs detached and its failures reach nobody.
TEST_F(SystemdCollectorSystemTest, OpenLoginItemsShowsTheUnitFolder) {
  SystemdCollectorSystem::Options options;
  options.unitFolder = units().string();
  options.opener = (dir / "stub/systemctl").string();
  SystemdCollectorSystem system(plistName, bundle(), options);
  // The stub stands in as the opener and logs its single argument. The wait is first for the log
  // to appear and then for it to hold the unit folder.
  system.openLoginItems();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(dir / "stub/calls"); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(dir / "stub/calls") == units().string() + "\n"; }, 10000));
  options.opener = (dir / "stub/no-such-opener").string();
  // A missing opener must return without throwing; nothing else is checked.
  SystemdCollectorSystem(plistName, bundle(), options).openLoginItems();
}

TEST(SystemdCollectorSystemFolders, UnitFolderFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Remembers the current value so it can be restored at the end; a variable that was unset stays
  // unset.
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/srv/config", 1);
  // An absolute XDG_CONFIG_HOME is used as it is. A relative one is ignored like an unset one, and
  // both fall back to .config in the home folder.
  EXPECT_EQ(SystemdCollectorSystem::defaultUnitFolder(), "/srv/config/systemd/user");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(SystemdCollectorSystem::defaultUnitFolder(), platform::homeFolder() + "/.config/systemd/user");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SystemdCollectorSystem::defaultUnitFolder(), platform::homeFolder() + "/.config/systemd/user");
  if (before) {
    ::setenv("XDG_CONFIG_HOME", before->c_str(), 1);
  }
}

}  // namespace systemd_collector_system_test
