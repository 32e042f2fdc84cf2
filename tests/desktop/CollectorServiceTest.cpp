// The collector as a real systemd user service: each test starts a user
// manager of its own (tests/support/UserManager) for a throwaway user whose
// home is a temporary folder, and drives the collector of a copy of the
// build tree's bundle that the user can reach (tests/support/ReachableCopy)
// through the app's own "--collector" requests, as that user.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/ReachableCopy.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserManager.h"
#include "ui/foundations/collector/AppLocation.h"

namespace collector_service_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::reachableCopy;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::UserManager;
using testing_support::writeFile;

constexpr const char* unit = "app.quillmere.Quillmere.collector.service";

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class CollectorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_unique<UserManager>(dir.path());
    if (!manager->skipReason().empty()) {
      GTEST_SKIP() << manager->skipReason();
    }
    ASSERT_TRUE(manager->running()) << manager->failure();
    // The user runs a copy it can reach, at a place where the app sets a
    // collector up (it refuses a bundle in a temporary folder).
    bundle = reachableCopy(QUILLMERE_BUNDLE_DIR);
    const auto problem = AppLocation::linuxProblem(bundle.string(), "");
    ASSERT_FALSE(problem.has_value()) << bundle << ": " << *problem;
  }

  // The bundle's collector program.
  fs::path collectorProgram() const { return bundle / "Contents/Helpers/quillmered"; }

  // The app's one-shot request, as the user; its report and status.
  ChildProcess::Result request(const std::string& name) {
    return manager->run({(bundle / "Contents/MacOS/Quillmere").string(), "--collector", name});
  }

  fs::path home() const { return manager->home(); }
  fs::path database() const { return home() / ".local/share/Quillmere/quillmere.sqlite"; }
  fs::path log() const { return home() / ".local/state/Quillmere/quillmered.log"; }
  fs::path unitFile() const { return home() / ".config/systemd/user" / unit; }

  std::string property(const std::string& name) const { return manager->property(unit, name); }

  // The service's main process while it runs, else 0.
  pid_t mainPid() const {
    if (property("ActiveState") != "active") {
      return 0;
    }
    return static_cast<pid_t>(std::stol("0" + property("MainPID")));
  }

  // Waits until the service runs a main process other than `other`; that
  // process, or 0.
  pid_t waitForCollector(pid_t other = 0, std::chrono::milliseconds limit = 30s) {
    pid_t pid = 0;
    eventually(
        [&] {
          pid = mainPid();
          return pid != 0 && pid != other;
        },
        limit);
    return pid != other ? pid : 0;
  }

  static fs::path executableOf(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  }

  // The processes of the manager's cgroup tree that run the bundle's collector.
  std::vector<pid_t> collectorsRunning() const {
    std::vector<pid_t> found;
    const fs::path collector = collectorProgram();
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(manager->cgroupFolder(), error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() != "cgroup.procs") {
        continue;
      }
      std::istringstream pids(readFile(it->path()));
      pid_t pid = 0;
      while (pids >> pid) {
        if (executableOf(pid) == collector) {
          found.push_back(pid);
        }
      }
    }
    return found;
  }

  // Rows of the sample table, read as the user (so that no file of the
  // database is made by root); -1 when it cannot be read.
  long samples(const fs::path& path) const {
    const ChildProcess::Result result =
        manager->run({"sqlite3", "-readonly", path.string(), "SELECT count(*) FROM sample;"}, {}, 30s);
    try {
      return result.status == 0 ? std::stol(result.output) : -1;
    } catch (const std::exception&) {
      return -1;
    }
  }

  std::string integrity(const fs::path& path) const {
    return manager->run({"sqlite3", "-readonly", path.string(), "PRAGMA integrity_check;"}, {}, 30s).output;
  }

  // What a started collector shows: the unit is active and its main process
  // is the bundle's collector, recording into the default database; the
  // status report says so. The collector is `program`, else the bundle's.
  pid_t expectRecording(const fs::path& program = {}) {
    const pid_t pid = waitForCollector();
    EXPECT_NE(pid, 0) << "ActiveState " << property("ActiveState") << ", SubState " << property("SubState")
                      << ", status " << property("ExecMainStatus");
    if (pid == 0) {
      return 0;
    }
    EXPECT_EQ(executableOf(pid), program.empty() ? collectorProgram() : program);
    EXPECT_EQ(property("UnitFileState"), "enabled");
    EXPECT_TRUE(eventually([&] { return fs::exists(database()); })) << database();
    const ChildProcess::Result status = request("status");
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("state: Recording (recording)\n"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("registration: enabled\n"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("job: running, pid " + std::to_string(pid) + ","), std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("database: " + database().string() + " (locked: true)"), std::string::npos)
        << status.output;
    EXPECT_NE(readFile(home() / ".config/Quillmere/Quillmere.conf").find("collectorWasSetUp=true"),
              std::string::npos);
    return pid;
  }

  // What an uninstall leaves: no unit, no collector, the database where it was.
  void expectUninstalled() {
    EXPECT_FALSE(fs::exists(fs::symlink_status(unitFile())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home() / ".config/systemd/user/default.target.wants" / unit)));
    EXPECT_EQ(property("LoadState"), "not-found");
    EXPECT_TRUE(eventually([&] { return collectorsRunning().empty(); }, 10s));
    EXPECT_EQ(readFile(home() / ".config/Quillmere/Quillmere.conf").find("collectorWasSetUp"), std::string::npos);
  }

  TempDir dir;
  std::unique_ptr<UserManager> manager;
  fs::path bundle;
};

TEST_F(CollectorServiceTest, StartRecordsARestartWritesTheBufferAndUninstallKeepsTheData) {
  const ChildProcess::Result started = request("start");
  ASSERT_EQ(started.status, 0) << started.output;
  EXPECT_TRUE(fs::is_regular_file(unitFile()));
  const pid_t first = expectRecording();
  ASSERT_NE(first, 0);
  // The files are where this system keeps them, and nothing of the other
  // system's folders appears in the fresh home.
  EXPECT_TRUE(eventually([&] { return fs::exists(log()); })) << log();
  EXPECT_FALSE(fs::exists(home() / "Library"));

  // A restart ends the running collector, which writes what it buffered,
  // and systemd starts a new one.
  std::this_thread::sleep_for(1500ms);
  const ChildProcess::Result restarted = request("restart");
  EXPECT_EQ(restarted.status, 0) << restarted.output;
  const pid_t second = waitForCollector(first);
  ASSERT_NE(second, 0);
  EXPECT_EQ(executableOf(second), collectorProgram());
  EXPECT_GE(samples(database()), 1);

  const long recorded = samples(database());
  const ChildProcess::Result removed = request("uninstall");
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_NE(removed.output.find("registration: notRegistered\n"), std::string::npos) << removed.output;
  expectUninstalled();
  // The data stays, whole, with at least what it held before.
  EXPECT_EQ(integrity(database()), "ok\n");
  EXPECT_GE(samples(database()), recorded);
}

TEST_F(CollectorServiceTest, PauseStopsTheCollectorAndResumeStartsItAgain) {
  ASSERT_EQ(request("start").status, 0);
  const pid_t first = waitForCollector();
  ASSERT_NE(first, 0);
  ASSERT_TRUE(eventually([&] { return fs::exists(database()); }));

  // Paused: the marker stops the collector and keeps the unit registered.
  const ChildProcess::Result paused = request("pause");
  EXPECT_EQ(paused.status, 0) << paused.output;
  EXPECT_NE(paused.output.find("state: Paused (paused)\n"), std::string::npos) << paused.output;
  const fs::path marker = fs::canonical(database()).string() + ".paused";
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_NE(property("ActiveState"), "active");
  EXPECT_TRUE(collectorsRunning().empty());
  EXPECT_EQ(property("UnitFileState"), "enabled");

  const ChildProcess::Result resumed = request("resume");
  EXPECT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_FALSE(fs::exists(marker));
  const pid_t second = waitForCollector(first);
  ASSERT_NE(second, 0);
  EXPECT_EQ(executableOf(second), collectorProgram());
}

TEST_F(CollectorServiceTest, AKilledCollectorIsStartedAgain) {
  ASSERT_EQ(request("start").status, 0);
  const pid_t first = waitForCollector();
  ASSERT_NE(first, 0);
  const std::string restartsBefore = property("NRestarts");
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // After the unit's restart delay.
  const pid_t second = waitForCollector(first, 40s);
  ASSERT_NE(second, 0) << "SubState " << property("SubState");
  EXPECT_EQ(executableOf(second), collectorProgram());
  EXPECT_EQ(std::stol(property("NRestarts")), std::stol(restartsBefore) + 1);
}

TEST_F(CollectorServiceTest, UninstallAllStopsTheCollectorAndMovesTheWholeDatabaseToTheTrash) {
  ASSERT_EQ(request("start").status, 0);
  ASSERT_NE(expectRecording(), 0);
  std::this_thread::sleep_for(1500ms);

  const ChildProcess::Result removed = request("uninstall-all");
  EXPECT_EQ(removed.status, 0) << removed.output;
  expectUninstalled();
  EXPECT_FALSE(fs::exists(database().parent_path()));
  const fs::path trashed = home() / ".local/share/Trash/files/Quillmere/quillmere.sqlite";
  ASSERT_TRUE(fs::exists(trashed));
  EXPECT_EQ(integrity(trashed), "ok\n");
  // The collector stopped before its folder moved: its last records are in.
  EXPECT_GE(samples(trashed), 1);
}

TEST_F(CollectorServiceTest, TheWelcomeWindowsStartButtonSetsUpWhatTheStartRequestDoes) {
  // The program's bundle, three folders above it, shares the app bundle's
  // collector; the user runs a copy of it.
  const fs::path built = QUILLMERE_FIRST_RUN_PRESS;
  const fs::path pressBundle = reachableCopy(built.parent_path().parent_path().parent_path());
  const ChildProcess::Result pressed = manager->run(
      {(pressBundle / "Contents/MacOS" / built.filename()).string(), "--debug-log"}, {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(pressed.status, 0) << pressed.output;
  EXPECT_TRUE(fs::is_regular_file(unitFile()));
  expectRecording(pressBundle / "Contents/Helpers/quillmered");
  // The first start also sets the app to open at login, with an entry the
  // desktop's own checker accepts.
  const fs::path autostart = home() / ".config/autostart/app.quillmere.Quillmere.desktop";
  ASSERT_TRUE(fs::exists(autostart));
  const ChildProcess::Result valid = manager->run({"desktop-file-validate", autostart.string()});
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");
  // The app and the collector it started made no Library folder.
  EXPECT_TRUE(eventually([&] { return fs::exists(log()); })) << log();
  EXPECT_FALSE(fs::exists(home() / "Library"));
}

TEST_F(CollectorServiceTest, AnEarlierVersionsDatabaseAndServiceMoveToThisSystemsPlaces) {
  // A database an earlier version recorded at its old default place.
  const fs::path old = home() / "Library/Application Support/Quillmere/quillmere.sqlite";
  {
    ChildProcess earlier(manager->asUser({(bundle / "Contents/Helpers/quillmered").string(), "--db", old.string(),
                                          "--interval", "1", "--flush-every", "1", "--no-reports"}));
    ASSERT_TRUE(eventually([&] { return samples(old) >= 2; }, 60s)) << earlier.output();
    earlier.signal(SIGTERM);
    ASSERT_TRUE(earlier.wait(30s)) << earlier.output();
  }
  const long recorded = samples(old);

  // The app moves it before it sets the service up, which records on into it.
  const ChildProcess::Result started = request("start");
  ASSERT_EQ(started.status, 0) << started.output;
  EXPECT_NE(started.output.find("database: " + database().string()), std::string::npos) << started.output;
  ASSERT_NE(expectRecording(), 0);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(old.parent_path()));
  EXPECT_GE(samples(database()), recorded);

  // A unit an earlier version wrote, logging to its old place, is written
  // again when the service next starts.
  std::string text = readFile(unitFile());
  const std::string current = text;
  const std::string written = "~/.local/state/Quillmere/quillmered.log";
  ASSERT_NE(text.find(written), std::string::npos) << text;
  text.replace(text.find(written), written.size(), "~/Library/Logs/Quillmere/quillmered.log");
  writeFile(unitFile(), text);
  ASSERT_EQ(::chown(unitFile().c_str(), manager->uid(), manager->gid()), 0);
  ASSERT_EQ(manager->systemctl({"daemon-reload"}).status, 0);
  // The service's collector reads once a minute; the restart ends it, and it
  // writes what it buffered into the moved file before the new one starts.
  std::this_thread::sleep_for(1500ms);
  const ChildProcess::Result restarted = request("restart");
  EXPECT_EQ(restarted.status, 0) << restarted.output;
  EXPECT_EQ(readFile(unitFile()), current);
  EXPECT_NE(waitForCollector(), 0);
  EXPECT_GT(samples(database()), recorded);
  EXPECT_EQ(integrity(database()), "ok\n");
  EXPECT_FALSE(fs::exists(home() / "Library/Logs"));
  EXPECT_TRUE(fs::exists(log()));
}

TEST_F(CollectorServiceTest, ADamagedDatabaseStopsTheServiceForGood) {
  writeFile(database(), std::string(4096, 'x'));
  // Made by root here; the user's own, as if the user had damaged it.
  for (const fs::path& path : {home() / ".local", home() / ".local/share", database().parent_path(), database()}) {
    ASSERT_EQ(::chown(path.c_str(), manager->uid(), manager->gid()), 0) << path;
  }
  ASSERT_EQ(request("start").status, 0);
  // The collector refuses the file; run by the service (--agent) it exits
  // with 0 for a file that is not its own, so systemd schedules no restart
  // that would meet the same file again.
  ASSERT_TRUE(eventually([&] { return property("ExecMainExitTimestampMonotonic") != "0"; }))
      << property("SubState");
  EXPECT_EQ(property("ExecMainStatus"), "0");
  EXPECT_EQ(property("SubState"), "dead");
  EXPECT_EQ(property("NRestarts"), "0");
  EXPECT_EQ(readFile(database()), std::string(4096, 'x'));
}

}  // namespace collector_service_test
