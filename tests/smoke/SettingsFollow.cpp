// Settings and the Now section follow a collector run from a terminal, in the
// real app on a real X display (Xvfb with openbox and trayer, started around
// this program by window-return), without a systemd user manager: with
// Settings and the main window on Now shown, the bundle's collector started
// by hand on the app's database (one reading a second) shows in Settings'
// last sample and database rows within a few seconds, and the Now section's
// notice never says "Not recording" while it records; ended, the notice says
// so and sends the person to Settings only to say why (Settings cannot start
// a collector here); started again with Settings closed, the notice goes
// again. Screenshots go to the folder given. Exit status 0 when all hold, 1
// otherwise, 77 without an X display.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/MainWindowView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/SettingsView.h"
#include "app/shell/WindowRouter.h"
#include "platform/ProcessEnvironment.h"
#include "screens/NoticeCard.h"
#include "screens/NowScreen.h"
#include "screens/SettingsScreen.h"
#include "tests/smoke/IsolatedHome.h"
#include "tests/smoke/SmokeSteps.h"
#include "ui/foundations/program/LaunchOptions.h"

namespace {

using smoke::check;
using smoke::failures;
using smoke::waitFor;

QString out;

// The value of Settings' row `label` (the collector's facts, then the
// database's rows); none without such a row.
std::optional<std::string> settingsValue(SettingsView& settings, const std::string& label) {
  const SettingsForm& form = settings.screen()->form();
  for (const auto& [name, value] : form.collector.facts) {
    if (name == label) {
      return value;
    }
  }
  if (form.database) {
    for (const LabeledValue& row : form.database->rows) {
      if (row.label == label) {
        return row.value;
      }
    }
  }
  return std::nullopt;
}

// The Now section's notice as "title. text"; none without one.
std::optional<std::string> nowNotice(MainWindowView& main) {
  const auto* now = main.findChild<NowScreen*>(QStringLiteral("now-screen"));
  if (now == nullptr || now->noticeCard() == nullptr) {
    return std::nullopt;
  }
  const StateMessage& message = now->noticeCard()->message();
  return message.title + ". " + message.message;
}

void shoot(const std::string& name) {
  // Two turns of the event loop, so that what changed is painted.
  QApplication::processEvents();
  QApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QString path =
      out + QStringLiteral("/%1-%2x%3.png").arg(QString::fromStdString(name)).arg(screen.width()).arg(screen.height());
  QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  std::printf("%s: %s\n", name.c_str(), path.toStdString().c_str());
}

// The bundle's collector run by hand on `database`, one reading a second,
// its log on this program's standard error.
class TerminalCollector {
 public:
  TerminalCollector(const QString& collector, const QString& database) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(collector, {QStringLiteral("--db"), database, QStringLiteral("--interval"), QStringLiteral("1")});
  }
  ~TerminalCollector() { stop(); }

  bool started() { return process_.waitForStarted(smoke::stepTime); }
  // Ends it as Ctrl-C does: it writes what it buffered and lets the database go.
  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
      if (!process_.waitForFinished(smoke::stepTime)) {
        process_.kill();
        process_.waitForFinished(smoke::stepTime);
      }
    }
  }

 private:
  QProcess process_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = smoke::cannotRun(argc, argv, "settings follow")) {
    return *status;
  }
  QTemporaryDir home;
  isolateThisProcess(home);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  const QString collector = QFileInfo(QString::fromLocal8Bit(argv[1])).dir().filePath(
      QStringLiteral("../Helpers/quillmered"));
  QDir().mkpath(home.filePath(QStringLiteral("d")));
  const QString database = home.filePath(QStringLiteral("d/q.sqlite"));

  const LaunchOptions options = LaunchOptions::parse(
      {"--db", database.toStdString(), "--leave-collector", "--open-window", "now"}, home.path().toStdString());
  auto app = std::make_unique<QuillmereApp>(
      QuillmereApp::Launch{options, home.path().toStdString(), platform::processEnvironment(), std::nullopt});
  WindowRouter& windows = app->windows();
  check(waitFor([&] { return windows.mainWindow() != nullptr && windows.mainWindow()->isVisible(); }),
        "the main window opens on Now");
  windows.openSettings();
  check(waitFor([&] { return windows.settingsWindow() != nullptr && windows.settingsWindow()->isVisible(); }),
        "Settings opens");
  if (failures > 0) {
    return 1;
  }
  MainWindowView& main = *windows.mainWindow();
  SettingsView& settings = *windows.settingsWindow();
  check(waitFor([&] { return settingsValue(settings, "File") == "Not created yet"; }),
        "before the collector: Settings says the file is not created yet");
  check(settingsValue(settings, "Last sample") == "None yet", "before the collector: no last sample");

  std::printf("the collector starts from a terminal\n");
  {
    TerminalCollector terminal(collector, database);
    check(terminal.started(), "the collector runs");
    // Within a few seconds of its first readings, without reopening Settings.
    check(waitFor([&] {
            const std::optional<std::string> last = settingsValue(settings, "Last sample");
            return last && *last != "None yet" && settingsValue(settings, "Size") &&
                   settingsValue(settings, "Samples") != "0";
          }),
          "Settings shows the last sample, the size and the samples");
    check(!settingsValue(settings, "File"), "Settings no longer says the file is not created");
    check(waitFor([&] { return !nowNotice(main); }), "the Now section shows no notice while it records");
    shoot("settings-recording");
    terminal.stop();
  }
  std::printf("the collector ended\n");
  const std::string notRecording =
      "Not recording. History is not being recorded. The newest sample is from ";
  check(waitFor([&] {
          const std::optional<std::string> notice = nowNotice(main);
          return notice && notice->starts_with(notRecording) && notice->ends_with(" Settings \u203A Collector says why.");
        }),
        "the Now section says it is not recording, and that Settings says why");
  shoot("now-not-recording");

  settings.close();
  {
    TerminalCollector terminal(collector, database);
    check(terminal.started(), "the collector runs again");
    check(waitFor([&] { return !nowNotice(main); }), "with Settings closed, the notice goes once it records");
    shoot("now-recording-again");
    terminal.stop();
  }
  // What the last steps asked ends while the app is there to take it.
  smoke::settle();
  app.reset();
  smoke::settle();
  std::printf("settings follow: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
