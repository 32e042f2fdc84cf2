// The Quillmere app as a user starts it: real processes of a copy of the
// built bundle, offscreen, with a stub systemctl first on PATH, a temporary
// home, config and runtime folder, and the debug log read from standard error.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/StoreLocation.h"
#include "platform/HomeFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Lines = std::vector<std::string>;

// One running app, its debug lines gathered as they come.
class AppProcess {
 public:
  AppProcess(const fs::path& program, const QProcessEnvironment& environment, const fs::path& directory,
             const Lines& arguments) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(directory.string()));
    QStringList list;
    for (const std::string& argument : arguments) {
      list << QString::fromStdString(argument);
    }
    process_.start(QString::fromStdString(program.string()), list);
  }
  ~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }

  // The messages so far, without their time prefix.
  const Lines& messages() {
    read();
    return messages_;
  }

  // Waits until a message starting with `prefix` came; false on time-out
  // (generous for a loaded machine) or when the app ended first.
  bool waitFor(const std::string& prefix, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!has(prefix)) {
      if (timer.elapsed() > milliseconds || process_.state() == QProcess::NotRunning) {
        return has(prefix);
      }
      process_.waitForReadyRead(100);
    }
    return true;
  }
  bool has(const std::string& prefix) { return index(prefix) >= 0; }
  // The position of the first message starting with `prefix`, else -1.
  long index(const std::string& prefix) {
    const Lines& all = messages();
    const auto found = std::find_if(all.begin(), all.end(), [&](const std::string& m) { return m.starts_with(prefix); });
    return found == all.end() ? -1 : static_cast<long>(found - all.begin());
  }

  // Waits for the end; the exit code, -1 when it crashed or did not end.
  int finish(int milliseconds = 60000) {
    if (!process_.waitForFinished(milliseconds) || process_.exitStatus() != QProcess::NormalExit) {
      return -1;
    }
    read();
    return process_.exitCode();
  }

 private:
  void read() {
    buffer_ += process_.readAllStandardError().toStdString();
    size_t end = 0;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      const size_t start = line.find("] ");
      if (line.starts_with("[quillmere-app ") && start != std::string::npos) {
        messages_.push_back(line.substr(start + 2));
      }
    }
  }

  QProcess process_;
  std::string buffer_;
  Lines messages_;
};

class AppProgramTest : public ::testing::Test {
 protected:
  AppProgramTest() {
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
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
  }

  fs::path bundle() const { return dir / "Quillmere.app"; }
  fs::path home() const { return dir / "home"; }
  fs::path runtime() const { return dir / "runtime"; }
  std::string database() const { return (home() / "d/q.sqlite").string(); }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QString::fromStdString((dir / "stub").string()) + ":" + environment.value("PATH"));
    environment.insert("HOME", QString::fromStdString(home().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"QUILLMERE_DB", "QUILLMERE_AGENT_LABEL", "QUILLMERE_USER_DB", "DBUS_SESSION_BUS_ADDRESS"}) {
      environment.remove(name);
    }
    return environment;
  }

  std::unique_ptr<AppProcess> start(const Lines& arguments) {
    return std::make_unique<AppProcess>(bundle() / "Contents/MacOS/Quillmere", environment(), dir.path(), arguments);
  }

  TempDir dir;
};

TEST_F(AppProgramTest, LeavingTheCollectorAloneOpensTheWindowOnTheAskedSection) {
  auto app = start({"--debug-log", "--leave-collector", "--open-window", "week"});
  ASSERT_TRUE(app->waitFor("window opened on ")) << testing::PrintToString(app->messages());
  ASSERT_TRUE(app->waitFor("opening the window at launch on "));
  ASSERT_TRUE(app->waitFor("collector: left alone at launch (--leave-collector)"));
  const std::string defaultPath = StoreLocation::databasePath({}, platform::homeFolder());
  const long launch = app->index("launch: database " + defaultPath + ", window week");
  const long collector = app->index("collector: app.quillmere.Quillmere.collector from ");
  const long updates = app->index("updates: off (debug build or no update key)");
  ASSERT_GE(launch, 0) << testing::PrintToString(app->messages());
  EXPECT_LT(launch, collector);
  EXPECT_LT(collector, updates);
  for (const std::string later : {"collector: left alone at launch (--leave-collector)",
                                  "opening the window at launch on week",
                                  "window opened on week; activation policy regular"}) {
    EXPECT_GT(app->index(later), updates) << later;
  }
  EXPECT_FALSE(app->has("first run"));
}

TEST_F(AppProgramTest, AFirstLaunchOpensOnlyTheWelcomeWindow) {
  auto app = start({"--debug-log", "--debug-agent", "t.plist", "--db", database()});
  ASSERT_TRUE(app->waitFor("first run: opening the welcome window")) << testing::PrintToString(app->messages());
  EXPECT_FALSE(app->has("window opened on"));
  EXPECT_FALSE(app->has("opening the window"));
}

TEST_F(AppProgramTest, ASecondLaunchHandsItsLinkToTheRunningApp) {
  auto first = start({"--debug-log", "--leave-collector", "--db", database(), "quillmere://section/week",
                      "quillmere://section/timeline"});
  ASSERT_TRUE(first->waitFor("collector: left alone")) << testing::PrintToString(first->messages());
  ASSERT_TRUE(first->waitFor("link handled: quillmere://section/timeline"));
  // The command line's links wait for the model, then go in order.
  const long updates = first->index("updates: off");
  const long week = first->index("link handled: quillmere://section/week");
  const long timeline = first->index("link handled: quillmere://section/timeline");
  EXPECT_LT(first->index("link received"), updates);
  EXPECT_LT(updates, week);
  EXPECT_LT(week, timeline);

  auto second = start({"quillmere://section/findings"});
  EXPECT_EQ(second->finish(), 0);
  ASSERT_TRUE(first->waitFor("opening the window for a link on findings"))
      << testing::PrintToString(first->messages());
  const Lines& lines = first->messages();
  const auto handled = std::find(lines.begin(), lines.end(), "link handled: quillmere://section/findings");
  ASSERT_NE(handled, lines.end());
  EXPECT_EQ(*(handled - 1), "section findings");
  EXPECT_EQ(*(handled - 2), "link received");
  EXPECT_EQ(*(handled + 1), "opening the window for a link on findings");
  // The window opens for each link; the one of the launch options only once.
  EXPECT_FALSE(first->has("opening the window at launch"));
}

}  // namespace
