// The Quillmere program's one-shot collector command, run from a copy of the
// built bundle with a stub systemctl first on PATH and a temporary home.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <unistd.h>

#include "core/collector-support/ExecutableUUID.h"
#include "core/storage/Connection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/QuillmereDatabaseFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/ProgramRun.h"
#include "ui/foundations/collector/QuillmereDatabases.h"

namespace collector_program_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::environmentWith;
using testing_support::ProgramRun;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Lines = std::vector<std::string>;

class CollectorProgramTest : public ::testing::Test {
 protected:
  CollectorProgramTest() {
    fs::copy(QUILLMERE_BUNDLE_DIR, bundle(), fs::copy_options::recursive);
    std::string plist = readFile(bundle() / "Contents/Library/LaunchAgents/app.quillmere.Quillmere.collector.plist");
    plist.replace(plist.find("app.quillmere.Quillmere.collector"), 33, "app.quillmere.test.collector");
    writeFile(bundle() / "Contents/Library/LaunchAgents/t.plist", plist);

    fs::create_directories(dir / "stub");
    fs::copy_file(testing_support::fixturePath("ui/systemctl-stub"), dir / "stub/systemctl");
    fs::permissions(dir / "stub/systemctl", fs::perms::owner_all);
    writeFile(dir / "stub/show",
              "LoadState=not-found\nActiveState=inactive\nSubState=dead\nMainPID=0\nNRestarts=0\n"
              "ExecMainStartTimestampMonotonic=0\nExecMainCode=0\nExecMainStatus=0\nResult=success\n"
              "UnitFileState=\n");
    fs::create_directories(home());
  }

  fs::path bundle() const { return dir / "Quillmere.app"; }
  fs::path home() const { return dir / "home"; }
  fs::path config() const { return dir / "config"; }
  fs::path unit() const { return config() / "systemd/user/app.quillmere.test.collector.service"; }
  fs::path autostart() const { return config() / "autostart/app.quillmere.Quillmere.desktop"; }
  std::string database() const { return (home() / "d/q.sqlite").string(); }

  // The program with these arguments and the test's home, config folder and
  // stub systemctl; `variables` are set on top (an empty value removes one),
  // and `stubbed` false leaves the system's own systemctl in place.
  ProgramRun run(const Lines& arguments, const std::map<std::string, std::string>& variables = {},
                 bool stubbed = true) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (stubbed) {
      environment.insert("PATH", QString::fromStdString((dir / "stub").string()) + ":" + environment.value("PATH"));
    }
    environment.insert("HOME", QString::fromStdString(home().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config().string()));
    for (const char* name : {"XDG_DATA_HOME", "QUILLMERE_DB", "QUILLMERE_AGENT_LABEL", "QUILLMERE_USER_DB"}) {
      environment.remove(name);
    }
    for (const auto& [name, value] : variables) {
      if (value.empty()) {
        environment.remove(QString::fromStdString(name));
      } else {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
      }
    }
    // Generous for a loaded machine; a pass returns as soon as it ends.
    return testing_support::runToEnd((bundle() / "Contents/MacOS/Quillmere").string(), arguments, environment,
                                     dir.path().string(), 240000);
  }
  ProgramRun request(const std::string& name, Lines extra = {}) {
    Lines arguments = {"--debug-agent", "t.plist", "--db", database(), "--collector", name};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
  }

  // One of the bundle's helper programs ("quillmered", "quillmere") with the
  // test's home and no XDG or Quillmere variables, as a shell would run it.
  ChildProcess::Options helper(const std::string& name, Lines arguments) const {
    arguments.insert(arguments.begin(), (bundle() / "Contents/Helpers" / name).string());
    return {arguments,
            environmentWith({"HOME=" + home().string(), "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "QUILLMERE_DB", "QUILLMERE_USER_DB"}),
            dir.path().string()};
  }

  // The bundle's collector in the foreground, as scripts/run runs it without
  // a display, once it holds the lock of `path`.
  std::unique_ptr<ChildProcess> foregroundCollector(const std::string& path) const {
    auto collector = std::make_unique<ChildProcess>(helper("quillmered", {"--db", path, "--no-reports"}));
    EXPECT_TRUE(collector->waitForOutput("recording to " + path, 240s)) << collector->output();
    return collector;
  }

  // Quillmere's databases by their names here, as the collector and the
  // app make them; any other file with its name as its text.
  static void writeNamed(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "q.sqlite") {
      writeCollectorDatabase(path);
    } else if (name == "user.sqlite" || name == "n.sqlite") {
      testing_support::writeUserStateDatabase(path);
    } else {
      writeFile(path, name);
    }
  }
  static void writeCollectorDatabase(const fs::path& path) { testing_support::writeCollectorDatabase(path); }

  static Lines lines(const std::string& text) {
    Lines result;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      result.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
  }

  TempDir dir;
};

TEST_F(CollectorProgramTest, StatusPrintsTheReportOfAnAgentNeverSetUp) {
  const auto build = ExecutableUUID::ofFile((bundle() / "Contents/Helpers/quillmered").string());
  ASSERT_TRUE(build);
  const ProgramRun result = request("status", {"--debug-log"});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.output,
            "label: app.quillmere.test.collector\n"
            "state: Not set up (firstRun)\n"
            "registration: notRegistered\n"
            "paused: false\n"
            "job: not loaded\n"
            "bundled build: " + *build + "\n"
            "running build: -\n"
            "database: " + database() + " (locked: false)\n");
  EXPECT_NE(result.errors.find("collector: app.quillmere.test.collector from t.plist, database " + database()),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("launch: database " + database() + ", window closed"), std::string::npos);
  EXPECT_FALSE(fs::exists(unit()));
}

TEST_F(CollectorProgramTest, StartRegistersTheUnitAndRemembersTheSetUp) {
  const ProgramRun result = request("start");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  const Lines report = lines(result.output);
  ASSERT_EQ(report.size(), 8u) << result.output;
  EXPECT_EQ(report[2], "registration: enabled");
  EXPECT_TRUE(fs::exists(unit()));
  EXPECT_TRUE(fs::exists(fs::symlink_status(config() / "systemd/user/default.target.wants" / unit().filename())));
  EXPECT_NE(readFile(config() / "Quillmere/Quillmere.conf").find("collectorWasSetUp=true"), std::string::npos);
}

TEST_F(CollectorProgramTest, AFailingReloadIsTheNinthLineAndLeavesNoUnit) {
  writeFile(dir / "stub/fail-daemon-reload", "Unit file is not valid.\n");
  const ProgramRun result = request("start");
  EXPECT_EQ(result.exitCode, 1);
  const Lines report = lines(result.output);
  ASSERT_EQ(report.size(), 9u) << result.output;
  EXPECT_EQ(report[8], "error: systemctl --user daemon-reload failed: \u201CUnit file is not valid.\u201D.");
  EXPECT_FALSE(fs::exists(unit()));
  EXPECT_EQ(readFile(config() / "Quillmere/Quillmere.conf").find("collectorWasSetUp"), std::string::npos);
}

// The system's own systemctl in a session without a user manager (no runtime
// folder, no session bus), as on a console login or a build machine.
TEST_F(CollectorProgramTest, WithoutAUserManagerEveryCommandSaysSoAndOnlyTheReportSucceeds) {
  const std::map<std::string, std::string> noManager = {{"XDG_RUNTIME_DIR", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
  const std::string reason = "No systemd user manager is running for this session, ";
  // The test agent, whose copy of the bundle no location rule objects to.
  const auto command = [this](const std::string& name) {
    return Lines{"--debug-agent", "t.plist", "--db", database(), "--collector", name};
  };
  const ProgramRun status = run(command("status"), noManager, false);
  EXPECT_EQ(status.exitCode, 0) << status.output << status.errors;
  const Lines report = lines(status.output);
  ASSERT_EQ(report.size(), 8u) << status.output;
  EXPECT_TRUE(report[1].starts_with("state: Unavailable (unavailable: " + reason)) << report[1];

  // A pause marker left from before stays: nothing here may pause or resume.
  fs::create_directories(home() / "d");
  const fs::path marker = fs::canonical(home() / "d") / "q.sqlite.paused";
  writeFile(marker, "x");
  for (const std::string request : {"start", "check", "pause", "resume", "restart"}) {
    const ProgramRun result = run(command(request), noManager, false);
    EXPECT_EQ(result.exitCode, 1) << request << "\n" << result.output << result.errors;
    const Lines lines = CollectorProgramTest::lines(result.output);
    ASSERT_EQ(lines.size(), 9u) << request << "\n" << result.output;
    EXPECT_NE(lines[8].find(reason), std::string::npos) << lines[8];
    // The tool's words only inside that sentence.
    EXPECT_FALSE(lines[8].starts_with("error: Failed")) << lines[8];
  }
  EXPECT_FALSE(fs::exists(unit()));
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
  const ProgramRun pause = run(command("pause"), noManager, false);
  EXPECT_EQ(pause.exitCode, 1) << pause.output;
  EXPECT_TRUE(lines(pause.output).back().starts_with("error: Nothing was paused. " + reason)) << pause.output;
  EXPECT_FALSE(fs::exists(marker));
}

// A file that no reader takes is named in the words the tool and Settings
// use, and a file by the pause marker's name beside it is its companion,
// which pauses nothing; beside Quillmere's own database the marker pauses.
TEST_F(CollectorProgramTest, StatusSaysWhyTheDatabaseCannotBeReadAndWhatPausesIt) {
  const ProgramRun passwd = run({"--db", "/etc/passwd", "--collector", "status"});
  EXPECT_EQ(passwd.exitCode, 0) << passwd.output << passwd.errors;
  Lines report = lines(passwd.output);
  ASSERT_EQ(report.size(), 9u) << passwd.output;
  EXPECT_EQ(report[7], "database: /etc/passwd (locked: false)");
  EXPECT_EQ(report[8], "database problem: /etc/passwd is not a Quillmere database.");

  const fs::path docs = fs::canonical(home()) / "docs";
  {
    fs::create_directories(docs);
    auto connection = Connection::open((docs / "recipes.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("CREATE TABLE recipes (name TEXT)");
  }
  writeFile(docs / "recipes.db.paused", "x");
  const ProgramRun other = run({"--db", (docs / "recipes.db").string(), "--collector", "status"});
  EXPECT_EQ(other.exitCode, 0) << other.output << other.errors;
  report = lines(other.output);
  ASSERT_EQ(report.size(), 9u) << other.output;
  EXPECT_EQ(report[3], "paused: false");
  EXPECT_EQ(report[8], "database problem: " + (docs / "recipes.db").string() + " is not a Quillmere database.");

  writeCollectorDatabase(database());
  writeFile(fs::canonical(home() / "d") / "q.sqlite.paused", "x");
  report = lines(request("status").output);
  ASSERT_EQ(report.size(), 8u);
  EXPECT_EQ(report[3], "paused: true");
}

// A collector that Quillmere did not start holds the database's lock: the
// report says it records and why Quillmere does not manage it, as the tool's
// status says it records, and nothing is started beside it.
TEST_F(CollectorProgramTest, AForegroundCollectorIsRecordingStartedOutsideQuillmere) {
  const std::unique_ptr<ChildProcess> collector = foregroundCollector(database());
  const std::string outside = "state: Recording, started outside Quillmere (startedOutside: ";

  // Quillmere's service is not installed (the stub knows no such unit).
  const ProgramRun status = request("status");
  EXPECT_EQ(status.exitCode, 0) << status.output << status.errors;
  Lines report = lines(status.output);
  ASSERT_EQ(report.size(), 8u) << status.output;
  // The build it runs is read from the process that holds the lock.
  const auto build = ExecutableUUID::ofFile((bundle() / "Contents/Helpers/quillmered").string());
  ASSERT_TRUE(build);
  EXPECT_EQ(report[6], "running build: " + *build);
  EXPECT_EQ(report[1], outside +
                           "Quillmere's systemd user service is not installed, so Quillmere does not manage this "
                           "collector.)");
  EXPECT_EQ(report[7], "database: " + database() + " (locked: true)");
  const ProgramRun start = request("start");
  EXPECT_EQ(start.exitCode, 1) << start.output;
  report = lines(start.output);
  ASSERT_EQ(report.size(), 9u) << start.output;
  EXPECT_EQ(report[8], "error: Nothing was started. Quillmere's systemd user service is not installed, so "
                       "Quillmere does not manage this collector.");
  EXPECT_FALSE(fs::exists(unit()));
  // Nor is it paused: no marker ends it.
  const fs::path marker = fs::canonical(database()).string() + ".paused";
  for (const std::string verb : {"paused", "resumed"}) {
    const ProgramRun change = request(verb == "paused" ? "pause" : "resume");
    EXPECT_EQ(change.exitCode, 1) << change.output;
    EXPECT_EQ(lines(change.output).back(), "error: Nothing was " + verb +
                                               ". Quillmere's systemd user service is not installed, so Quillmere "
                                               "does not manage this collector.");
  }

  // Without a systemd user manager the reason is its absence.
  const ProgramRun noManager = run({"--debug-agent", "t.plist", "--db", database(), "--collector", "status"},
                                   {{"XDG_RUNTIME_DIR", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}}, false);
  EXPECT_EQ(noManager.exitCode, 0) << noManager.output << noManager.errors;
  report = lines(noManager.output);
  ASSERT_EQ(report.size(), 8u) << noManager.output;
  EXPECT_TRUE(report[1].starts_with(outside + "No systemd user manager is running for this session, "))
      << report[1];
  const ProgramRun pause = run({"--debug-agent", "t.plist", "--db", database(), "--collector", "pause"},
                               {{"XDG_RUNTIME_DIR", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}}, false);
  EXPECT_EQ(pause.exitCode, 1) << pause.output;
  EXPECT_TRUE(lines(pause.output).back().starts_with("error: Nothing was paused. No systemd user manager"))
      << pause.output;
  EXPECT_FALSE(fs::exists(marker));

  // The tool says the same of this database, and the collector still runs.
  const ChildProcess::Result tool = ChildProcess::run(helper("quillmere", {"status", "--db", database()}), 120s);
  EXPECT_EQ(tool.status, 0) << tool.output;
  EXPECT_NE(tool.output.find("Collector: recording to this database"), std::string::npos) << tool.output;
  ASSERT_TRUE(collector->running()) << collector->output();

  // Once it stopped, Quillmere offers to set up its own.
  collector->signal(SIGINT);
  EXPECT_EQ(collector->wait(240s), 0) << collector->output();
  report = lines(request("status").output);
  ASSERT_EQ(report.size(), 8u);
  EXPECT_EQ(report[1], "state: Not set up (firstRun)");
}

// A program that is not Quillmere's collector holding the database's lock
// (flock here) is named with its pid as holding the database, not taken for
// a collector recording; uninstall-all refuses and touches nothing, while a
// plain uninstall, which leaves the data, goes ahead.
TEST_F(CollectorProgramTest, AnotherProgramHoldingTheLockIsNamedAsHoldingTheDatabase) {
  writeFile(database(), "recorded");
  ChildProcess holder({{"flock", database() + ".lock", "sh", "-c", "echo held; exec sleep 600"},
                       environmentWith({}),
                       dir.path().string()});
  ASSERT_TRUE(holder.waitForOutput("held", 60s)) << holder.output();
  const std::string pid = std::to_string(holder.pid());
  const Lines status = lines(request("status").output);
  ASSERT_EQ(status.size(), 9u);
  EXPECT_EQ(status[8], "database problem: " + database() + " is not a Quillmere database.");
  EXPECT_EQ(status[1], "state: Another program holds the database (startedOutside: flock (pid " + pid +
                           ") holds the database's lock: it is not Quillmere's collector, and no collector can record "
                           "into the database until it quits (kill " + pid + ").)");

  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  const ProgramRun refused = request("uninstall-all");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_EQ(lines(refused.output).back(),
            "error: Another program holds " + database() + ": flock (pid " + pid +
                "), which is not Quillmere's collector, so Quillmere does not stop it. Quit it first (or kill " + pid +
                "); recorded history moves only once nothing holds the database.");
  EXPECT_EQ(readFile(database()), "recorded");
  EXPECT_TRUE(fs::exists(autostart()));
  EXPECT_TRUE(holder.running());

  const ProgramRun plain = request("uninstall");
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
  EXPECT_FALSE(fs::exists(autostart()));
  EXPECT_EQ(readFile(database()), "recorded");
  EXPECT_TRUE(holder.running());
}

// With HOME set to another folder and no XDG variables, the collector, the
// tool and the app all keep their files under that folder.
TEST_F(CollectorProgramTest, HomeNamesTheFoldersOfTheCollectorTheToolAndTheApp) {
  const std::string database = (home() / ".local/share/Quillmere/quillmere.sqlite").string();
  {
    ChildProcess collector(helper("quillmered", {"--no-reports"}));
    ASSERT_TRUE(collector.waitForOutput("recording to " + database, 240s)) << collector.output();
    collector.signal(SIGINT);
    EXPECT_EQ(collector.wait(240s), 0) << collector.output();
  }
  const ChildProcess::Result maintained =
      ChildProcess::run(helper("quillmered", {"--maintain-once", "--log", "~/collector.log"}), 240s);
  EXPECT_EQ(maintained.status, 0) << maintained.output;
  EXPECT_NE(readFile(home() / "collector.log"), "");

  const ChildProcess::Result tool = ChildProcess::run(helper("quillmere", {"status"}), 120s);
  EXPECT_EQ(tool.status, 0) << tool.output;
  EXPECT_TRUE(tool.output.starts_with("Database: " + database + "\n")) << tool.output;

  // The app's collector command: the same database, and the service's unit
  // and the app's settings in the home's configuration folder.
  const ProgramRun start = run({"--debug-agent", "t.plist", "--collector", "start"},
                               {{"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}});
  EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
  const Lines report = lines(start.output);
  ASSERT_EQ(report.size(), 8u) << start.output;
  EXPECT_EQ(report[7], "database: " + database + " (locked: false)");
  EXPECT_TRUE(fs::exists(home() / ".config/systemd/user/app.quillmere.test.collector.service"));
  EXPECT_NE(readFile(home() / ".config/Quillmere/Quillmere.conf").find("collectorWasSetUp=true"), std::string::npos);
}

TEST_F(CollectorProgramTest, TheCommandsTreatTheDatabaseTheAppReads) {
  const std::string chosen = (home() / "elsewhere/q.sqlite").string();
  const auto databaseLine = [this](const ProgramRun& result) {
    const Lines report = lines(result.output);
    return report.size() > 7 ? report[7] : result.output + result.errors;
  };
  EXPECT_EQ(databaseLine(run({"--collector", "status"}, {{"QUILLMERE_DB", chosen}})),
            "database: " + chosen + " (locked: false)");
  // "--db" comes before the variable, as in the app.
  EXPECT_EQ(databaseLine(run({"--db", database(), "--collector", "status"}, {{"QUILLMERE_DB", chosen}})),
            "database: " + database() + " (locked: false)");
  // Pausing the service set up for it marks that database (the test agent,
  // whose copy of the bundle no location rule objects to).
  EXPECT_EQ(run({"--debug-agent", "t.plist", "--collector", "start"}, {{"QUILLMERE_DB", chosen}}).exitCode, 0);
  const ProgramRun pause = run({"--debug-agent", "t.plist", "--collector", "pause"}, {{"QUILLMERE_DB", chosen}});
  EXPECT_EQ(pause.exitCode, 0) << pause.output;
  EXPECT_TRUE(fs::exists(chosen + ".paused"));
}

TEST_F(CollectorProgramTest, AMistypedRequestRunsNothingAndEndsWithTheUsageStatus) {
  const std::string warning =
      "--collector needs one of: status, check, start, pause, resume, restart, uninstall, uninstall-all";
  for (const Lines& arguments : {Lines{"--collector", "bogus"}, Lines{"--collector"}, Lines{"--collector", "Start"},
                                 Lines{"--collector", "status", "--collector", "stop"}}) {
    const ProgramRun result = run(arguments, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(result.exitCode, 64) << arguments.back();
    EXPECT_NE(result.errors.find(warning), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
  }
  EXPECT_FALSE(fs::exists(dir / "stub/calls"));
}

// "--db" or "--user-db" without a path (empty, as an unset shell variable
// gives, or with nothing after it) refuses every request that acts with one
// line naming the option and the usage status, and touches nothing: neither
// the default database, which nobody named, nor the service, the login item
// or the Trash. "status" only reads, and reports the default database as a
// launch reads it; with their paths, the same requests run.
TEST_F(CollectorProgramTest, ARequestThatActsRefusesAPathOptionWithoutAPathAndTouchesNothing) {
  const fs::path data = home() / ".local/share/Quillmere";
  const Lines dataFiles = {"quillmere.sqlite", "user.sqlite", "user.sqlite-wal"};
  for (const std::string& name : dataFiles) {
    writeFile(data / name, name);
  }
  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  const auto untouched = [&](const std::string& what) {
    for (const std::string& name : dataFiles) {
      EXPECT_EQ(readFile(data / name), name) << what;
    }
    EXPECT_FALSE(fs::exists(home() / ".local/share/Trash")) << what;
    EXPECT_TRUE(fs::exists(autostart())) << what;
    EXPECT_FALSE(fs::exists(unit())) << what;
  };
  const Lines acting = {"check", "start", "pause", "resume", "restart", "uninstall", "uninstall-all"};
  const struct {
    Lines paths;
    std::string option;
  } forms[] = {
      {{"--db", ""}, "--db"},
      {{"--db"}, "--db"},
      {{"--db", "--debug-log"}, "--db"},
      {{"--db="}, "--db"},
      {{"--db", database(), "--user-db", ""}, "--user-db"},
      {{"--db=" + database(), "--user-db="}, "--user-db"},
      {{"--db", database(), "--user-db"}, "--user-db"},
  };
  for (const std::string& request : acting) {
    for (const auto& form : forms) {
      Lines arguments = {"--debug-agent", "t.plist", "--collector", request};
      arguments.insert(arguments.end(), form.paths.begin(), form.paths.end());
      const std::string what = testing::PrintToString(arguments);
      const ProgramRun result = run(arguments);
      EXPECT_EQ(result.exitCode, 64) << what << "\n" << result.output << result.errors;
      EXPECT_EQ(result.output, "") << what;
      EXPECT_EQ(result.errors, "Quillmere: " + form.option + " needs the path of a database; --collector " + request +
                                   " was not run\n")
          << what;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "stub/calls"));
  untouched("refused requests");

  // The report alone keeps the default, as a launch does.
  for (const Lines& paths : {Lines{"--db", ""}, Lines{"--db"}, Lines{"--db="}, Lines{"--user-db", ""}}) {
    Lines arguments = {"--debug-agent", "t.plist", "--collector", "status"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const ProgramRun status = run(arguments);
    EXPECT_EQ(status.exitCode, 0) << status.output << status.errors;
    const Lines report = lines(status.output);
    ASSERT_GE(report.size(), 8u) << status.output;
    EXPECT_EQ(report[7], "database: " + (data / "quillmere.sqlite").string() + " (locked: false)");
  }
  untouched("status");

  // With their paths the requests run, on the database named.
  writeCollectorDatabase(database());
  for (const std::string& request : acting) {
    const ProgramRun result = run({"--debug-agent", "t.plist", "--collector", request, "--db", database(),
                                   "--user-db", (home() / "notes/user.sqlite").string()});
    EXPECT_EQ(result.exitCode, 0) << request << "\n" << result.output << result.errors;
    EXPECT_EQ(result.errors.find("needs the path"), std::string::npos) << result.errors;
  }
  EXPECT_FALSE(fs::exists(database()));
  EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/files/q.sqlite"));
  for (const std::string& name : dataFiles) {
    EXPECT_EQ(readFile(data / name), name);
  }
}

TEST_F(CollectorProgramTest, TheOneShotModeStartsTheUpdateGlue) {
  const ProgramRun result = request("status", {"--debug-log"});
  EXPECT_NE(result.errors.find("updates: off (debug build or no update key)"), std::string::npos) << result.errors;
}

TEST_F(CollectorProgramTest, UninstallAllTrashesTheDataFolderAndUninstallKeepsIt) {
  // The default data folder, which holds nothing but Quillmere's files.
  const std::string data = (home() / ".local/share/Quillmere/q.sqlite").string();
  writeCollectorDatabase(data);
  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  ProgramRun kept = run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall"});
  EXPECT_EQ(kept.exitCode, 0) << kept.output;
  EXPECT_TRUE(QuillmereDatabases::isCollectorDatabase(data));
  EXPECT_FALSE(fs::exists(autostart()));

  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  ProgramRun all = run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall-all"});
  EXPECT_EQ(all.exitCode, 0) << all.output;
  EXPECT_FALSE(fs::exists(home() / ".local/share/Quillmere"));
  EXPECT_TRUE(
      QuillmereDatabases::isCollectorDatabase((home() / ".local/share/Trash/files/Quillmere/q.sqlite").string()));
  EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/info/Quillmere.trashinfo"));
  EXPECT_FALSE(fs::exists(autostart()));
}

// From a folder of the user's own, uninstall-all moves the database, its
// companions and the user-state database beside it to the Trash of
// XDG_DATA_HOME, each with its information file, and nothing else of that
// folder; a link by a companion's name stays. The report names each file it
// moved and the one it left, which fails the request.
TEST_F(CollectorProgramTest, UninstallAllMovesOnlyQuillmeresFilesFromAFolderOfTheUsers) {
  const fs::path folder = home() / "d";
  const Lines ours = {"q.sqlite", "q.sqlite-wal", "q.sqlite-shm", "q.sqlite.lock", "user.sqlite", "user.sqlite-wal"};
  const Lines theirs = {"notes.txt", "q.sqlite.bak", "other.sqlite", "other.sqlite-wal"};
  for (const Lines& names : {ours, theirs}) {
    for (const std::string& name : names) {
      writeNamed(folder / name);
    }
  }
  fs::create_symlink(folder / "notes.txt", folder / "user.sqlite-shm");
  const fs::path trash = dir / "data-home/Trash";
  const ProgramRun result = run({"--debug-agent", "t.plist", "--db", database(), "--collector", "uninstall-all"},
                                {{"XDG_DATA_HOME", (dir / "data-home").string()}});
  // What it left in place, it says it left, and the request did not complete.
  EXPECT_EQ(result.exitCode, 1) << result.output << result.errors;
  EXPECT_EQ(lines(result.output).back(), "error: " + (folder / "user.sqlite-shm").string() +
                                             " was not moved to the Trash: it is a link.");

  std::set<std::string> trashed;
  for (const auto& entry : fs::directory_iterator(trash / "files")) {
    trashed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(trashed, std::set<std::string>(ours.begin(), ours.end()));
  for (const std::string& name : ours) {
    EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
    EXPECT_NE(readFile(trash / "info" / (name + ".trashinfo")).find("Path=" + (folder / name).string() + "\n"),
              std::string::npos)
        << name;
    EXPECT_NE(result.output.find("moved to the Trash: " + (folder / name).string() + "\n"), std::string::npos)
        << result.output;
  }
  for (const std::string& name : theirs) {
    EXPECT_EQ(readFile(folder / name), name);
  }
  EXPECT_TRUE(fs::is_symlink(folder / "user.sqlite-shm"));
  EXPECT_NE(result.output.find("left in place: " + (folder / "user.sqlite-shm").string() + " (a link)\n"),
            std::string::npos)
      << result.output;
}

// Named files that are not Quillmere's databases stay where they are, and
// so does every file of a folder named Quillmere that is not Quillmere's
// own: only Quillmere's files go, the report names what stayed, and the
// request exits 1 where something named could not be handled.
TEST_F(CollectorProgramTest, UninstallAllTakesOnlyQuillmeresFiles) {
  const fs::path docs = home() / "docs";
  {
    fs::create_directories(docs);
    auto connection = Connection::open((docs / "recipes.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('bread')");
  }
  writeFile(docs / "thesis.txt", "chapter one\n");
  writeNamed(docs / "user.sqlite");
  const ProgramRun foreign = run({"--debug-agent", "t.plist", "--db", (docs / "recipes.db").string(), "--user-db",
                                  (docs / "thesis.txt").string(), "--collector", "uninstall-all"});
  EXPECT_EQ(foreign.exitCode, 1) << foreign.output << foreign.errors;
  const Lines report = lines(foreign.output);
  ASSERT_GE(report.size(), 12u) << foreign.output;
  EXPECT_EQ(report[8], "database problem: " + (docs / "recipes.db").string() + " is not a Quillmere database.");
  EXPECT_EQ(Lines(report.begin() + 9, report.begin() + 12),
            (Lines{"left in place: " + (docs / "recipes.db").string() + " (not a Quillmere database)",
                   "left in place: " + (docs / "thesis.txt").string() + " (not a Quillmere database)",
                   "moved to the Trash: " + (docs / "user.sqlite").string()}))
      << foreign.output;
  EXPECT_TRUE(fs::exists(docs / "recipes.db"));
  EXPECT_EQ(readFile(docs / "thesis.txt"), "chapter one\n");

  const fs::path project = home() / "work/Quillmere";
  writeFile(project / "src/main.cpp", "x\n");
  writeFile(project / "README.md", "n\n");
  writeCollectorDatabase(project / "test.sqlite");
  const ProgramRun own = run(
      {"--debug-agent", "t.plist", "--db", (project / "test.sqlite").string(), "--collector", "uninstall-all"});
  EXPECT_EQ(own.exitCode, 0) << own.output << own.errors;
  EXPECT_NE(own.output.find("moved to the Trash: " + (project / "test.sqlite").string() + "\n"), std::string::npos)
      << own.output;
  EXPECT_EQ(own.output.find("moved to the Trash: " + project.string() + "\n"), std::string::npos) << own.output;
  EXPECT_EQ(readFile(project / "src/main.cpp"), "x\n");
  EXPECT_EQ(readFile(project / "README.md"), "n\n");
  EXPECT_FALSE(fs::exists(project / "test.sqlite"));
}

// The log folder goes only as far as it is Quillmere's: beside the user's
// own files only the log moves, and a project folder that $XDG_STATE_HOME
// happens to give is left whole, named nowhere in the report.
TEST_F(CollectorProgramTest, UninstallAllMovesOnlyTheLogFromTheLogFolder) {
  const fs::path logFolder = home() / ".local/state/Quillmere";
  writeFile(logFolder / "quillmered.log", "started\n");
  writeFile(logFolder / "keep.txt", "mine\n");
  writeFile(logFolder / "project/a.c", "int a;\n");
  // Beside the test's home, whose files are then the real home's, read with
  // the environment's XDG folders.
  const std::string data = (dir / "q.sqlite").string();
  writeCollectorDatabase(data);
  const ProgramRun mixed =
      run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall-all"},
          {{"XDG_STATE_HOME", ""}});
  EXPECT_EQ(mixed.exitCode, 0) << mixed.output << mixed.errors;
  EXPECT_NE(mixed.output.find("moved to the Trash: " + (logFolder / "quillmered.log").string() + "\n"),
            std::string::npos)
      << mixed.output;
  EXPECT_EQ(mixed.output.find("moved to the Trash: " + logFolder.string() + "\n"), std::string::npos)
      << mixed.output;
  EXPECT_FALSE(fs::exists(logFolder / "quillmered.log"));
  EXPECT_EQ(readFile(logFolder / "keep.txt"), "mine\n");
  EXPECT_EQ(readFile(logFolder / "project/a.c"), "int a;\n");

  const fs::path project = home() / "work/Quillmere";
  writeFile(project / "src/main.cpp", "x\n");
  writeCollectorDatabase(data);
  const ProgramRun elsewhere =
      run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall-all"},
          {{"XDG_STATE_HOME", (home() / "work").string()}});
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.output << elsewhere.errors;
  EXPECT_EQ(elsewhere.output.find(project.string()), std::string::npos) << elsewhere.output;
  EXPECT_EQ(readFile(project / "src/main.cpp"), "x\n");
}

// uninstall-all moves the statuses and notes the app was given with
// "--user-db" to the Trash with the history, from their own folder, and
// nothing else of that folder; the user.sqlite beside the database, which
// the app does not read, goes with the history. Each is named in the report.
TEST_F(CollectorProgramTest, UninstallAllMovesTheNotesFileTheAppWasGiven) {
  const fs::path folder = home() / "d";
  const fs::path notes = home() / "notes";
  for (const std::string name : {"q.sqlite", "q.sqlite-wal", "user.sqlite"}) {
    writeNamed(folder / name);
  }
  for (const std::string name : {"n.sqlite", "n.sqlite-wal", "n.sqlite-shm", "n.sqlite.bak", "other.txt"}) {
    writeNamed(notes / name);
  }
  const fs::path trash = dir / "data-home/Trash";
  const ProgramRun result = run({"--debug-agent", "t.plist", "--db", database(), "--user-db",
                                 (notes / "n.sqlite").string(), "--collector", "uninstall-all"},
                                {{"XDG_DATA_HOME", (dir / "data-home").string()}});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  const Lines report = lines(result.output);
  ASSERT_GE(report.size(), 8u) << result.output;
  EXPECT_EQ(Lines(report.begin() + 8, report.end()),
            (Lines{"moved to the Trash: " + (folder / "q.sqlite").string(),
                   "moved to the Trash: " + (folder / "q.sqlite-wal").string(),
                   "moved to the Trash: " + (notes / "n.sqlite").string(),
                   "moved to the Trash: " + (notes / "n.sqlite-wal").string(),
                   "moved to the Trash: " + (notes / "n.sqlite-shm").string(),
                   "moved to the Trash: " + (folder / "user.sqlite").string()}))
      << result.output;
  for (const std::string name : {"n.sqlite", "n.sqlite-wal", "n.sqlite-shm"}) {
    EXPECT_FALSE(fs::exists(notes / name)) << name;
    EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
    EXPECT_NE(readFile(trash / "info" / (name + ".trashinfo")).find("Path=" + (notes / name).string() + "\n"),
              std::string::npos)
        << name;
  }
  EXPECT_TRUE(fs::exists(trash / "files/user.sqlite"));
  for (const std::string name : {"n.sqlite.bak", "other.txt"}) {
    EXPECT_EQ(readFile(notes / name), name);
  }
}

// A move that fails says so, and the request exits 1; the file stays. A file
// where the Trash keeps its records once made Qt try new names for ever.
TEST_F(CollectorProgramTest, UninstallAllThatCannotMoveTheDatabaseSaysSoAndExits1) {
  for (const char* inTheWay : {"Trash/files", "Trash/info", "Trash"}) {
    SCOPED_TRACE(inTheWay);
    fs::remove_all(dir / "data-home");
    writeCollectorDatabase(database());
    writeFile(dir / "data-home" / inTheWay, "in the way");
    const ProgramRun result = run({"--debug-agent", "t.plist", "--db", database(), "--collector", "uninstall-all"},
                                  {{"XDG_DATA_HOME", (dir / "data-home").string()}});
    EXPECT_EQ(result.exitCode, 1) << result.output << result.errors;
    EXPECT_NE(result.output.find("error: Could not move " + database() + " to the Trash"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("moved to the Trash"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("left in place: " + database() + " (the Trash, " + (dir / "data-home/Trash").string()),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::exists(database()));
  }
}

// Each file an uninstall removes, moves or leaves is named as what became of
// it; a link by the pause marker's or the user-state database's name is
// never followed, and left in place where the report says so, with the
// error that fails the request.
TEST_F(CollectorProgramTest, TheUninstallReportNamesWhatBecameOfEachFile) {
  const fs::path folder = fs::canonical(home()) / "d";
  // The test agent keeps the app's files in a home beside its database.
  const std::string link = (folder / "home/.local/bin/quillmere").string();
  const std::string marker = (folder / "q.sqlite.paused").string();
  const struct {
    std::string request;
    Lines done;
  } cases[] = {
      {"uninstall",
       {"removed: " + autostart().string(), "left in place: " + marker + " (a link)", "removed: " + link,
        "error: " + marker + " was not removed: it is a link."}},
      {"uninstall-all",
       {"removed: " + autostart().string(), "removed: " + link, "left in place: " + marker + " (a link)",
        "left in place: " + (folder / "user.sqlite").string() + " (a link)",
        "moved to the Trash: " + (folder / "q.sqlite").string(),
        "error: " + marker + " was not moved to the Trash: it is a link. " + (folder / "user.sqlite").string() +
            " was not moved to the Trash: it is a link."}},
  };
  writeFile(home() / "important.txt", "mine");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    writeCollectorDatabase(folder / "q.sqlite");
    for (const char* name : {"q.sqlite.paused", "user.sqlite"}) {
      fs::remove(folder / name);
      fs::create_symlink(home() / "important.txt", folder / name);
    }
    writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(bundle() / "Contents/Helpers/quillmere", link);

    const ProgramRun result =
        run({"--debug-agent", "t.plist", "--db", (folder / "q.sqlite").string(), "--collector", c.request});
    EXPECT_EQ(result.exitCode, 1) << result.output << result.errors;
    const Lines report = lines(result.output);
    ASSERT_GE(report.size(), 8u) << result.output;
    EXPECT_EQ(Lines(report.begin() + 8, report.end()), c.done) << result.output;
    for (const char* name : {"q.sqlite.paused", "user.sqlite"}) {
      EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
      EXPECT_FALSE(fs::exists(fs::symlink_status(home() / ".local/share/Trash/files" / name))) << name;
    }
    EXPECT_EQ(readFile(home() / "important.txt"), "mine");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(autostart()));
  }
}

// In the default data folder, anything but a folder of the user's own by the
// agent's or the captures' folder's name (the user's own link to /etc,
// another user's folder or file, the user's file) is never followed or
// moved: alone beside the database or beside a file of the user's, it stays
// with its "left in place:" line and its "error:" line, and the request
// exits 1, while the database goes. The user's own folders by those names go
// with the data folder, and beside such an entry each on its own, said to.
TEST_F(CollectorProgramTest, UninstallAllLeavesWhatIsNoFolderOfTheUsersAtTheAgentOrCapturesName) {
  const fs::path folder = home() / ".local/share/Quillmere";
  const fs::path trash = home() / ".local/share/Trash/files";
  const std::string data = (folder / "q.sqlite").string();
  const bool root = ::geteuid() == 0;
  const auto linkToEtc = [](const fs::path& path) { fs::create_directory_symlink("/etc", path); };
  const auto anotherUsersFolder = [](const fs::path& path) {
    writeFile(path / "theirs.txt", "theirs");
    for (const fs::path& item : {path / "theirs.txt", path}) {
      ASSERT_EQ(::chown(item.c_str(), 65534, 65534), 0);
    }
  };
  const auto anotherUsersFile = [](const fs::path& path) {
    writeFile(path, "theirs");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  };
  const auto usersFile = [](const fs::path& path) { writeFile(path, "mine"); };
  const struct {
    const char* name;
    std::string entry;
    std::function<void(const fs::path&)> make;
    std::string reason;
    bool needsRoot = false;
  } cases[] = {
      {"the user's link captures -> /etc", "captures", linkToEtc, "a link"},
      {"a link Agent -> /etc", "Agent", linkToEtc, "a link"},
      {"another user's Agent folder", "Agent", anotherUsersFolder, "another user's folder", true},
      {"another user's file named captures", "captures", anotherUsersFile, "another user's file", true},
      {"the user's file named captures", "captures", usersFile, "not a folder"},
  };
  for (const bool besideNotes : {false, true}) {
    for (const auto& c : cases) {
      // The user's own folder by the other name, with a file of the user's.
      const std::string other = c.entry == "Agent" ? "captures" : "Agent";
      const fs::path ownFile = folder / other / (other == "Agent" ? "AGENTS.md" : "1.json");
      SCOPED_TRACE(std::string(c.name) + (besideNotes ? ", beside notes.txt" : "") + ", beside the user's own " +
                   other);
      if (c.needsRoot && !root) {
        continue;
      }
      fs::remove_all(folder);
      fs::remove_all(trash.parent_path());
      writeCollectorDatabase(data);
      if (besideNotes) {
        writeFile(folder / "notes.txt", "mine");
      }
      writeFile(ownFile, "mine");
      const fs::path entry = folder / c.entry;
      c.make(entry);
      const ProgramRun result = run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall-all"});
      EXPECT_EQ(result.exitCode, 1) << result.output << result.errors;
      EXPECT_NE(result.output.find("\nleft in place: " + entry.string() + " (" + c.reason + ")\n"), std::string::npos)
          << result.output;
      const Lines report = lines(result.output);
      ASSERT_FALSE(report.empty());
      EXPECT_TRUE(report.back().starts_with("error: ")) << result.output;
      EXPECT_NE(report.back().find(entry.string() + " was not moved to the Trash: it is " + c.reason + "."),
                std::string::npos)
          << result.output;
      EXPECT_NE(result.output.find("moved to the Trash: " + data + "\n"), std::string::npos) << result.output;
      EXPECT_FALSE(fs::exists(data));
      EXPECT_TRUE(fs::exists(trash / "q.sqlite"));
      EXPECT_NE(fs::symlink_status(entry).type(), fs::file_type::not_found);
      EXPECT_EQ(fs::exists(folder / "notes.txt"), besideNotes);
      EXPECT_NE(result.output.find("\nmoved to the Trash: " + (folder / other).string() + "\n"), std::string::npos)
          << result.output;
      EXPECT_FALSE(fs::exists(folder / other));
      EXPECT_EQ(readFile(trash / other / ownFile.filename()), "mine");
    }
  }
  EXPECT_TRUE(fs::exists("/etc/passwd"));

  SCOPED_TRACE("the user's own folders");
  fs::remove_all(folder);
  fs::remove_all(trash.parent_path());
  writeCollectorDatabase(data);
  writeFile(folder / "Agent/CLAUDE.md", "guide");
  writeFile(folder / "captures/1.json", "{}");
  const ProgramRun own = run({"--debug-agent", "t.plist", "--db", data, "--collector", "uninstall-all"});
  EXPECT_EQ(own.exitCode, 0) << own.output << own.errors;
  EXPECT_EQ(own.output.find("left in place:"), std::string::npos) << own.output;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(readFile(trash / "Quillmere/Agent/CLAUDE.md"), "guide");
  EXPECT_EQ(readFile(trash / "Quillmere/captures/1.json"), "{}");
}

// A collector run in a terminal records into the database while uninstall-all
// runs: the user's own collector is stopped first, writing what it holds, so
// that nothing records into the moved files and the report is true. A
// program that Quillmere may not take for its collector is named with its pid
// and left recording, and nothing is uninstalled.
TEST_F(CollectorProgramTest, UninstallAllStopsACollectorRecordingFromATerminalFirst) {
  const std::unique_ptr<ChildProcess> collector = foregroundCollector(database());
  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  const ProgramRun all = request("uninstall-all");
  EXPECT_EQ(all.exitCode, 0) << all.output << all.errors;
  EXPECT_EQ(collector->wait(60s), 0) << collector->output();
  EXPECT_NE(collector->output().find("stopped on SIGTERM after "), std::string::npos) << collector->output();
  const Lines report = lines(all.output);
  ASSERT_GE(report.size(), 10u) << all.output;
  EXPECT_EQ(report[7], "database: " + database() + " (locked: false)");
  EXPECT_EQ(report[8], "removed: " + autostart().string());
  EXPECT_EQ(report[9], "moved to the Trash: " + database());
  for (size_t line = 9; line < report.size(); ++line) {
    ASSERT_TRUE(report[line].starts_with("moved to the Trash: " + (home() / "d/").string())) << report[line];
    const fs::path moved = report[line].substr(std::string("moved to the Trash: ").size());
    EXPECT_FALSE(fs::exists(moved)) << moved;
    EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/files" / moved.filename())) << moved;
  }
  // Nothing records into that place again, and the status says what the
  // report said.
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(fs::exists(database()));
  const Lines status = lines(request("status").output);
  ASSERT_EQ(status.size(), 8u);
  EXPECT_EQ(status[1], report[1]);

  // Another program holding the lock: a copy of the collector by another name.
  fs::copy_file(bundle() / "Contents/Helpers/quillmered", dir / "recorder");
  ChildProcess::Options options = helper("quillmered", {"--db", database(), "--no-reports"});
  options.arguments.front() = (dir / "recorder").string();
  ChildProcess recorder(options);
  ASSERT_TRUE(recorder.waitForOutput("recording to " + database(), 240s)) << recorder.output();
  writeFile(autostart(), "[Desktop Entry]\nType=Application\n");
  const ProgramRun refused = request("uninstall-all");
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
  const std::string pid = std::to_string(recorder.pid());
  EXPECT_EQ(lines(refused.output).back(),
            "error: Another program holds " + database() + ": recorder (pid " + pid +
                "), which is not Quillmere's collector, so Quillmere does not stop it. Quit it first (or kill " + pid +
                "); recorded history moves only once nothing holds the database.");
  EXPECT_EQ(lines(refused.output).size(), 9u) << refused.output;
  EXPECT_TRUE(fs::exists(database()));
  EXPECT_TRUE(fs::exists(autostart()));
  EXPECT_TRUE(recorder.running());
  recorder.signal(SIGINT);
  EXPECT_EQ(recorder.wait(240s), 0) << recorder.output();
}

}  // namespace collector_program_test
