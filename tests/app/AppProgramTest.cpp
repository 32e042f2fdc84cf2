// The Quillmere app as a user starts it: real processes of a copy of the
// built bundle, offscreen, with a stub systemctl first on PATH, a temporary
// home, config and runtime folder, and the debug log read from standard error.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/StoreLocation.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "platform/HomeFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/ProgramRun.h"
#include "tests/support/qt/SettingsPortal.h"

namespace app_program_test {

namespace fs = std::filesystem;

// What follows the link the app does not open in its one line.
constexpr const char* notOpenedLink =
    " is not a link Quillmere opens; it opens quillmere://section/<section> (now, timeline, consumers, findings, "
    "week, settings or today) and quillmere://finding/<id>";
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
  // The messages starting with `prefix`, in order.
  Lines starting(const std::string& prefix) {
    Lines found;
    for (const std::string& message : messages()) {
      if (message.starts_with(prefix)) {
        found.push_back(message);
      }
    }
    return found;
  }
  // Waits until the messages starting with `prefix` are `expected`; false on
  // time-out or when the app ended first.
  bool waitForAll(const std::string& prefix, const Lines& expected, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (starting(prefix) != expected) {
      if (timer.elapsed() > milliseconds || process_.state() == QProcess::NotRunning) {
        return starting(prefix) == expected;
      }
      process_.waitForReadyRead(100);
    }
    return true;
  }
  // The position of the first message starting with `prefix`, else -1.
  long index(const std::string& prefix) {
    const Lines& all = messages();
    const auto found = std::find_if(all.begin(), all.end(), [&](const std::string& m) { return m.starts_with(prefix); });
    return found == all.end() ? -1 : static_cast<long>(found - all.begin());
  }

  // Whether it ended within `milliseconds`.
  bool ended(int milliseconds) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
  }

  // Waits for the end; the exit code, -1 when it crashed or did not end.
  int finish(int milliseconds = 60000) {
    if ((process_.state() != QProcess::NotRunning && !process_.waitForFinished(milliseconds)) ||
        process_.exitStatus() != QProcess::NormalExit) {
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

  // The environment without a display: no DISPLAY, WAYLAND_DISPLAY or
  // QT_QPA_PLATFORM, nor what else picks a window system.
  QProcessEnvironment withoutDisplay() const {
    QProcessEnvironment without = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"}) {
      without.remove(name);
    }
    return without;
  }

  // Runs the app to its end.
  testing_support::ProgramRun finish(const Lines& arguments, const QProcessEnvironment& environment) const {
    return testing_support::runToEnd((bundle() / "Contents/MacOS/Quillmere").string(), arguments, environment,
                                     dir.path().string(), 60000);
  }

  std::unique_ptr<AppProcess> start(const Lines& arguments) { return start(arguments, environment()); }
  std::unique_ptr<AppProcess> start(const Lines& arguments, const QProcessEnvironment& environment) {
    return std::make_unique<AppProcess>(bundle() / "Contents/MacOS/Quillmere", environment, dir.path(), arguments);
  }

  TempDir dir;
};

TEST_F(AppProgramTest, LeavingTheCollectorAloneOpensTheWindowOnTheAskedSection) {
  auto app = start({"--debug-log", "--leave-collector", "--open-window", "week"});
  ASSERT_TRUE(app->waitFor("window opened on ")) << testing::PrintToString(app->messages());
  ASSERT_TRUE(app->waitFor("opening the window at launch on "));
  ASSERT_TRUE(app->waitFor("collector: left alone at launch (--leave-collector)"));
  const std::string defaultPath =
      StoreLocation::databasePath({{"XDG_DATA_HOME", (dir / "data").string()}}, platform::homeFolder());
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
  // The window the launch's links opened writes its own lines meanwhile.
  EXPECT_NE(std::find(lines.begin() + timeline, handled, "link received"), handled);
  EXPECT_NE(std::find(handled, lines.end(), "opening the window for a link on findings"), lines.end());
  // The window opens for each link; the one of the launch options only once.
  EXPECT_FALSE(first->has("opening the window at launch"));
}

TEST_F(AppProgramTest, ALinkGivenAtLaunchOpensItsSection) {
  // As the desktop starts the app for a link when none runs ("Exec=… %u").
  auto app = start({"--debug-log", "--leave-collector", "--db", database(), "quillmere://section/week"});
  ASSERT_TRUE(app->waitFor("window opened on week")) << testing::PrintToString(app->messages());
  EXPECT_TRUE(app->has("opening the window for a link on week"));
  EXPECT_LT(app->index("link handled: quillmere://section/week"), app->index("opening the window for a link on week"));
}

TEST_F(AppProgramTest, TwoLaunchesAtTheSameMomentLeaveOneApp) {
  auto first = start({"--debug-log", "--leave-collector", "--db", database(), "quillmere://section/week"});
  auto second = start({"--debug-log", "--leave-collector", "--db", database(), "quillmere://section/findings"});
  // One becomes the app; the other hands its link over and ends.
  QElapsedTimer timer;
  timer.start();
  while (!first->ended(100) && !second->ended(100)) {
    ASSERT_LT(timer.elapsed(), 120000) << "both still run";
  }
  const bool firstEnded = first->ended(0);
  AppProcess& handed = firstEnded ? *first : *second;
  AppProcess& app = firstEnded ? *second : *first;
  EXPECT_EQ(handed.finish(), 0);
  EXPECT_TRUE(handed.has("links: handed 1 to the running Quillmere")) << testing::PrintToString(handed.messages());
  const std::string link = firstEnded ? "quillmere://section/week" : "quillmere://section/findings";
  ASSERT_TRUE(app.waitFor("link handled: " + link)) << testing::PrintToString(app.messages());
  EXPECT_FALSE(app.ended(1000));
}

TEST_F(AppProgramTest, ALaterLaunchHandsItsWindowOptionOver) {
  auto first = start({"--debug-log", "--leave-collector", "--db", database()});
  ASSERT_TRUE(first->waitFor("collector: left alone")) << testing::PrintToString(first->messages());
  EXPECT_FALSE(first->has("window opened on"));
  for (const auto& [option, opened] : std::vector<std::pair<Lines, std::string>>{
           {{"--open-window", "week"}, "window opened on week"}, {{"--open-window", "settings"}, "settings opened"}}) {
    auto second = start(option);
    EXPECT_EQ(second->finish(), 0);
    ASSERT_TRUE(first->waitFor(opened)) << testing::PrintToString(first->messages());
  }
}

TEST_F(AppProgramTest, AnArgumentWithALineBreakIsRefusedAtLaunchAndWhenHandedOver) {
  const std::string twoLines = "quillmere://section/week\nquillmere://section/consumers";
  auto first = start({"--debug-log", "--leave-collector", "--db", database(), twoLines});
  ASSERT_TRUE(first->waitFor("collector: left alone")) << testing::PrintToString(first->messages());
  EXPECT_TRUE(first->has("link ignored: not a URL"));

  auto second = start({"--debug-log", twoLines, "quillmere://section/timeline"});
  EXPECT_EQ(second->finish(), 0);
  EXPECT_TRUE(second->has("link ignored: not a URL")) << testing::PrintToString(second->messages());
  ASSERT_TRUE(first->waitFor("link handled: quillmere://section/timeline")) << testing::PrintToString(first->messages());
  EXPECT_FALSE(first->has("link handled: quillmere://section/week"));
  EXPECT_FALSE(first->has("link handled: quillmere://section/consumers"));
}

// A link of the app's scheme that it does not open ends the later launch
// with one line and 64, and nothing reaches the running app; another
// scheme's link is passed over as before.
TEST_F(AppProgramTest, ALinkTheAppDoesNotOpenIsRefusedInsteadOfHandedOver) {
  auto first = start({"--debug-log", "--leave-collector", "--db", database()});
  ASSERT_TRUE(first->waitFor("collector: left alone")) << testing::PrintToString(first->messages());

  const testing_support::ProgramRun refused =
      finish({"quillmere://section/week", "QUILLMERE://finding/x_y"}, environment());
  EXPECT_EQ(refused.exitCode, 64);
  EXPECT_EQ(refused.errors, "Quillmere: QUILLMERE://finding/x_y" + std::string(notOpenedLink) + "\n");
  const testing_support::ProgramRun passed =
      finish({"https://example.org/x", "quillmere://section/timeline"}, environment());
  EXPECT_EQ(passed.exitCode, 0) << passed.errors;
  ASSERT_TRUE(first->waitFor("link handled: quillmere://section/timeline")) << testing::PrintToString(first->messages());
  EXPECT_FALSE(first->has("link handled: quillmere://section/week"));
}

// The desktop's light or dark mode and contrast, as a settings portal on a
// session bus of the test's own tells them: read at launch and followed while
// the app runs. Without a portal the start palette decides: light offscreen.
TEST_F(AppProgramTest, FollowsTheDesktopsDarkModeAndContrastWhileItRuns) {
  testing_support::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  QProcessEnvironment onBus = environment();
  onBus.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  const Lines arguments{"--debug-log", "--leave-collector", "--db", database(), "--open-window", "now"};
  {
    auto app = start(arguments, onBus);
    ASSERT_TRUE(app->waitFor("window opened on now")) << testing::PrintToString(app->messages());
    EXPECT_EQ(app->starting("appearance: "), Lines{"appearance: light"});
    // Before the first window.
    EXPECT_LT(app->index("appearance: "), app->index("window opened on now"));
  }

  testing_support::SettingsPortal portal(bus.address(), {{"color-scheme", 1u}});
  ASSERT_TRUE(portal.isServing());
  auto app = start(arguments, onBus);
  ASSERT_TRUE(app->waitFor("window opened on now")) << testing::PrintToString(app->messages());
  Lines expected{"appearance: dark"};
  EXPECT_EQ(app->starting("appearance: "), expected);
  struct Change {
    const char* key;
    uint value;
    std::optional<std::string> line;  // none: the appearance stays
  };
  const Change changes[] = {
      {"contrast", 1, "appearance: dark, increased contrast"},
      {"color-scheme", 2, "appearance: light, increased contrast"},
      {"contrast", 0, "appearance: light"},
      // No preference: the start palette's light, as before.
      {"color-scheme", 0, std::nullopt},
      {"color-scheme", 1, "appearance: dark"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(std::string(change.key) + " " + std::to_string(change.value));
    portal.change(QString::fromLatin1(change.key), change.value);
    if (change.line) {
      expected.push_back(*change.line);
    }
    EXPECT_TRUE(app->waitForAll("appearance: ", expected)) << testing::PrintToString(app->starting("appearance: "));
  }
  EXPECT_FALSE(app->ended(0));
}

// The usage, the version, and an option or a section the app does not know
// are answered without a display: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
// The app itself, asked for without one, says in one line what it needs and ends.
TEST_F(AppProgramTest, HelpVersionAndUnknownOptionsNeedNoDisplay) {
  struct Case {
    Lines arguments;
    int status;
    std::string output;
    std::string error;
  };
  const std::string usage = LaunchOptions::usage();
  const std::string noSession =
      "Quillmere: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
      "--collector, --help and the quillmere tool work without one\n";
  const std::string bogusLink = "Quillmere: quillmere://section/bogus" + std::string(notOpenedLink) + "\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h", "--open-window", "week"}, 0, usage, ""},
      {{"--version"}, 0, "Quillmere 0.1.6\n", ""},
      {{"--version", "--help", "--bogus"}, 0, usage, ""},
      {{"--open-window", "week", "--verbose"}, 64, "", "Quillmere: unknown option '--verbose'\n\n" + usage},
      {{"--collector", "status", "-x"}, 64, "", "Quillmere: unknown option '-x'\n\n" + usage},
      {{"--open-window", "bogus"}, 64, "", "Quillmere: unknown section 'bogus' for --open-window\n\n" + usage},
      {{"quillmere://section/week", "quillmere://section/bogus"}, 64, "", bogusLink},
      {{}, 1, "", noSession},
      {{"--open-window", "week"}, 1, "", noSession},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const testing_support::ProgramRun finished = finish(c.arguments, withoutDisplay());
    EXPECT_EQ(finished.exitCode, c.status);
    EXPECT_EQ(finished.output, c.output);
    EXPECT_EQ(finished.errors, c.error);
  }
  // Nothing was made: no configuration, no runtime folder's instance socket.
  EXPECT_FALSE(fs::exists(dir / "config"));
  EXPECT_TRUE(fs::is_empty(runtime()));
}

// A display named but not served (a stale ssh DISPLAY, a Wayland socket that
// is gone): the app names what did not answer in one line and ends with 1,
// where Qt would abort; the usage, the version and the collector command
// still need none.
TEST_F(AppProgramTest, ADisplayThatDoesNotAnswerIsNamedInOneLine) {
  int number = 177;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
    ++number;
  }
  const std::string display = ":" + std::to_string(number);
  const std::string gone = (dir / "gone.sock").string();
  const std::string without = "; --collector, --help and the quillmere tool work without one\n";
  const std::string none = "Quillmere: needs a graphical session, and no display server answers at ";
  struct Case {
    std::map<std::string, std::string> variables;
    Lines arguments;
    int status;
    std::string error;  // the whole of standard error, where it is checked
  };
  const Case cases[] = {
      {{{"DISPLAY", display}}, {"--leave-collector"}, 1, none + "DISPLAY=" + display + without},
      {{{"WAYLAND_DISPLAY", "quillmere-none"}},
       {},
       1,
       none + "WAYLAND_DISPLAY=quillmere-none (" + runtime().string() + "/quillmere-none)" + without},
      {{{"DISPLAY", display}, {"WAYLAND_DISPLAY", gone}},
       {"--open-window", "week"},
       1,
       none + "DISPLAY=" + display + " or WAYLAND_DISPLAY=" + gone + without},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", gone}}, {}, 1, none + "DISPLAY (not set)" + without},
      {{{"DISPLAY", display + "\x1b]0;x\x07"}}, {}, 1, none + "DISPLAY=" + display + "\\x1b]0;x\\x07" + without},
      {{{"DISPLAY", display}, {"WAYLAND_DISPLAY", gone}}, {"--help"}, 0, ""},
      {{{"DISPLAY", display}}, {"--version"}, 0, ""},
      {{{"DISPLAY", display}, {"WAYLAND_DISPLAY", gone}}, {"--collector", "status"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.variables) + " " + testing::PrintToString(c.arguments));
    QProcessEnvironment environment = withoutDisplay();
    for (const auto& [name, value] : c.variables) {
      environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    const testing_support::ProgramRun finished = finish(c.arguments, environment);
    EXPECT_EQ(finished.exitCode, c.status);
    EXPECT_EQ(finished.errors, c.error);
    if (c.status == 0) {
      EXPECT_NE(finished.output, "");
    }
    // The instance lock taken before the displays were asked goes with the
    // launch: nothing is left in the runtime folder.
    EXPECT_TRUE(fs::is_empty(runtime()));
  }
}

// An X server of the test's own with one screen, on a display number it
// picks itself; skipped where Xvfb is not installed.
class OneScreenServer {
 public:
  OneScreenServer() {
    server_.setProgram("Xvfb");
    server_.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    server_.start();
    if (!server_.waitForStarted(10000)) {
      return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!server_.canReadLine() && timer.elapsed() < 60000 && server_.state() == QProcess::Running) {
      server_.waitForReadyRead(100);
    }
    number_ = server_.readLine().trimmed().toStdString();
  }
  ~OneScreenServer() {
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
      server_.kill();
      server_.waitForFinished(10000);
    }
  }
  // Its display number, empty when it did not start.
  const std::string& number() const { return number_; }

 private:
  QProcess server_;
  std::string number_;
};

// A display whose X server is there but lacks the screen the name gives:
// one line names it and the screens the server has, where Qt would abort.
TEST_F(AppProgramTest, AScreenTheXServerDoesNotHaveIsNamedInOneLine) {
  OneScreenServer server;
  if (server.number().empty()) {
    GTEST_SKIP() << "no Xvfb to start";
  }
  const std::string without = "; --collector, --help and the quillmere tool work without one\n";
  for (const std::string& display : {":" + server.number() + ".1", ":" + server.number() + ".5",
                                     "unix:" + server.number() + ".1"}) {
    SCOPED_TRACE(display);
    QProcessEnvironment environment = withoutDisplay();
    environment.insert("DISPLAY", QString::fromStdString(display));
    const testing_support::ProgramRun finished = finish({"--leave-collector"}, environment);
    const std::string screen = display.substr(display.rfind('.') + 1);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.errors, "Quillmere: needs a graphical session, and the X server at DISPLAY=" + display +
                                   " has no screen " + screen + " (it has only screen 0)" + without);
  }
}

// Arguments that hold terminal controls and line breaks: the app's lines
// about them are escaped, each on its line (the usage after a usage error is
// the app's own text).
TEST_F(AppProgramTest, HostileArgumentsComeBackEscapedOnOneLine) {
  const std::string hostile = (dir / "a\nb\x1b[31mred" / "q.sqlite").string();
  const std::string usage = LaunchOptions::usage();
  struct Case {
    Lines arguments;
    int status;
    std::string error;       // the whole of standard error
    std::string outputLine;  // a line of standard output, none when empty
  };
  const Case cases[] = {
      {{"--open-window", "x\x1b]0;pwned\x07\x1b[31mRED"},
       64,
       "Quillmere: unknown section 'x\\x1b]0;pwned\\x07\\x1b[31mRED' for --open-window\n\n" + usage,
       ""},
      {{"--leave-collector", "--\x1b[2Jx"}, 64, "Quillmere: unknown option '--\\x1b[2Jx'\n\n" + usage, ""},
      {{"-a\nb\u202e\u200b\\"}, 64, "Quillmere: unknown option '-a\\nb\\u202e\\u200b\\\\'\n\n" + usage, ""},
      {{"--collector", "status", "--db", hostile},
       0,
       "",
       "database: " + (dir / "a\\nb\\x1b[31mred" / "q.sqlite").string() + " (locked: false)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const testing_support::ProgramRun finished = finish(c.arguments, withoutDisplay());
    EXPECT_EQ(finished.exitCode, c.status);
    EXPECT_EQ(finished.errors, c.error);
    for (const std::string& text : {finished.output, finished.errors}) {
      EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
    }
    if (!c.outputLine.empty()) {
      EXPECT_NE(("\n" + finished.output).find("\n" + c.outputLine + "\n"), std::string::npos) << finished.output;
    }
  }
}

}  // namespace app_program_test
