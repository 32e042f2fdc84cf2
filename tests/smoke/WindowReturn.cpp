// Every request for a window brings it back on screen, on a real X display
// (Xvfb with openbox and trayer, started around this program by
// window-return): the welcome window, the main window and Settings, iconified
// by the window manager as its minimize button does, come back mapped, not
// iconified and active when the tray menu's item asks for them again ("Set Up
// Collection…", "Open Quillmere", "Settings…"), and the main window left on
// another virtual desktop comes back too. The real app's main window,
// iconified, comes back when a second launch hands it a quillmere:// link.
// With the main window open, Settings opened by such a link is drawn, on the
// screen and in a grab of its own window, not left black.
// A screenshot of each returned window goes to the folder given. Exit status
// 0 when all hold, 1 otherwise, 77 without an X display.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/shell/FirstRunView.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/SettingsView.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowRouter.h"
#include "platform/ProcessEnvironment.h"
#include "tests/smoke/IsolatedHome.h"
#include "tests/smoke/SmokeSteps.h"
#include "tests/smoke/XWindows.h"
#include "ui/foundations/program/LaunchOptions.h"

namespace {

using smoke::check;
using smoke::failures;
using smoke::stepTime;
using smoke::waitFor;

QString out;

// On screen for the person: mapped, not iconified nor hidden, the active
// window and wholly on the screen.
bool onScreen(XWindows& x, xcb_window_t window) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const std::optional<XWindows::Area> area = x.area(window);
  return x.viewable(window) && x.wmState(window) == XWindows::normalState &&
         !x.hasNetState(window, "_NET_WM_STATE_HIDDEN") && x.active() == window && area &&
         screen.contains(QRect(area->x, area->y, area->width, area->height));
}

bool iconified(XWindows& x, xcb_window_t window) {
  return !x.viewable(window) && x.wmState(window) == XWindows::iconicState;
}

// Iconifies the window as its minimize button does, again every second
// while an activation the app asked for before still arrives.
bool iconify(XWindows& x, xcb_window_t window) {
  QElapsedTimer asked;
  return waitFor([&] {
    if (iconified(x, window)) {
      return true;
    }
    if (!asked.isValid() || asked.elapsed() > 1000) {
      x.iconify(window);
      asked.restart();
    }
    return false;
  });
}

// Waits until the window's area on the screen is drawn (more than a few
// colours) and settled, then saves the whole screen.
void shoot(XWindows& x, xcb_window_t window, const std::string& name) {
  const std::optional<XWindows::Area> area = x.area(window);
  const QRect inside = area ? QRect(area->x, area->y, area->width, area->height) : QRect();
  QImage shot;
  QImage before;
  QElapsedTimer since;
  const bool drawn = waitFor([&] {
    // The window manager's restore animation and the first paint are over
    // once the area stays the same for a moment.
    if (since.isValid() && since.elapsed() < 300) {
      return false;
    }
    since.restart();
    before = shot;
    shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (before.isNull() || before.copy(inside) != shot.copy(inside)) {
      return false;
    }
    std::set<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); y += 4) {
      for (int x = inside.left(); x <= inside.right() && colours.size() <= 8; x += 4) {
        colours.insert(shot.pixel(x, y));
      }
    }
    return colours.size() > 8;
  });
  check(drawn, name + ": the window is drawn");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QString path = out + QStringLiteral("/%1-%2x%3.png")
                                 .arg(QString::fromStdString(name))
                                 .arg(screen.width())
                                 .arg(screen.height());
  shot.save(path);
  std::printf("%s: %s\n", name.c_str(), path.toStdString().c_str());
}

// The share of `area` in `image` that is black, or nearly.
double blackShare(const QImage& image, const QRect& area) {
  const QRect inside = area.intersected(image.rect());
  if (inside.isEmpty()) {
    return 1.0;
  }
  int64_t black = 0;
  int64_t all = 0;
  for (int y = inside.top(); y <= inside.bottom(); y += 2) {
    for (int x = inside.left(); x <= inside.right(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      black += qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24 ? 1 : 0;
      ++all;
    }
  }
  return double(black) / double(all);
}

// Picks the tray menu's item `text` where it shows, as a click on it does:
// the menu closes, then the item acts.
bool pick(StatusItemController& item, const QString& text) {
  item.showMenu();
  QMenu* menu = item.menu();
  if (menu == nullptr) {
    return false;
  }
  for (QAction* action : menu->actions()) {
    if (action->isVisible() && action->text() == text) {
      menu->hide();
      action->trigger();
      return true;
    }
  }
  menu->hide();
  return false;
}

// The tray menu's items, in this process's app: each window opened, iconified
// and asked for again by its item.
void trayMenu() {
  XWindows x;
  QTemporaryDir folder;
  QDir().mkpath(folder.filePath(QStringLiteral("d")));
  const LaunchOptions options =
      LaunchOptions::parse({"--db", folder.filePath(QStringLiteral("d/q.sqlite")).toStdString()},
                           folder.path().toStdString());
  auto app = std::make_unique<QuillmereApp>(
      QuillmereApp::Launch{options, folder.path().toStdString(), platform::processEnvironment(), std::nullopt});
  StatusItemController& item = app->statusItem();
  // The tray takes the icon; the collector cannot be set up without a
  // systemd user manager, so the menu offers the welcome window.
  check(waitFor([&] { return item.backend().hasButton(); }), "the tray shows the icon");
  WindowRouter& windows = app->windows();
  const struct {
    const char* name;
    QString item;
    std::function<QWidget*()> window;
  } cases[] = {
      {"welcome", QStringLiteral("Set Up Collection\u2026"), [&] { return windows.firstRunWindow(); }},
      {"main", QStringLiteral("Open Quillmere"), [&] { return windows.mainWindow(); }},
      {"settings", QStringLiteral("Settings\u2026"), [&] { return windows.settingsWindow(); }},
  };
  for (const auto& test : cases) {
    const std::string name = test.name;
    // The welcome window may have opened by itself at launch; the others open
    // once their item is picked (offered once the collector's state is known).
    QWidget* window = nullptr;
    bool picked = false;
    check(waitFor([&] {
            window = test.window();
            if (window != nullptr && window->isVisible()) {
              return true;
            }
            picked = picked || pick(item, test.item);
            return false;
          }),
          name + ": the window opens");
    if (window == nullptr) {
      continue;
    }
    const auto id = xcb_window_t(window->winId());
    check(waitFor([&] { return onScreen(x, id); }), name + ": on screen and active");
    check(iconify(x, id) && waitFor([&] { return window->isMinimized(); }), name + ": iconified");
    check(pick(item, test.item), name + ": the menu offers the item again");
    check(waitFor([&] { return onScreen(x, id); }), name + ": back on screen and active after the menu item");
    shoot(x, id, "tray-menu-" + name);
  }

  // The main window on a virtual desktop the person has left.
  if (QWidget* main = windows.mainWindow(); main != nullptr && x.currentDesktop()) {
    const auto id = xcb_window_t(main->winId());
    x.showDesktop(*x.currentDesktop() + 1);
    check(waitFor([&] { return !x.viewable(id); }), "main: left on another desktop");
    check(pick(item, QStringLiteral("Open Quillmere")), "main: the menu offers \"Open Quillmere\"");
    check(waitFor([&] { return onScreen(x, id); }), "main: back on screen and active from another desktop");
    shoot(x, id, "tray-menu-main-from-another-desktop");
  }
  // What the last steps asked ends while the app is there to take it.
  smoke::settle();
  app.reset();
  smoke::settle();
}

// The real app with its main window iconified, and a second launch with a
// link.
void secondLaunch(const QString& program) {
  XWindows x;
  QTemporaryDir folder;
  const QProcessEnvironment environment = isolatedHomeEnvironment(folder);
  const QStringList common{"--debug-log", "--leave-collector", "--db", folder.filePath(QStringLiteral("d/q.sqlite"))};
  QProcess app;
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(program, common + QStringList{"--open-window", "now"});
  if (!app.waitForStarted(10000)) {
    check(false, "second launch: the app starts");
    return;
  }
  std::optional<xcb_window_t> window;
  check(waitFor([&] {
          window = x.client(uint32_t(app.processId()), "Quillmere");
          return window && onScreen(x, *window);
        }),
        "second launch: the main window is on screen and active");
  if (window) {
    check(iconify(x, *window), "second launch: the main window is iconified");
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, common + QStringList{"quillmere://section/week"});
    check(second.waitForFinished(stepTime) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
          "second launch: hands its link over and ends");
    check(waitFor([&] { return onScreen(x, *window); }),
          "second launch: the main window is back on screen and active");
    shoot(x, *window, "second-launch-main");
    // Settings asked for by a link while the main window is open.
    QProcess settingsLink;
    settingsLink.setProcessEnvironment(environment);
    settingsLink.setProcessChannelMode(QProcess::ForwardedChannels);
    settingsLink.start(program, common + QStringList{"quillmere://section/settings"});
    check(settingsLink.waitForFinished(stepTime) && settingsLink.exitStatus() == QProcess::NormalExit &&
              settingsLink.exitCode() == 0,
          "settings link: hands its link over and ends");
    std::optional<xcb_window_t> settings;
    check(waitFor([&] {
            settings = x.client(uint32_t(app.processId()), SettingsView::title);
            return settings && onScreen(x, *settings);
          }),
          "settings link: Settings is on screen and active");
    if (settings) {
      shoot(x, *settings, "settings-link");
      const std::optional<XWindows::Area> area = x.area(*settings);
      const QRect inside = area ? QRect(area->x, area->y, area->width, area->height) : QRect();
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      const QImage own = QGuiApplication::primaryScreen()->grabWindow(WId(*settings)).toImage();
      own.save(out + QStringLiteral("/settings-link-window-%1x%2.png").arg(screen.width()).arg(screen.height()));
      const double onScreenBlack = blackShare(screen, inside);
      const double ownBlack = blackShare(own, own.rect());
      std::printf("settings link: black share on the screen %.2f, in its own grab %.2f\n", onScreenBlack, ownBlack);
      check(onScreenBlack < 0.5, "settings link: Settings on the screen is not mostly black");
      check(ownBlack < 0.5, "settings link: the grab of Settings' own window is not mostly black");
    }
  }
  app.kill();
  app.waitForFinished(10000);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = smoke::cannotRun(argc, argv, "window return")) {
    return *status;
  }
  QTemporaryDir home;
  isolateThisProcess(home);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  if (!XWindows().connected()) {
    std::fprintf(stderr, "window return: no connection to the X display\n");
    return 1;
  }
  out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  trayMenu();
  secondLaunch(QString::fromLocal8Bit(argv[1]));
  std::printf("window return: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
