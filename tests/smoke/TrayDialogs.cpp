// The tray menu of the real app, on a real X display (Xvfb with openbox and
// trayer, started around this program by window-return). The first right
// click on the icon after launch, a real one through the X server, opens the
// menu, and it stays open while the collector's state it reads as it shows
// changes (a collector started from a terminal meanwhile); it showed nothing
// when its items were built again under the pointer. "Check for Updates…" clicked in the open tray menu, as a person clicks it
// from the app's event loop, shows its alert while the click returns (no
// event loop of its own runs in the menu's handler, which frees the closed
// menu under it), OK closes it, and the menu opens and works again, twice.
// "Settings…" and "Open Quillmere" open their windows; the popover's "…" menu
// and the main window's menu show the same alert the same way. Screenshots
// of the menu and the alert go to the folder given. Exit status 0 when all
// hold, 1 otherwise, 77 without an X display.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/FirstRunView.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/PopoverView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/SettingsView.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowRouter.h"
#include "platform/ProcessEnvironment.h"
#include "screens/PopoverMenu.h"
#include "screens/WindowMenu.h"
#include "tests/smoke/IsolatedHome.h"
#include "tests/smoke/SmokeSteps.h"
#include "tests/smoke/XWindows.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "ui/model/AppModel.h"

namespace {

using smoke::check;
using smoke::waitFor;

const QString updatesItem = QStringLiteral("Check for Updates\u2026");

QString out;
// The collector beside the app given.
QString collectorProgram;

// Runs `step` from this process's event loop, as the app's handlers run: a
// closed menu's deferred deletion counts on the loop it was asked in.
void fromEventLoop(const std::function<void()>& step) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    step();
    loop.quit();
  });
  loop.exec();
}

// The alert "Check for Updates…" shows, while it shows.
QMessageBox* shownAlert() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

void saveScreen(const std::string& name) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QString path =
      out + QStringLiteral("/%1-%2x%3.png").arg(QString::fromStdString(name)).arg(screen.width()).arg(screen.height());
  QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  std::printf("%s: %s\n", name.c_str(), path.toStdString().c_str());
}

// Clicks the shown menu's item `text` as a person does: the pointer moves
// onto it, presses and lets go. False when the menu shows no such item.
bool clickItem(QMenu& menu, const QString& text) {
  QAction* item = nullptr;
  for (QAction* action : menu.actions()) {
    if (action->isVisible() && action->text() == text) {
      item = action;
    }
  }
  if (item == nullptr) {
    return false;
  }
  const QPoint at = menu.actionGeometry(item).center();
  QPointer<QMenu> target(&menu);
  fromEventLoop([&] {
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
  });
  return true;
}

// "Check for Updates…" of a shown menu: the click returns while the alert
// shows, and OK closes the alert. Should the alert hold the click in a loop
// of its own, a timer ends it after a while and the check fails.
void updatesAlertFrom(QMenu& menu, const std::string& name, const std::optional<std::string>& shot) {
  QTimer release;
  release.setSingleShot(true);
  QObject::connect(&release, &QTimer::timeout, [] {
    if (QMessageBox* box = shownAlert()) {
      box->done(0);
    }
  });
  release.start(10000);
  const bool clicked = clickItem(menu, updatesItem);
  check(clicked && shownAlert() != nullptr, name + ": the click returns while the alert shows");
  release.stop();
  QMessageBox* box = shownAlert();
  if (box == nullptr) {
    return;
  }
  if (shot) {
    // Once the window manager shows it and it is drawn.
    waitFor([box] { return box->windowHandle() != nullptr && box->windowHandle()->isExposed(); });
    QTest::qWait(300);
    saveScreen(*shot);
  }
  QPointer<QMessageBox> closing(box);
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  fromEventLoop([&] { QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center()); });
  check(waitFor([&] { return closing.isNull(); }), name + ": OK closes the alert");
}

// The first right click on the tray icon, as the mouse makes it, while a
// collector started from a terminal after launch records to the app's
// database: the menu opens, reads the collector's new state as it shows and
// stays open, the same menu, with the items of that state.
void firstRightClick(QuillmereApp& app, const QString& database) {
  StatusItemController& item = app.statusItem();
  const std::shared_ptr<CollectorController> collector = app.model().collector();
  if (!collector) {
    check(false, "first right click: the app has a collector controller");
    return;
  }
  QProcess terminal;
  terminal.setProcessChannelMode(QProcess::MergedChannels);
  // It takes no sample before the click and writes none: the checks after
  // this one see the database as it was.
  terminal.start(collectorProgram, {"--db", database, "--interval", "600"});
  check(waitFor([&] { return terminal.readAll().contains("recording to"); }),
        "first right click: a collector started from a terminal records");
  check(collector->state().kind != CollectorState::Kind::startedOutside,
        "first right click: the app has not read that collector yet");

  XWindows x;
  const QPoint icon = item.backend().geometry().center();
  check(x.click(icon.x(), icon.y(), 3), "first right click: clicked");
  QPointer<QMenu> menu;
  check(waitFor([&] {
          menu = item.menu();
          return menu && menu->isVisible();
        }),
        "first right click: the menu shows");
  check(waitFor([&] { return collector->state().kind == CollectorState::Kind::startedOutside; }),
        "first right click: the menu read the collector's new state");
  // The menu's items follow in the next turn; the window manager and the
  // tray had their time to close it too.
  QTest::qWait(1500);
  const bool shown = menu && menu->isVisible() && item.menu() == menu && x.viewable(xcb_window_t(menu->winId()));
  check(shown, "first right click: the same menu is still on screen");
  if (shown) {
    saveScreen("tray-menu-first-right-click");
    bool offersSetUp = false;
    for (const QAction* action : menu->actions()) {
      offersSetUp = offersSetUp || (action->isVisible() && action->text() == QStringLiteral("Set Up Collection\u2026"));
    }
    check(!offersSetUp, "first right click: the menu no longer offers to set up collection");
    menu->hide();
  }
  check(waitFor([&] { return menu.isNull(); }), "first right click: the closed menu is gone");
  terminal.kill();
  terminal.waitForFinished(smoke::stepTime);
}

void trayDialogs() {
  QTemporaryDir folder;
  QDir().mkpath(folder.filePath(QStringLiteral("d")));
  const QString database = folder.filePath(QStringLiteral("d/q.sqlite"));
  const LaunchOptions options =
      LaunchOptions::parse({"--db", database.toStdString()}, folder.path().toStdString());
  auto app = std::make_unique<QuillmereApp>(
      QuillmereApp::Launch{options, folder.path().toStdString(), platform::processEnvironment(), std::nullopt});
  StatusItemController& item = app->statusItem();
  check(waitFor([&] { return item.backend().geometry().isValid(); }), "the tray shows the icon");
  WindowRouter& windows = app->windows();
  // The welcome window opens by itself (no systemd user manager answers);
  // it stays out of the way here. The window manager's focus change after it
  // closed would close a menu opened meanwhile.
  if (waitFor([&] { return windows.firstRunWindow() != nullptr && windows.firstRunWindow()->isVisible(); })) {
    windows.firstRunWindow()->close();
    waitFor([] { return QApplication::activeWindow() == nullptr; });
    QTest::qWait(500);
  }
  firstRightClick(*app, database);

  // Twice: the app crashed when the menu opened after the first alert.
  for (int round = 1; round <= 2; ++round) {
    const std::string name = "tray menu, round " + std::to_string(round);
    item.showMenu();
    QPointer<QMenu> menu = item.menu();
    check(waitFor([&] { return menu && menu->isVisible(); }), name + ": the menu shows");
    if (!menu) {
      continue;
    }
    if (round == 1) {
      waitFor([&] { return menu && menu->windowHandle() != nullptr && menu->windowHandle()->isExposed(); });
      QTest::qWait(300);
      saveScreen("tray-menu");
    }
    // It reads the collector's state as it shows, which may differ.
    if (!menu) {
      check(false, name + ": the menu stays open");
      continue;
    }
    updatesAlertFrom(*menu, name, round == 1 ? std::optional<std::string>("tray-menu-alert") : std::nullopt);
    check(waitFor([&] { return menu.isNull(); }), name + ": the closed menu is gone");
  }

  // The items that open windows.
  const struct {
    QString item;
    std::function<QWidget*()> window;
  } openers[] = {
      {QStringLiteral("Settings\u2026"), [&] { return windows.settingsWindow(); }},
      {QStringLiteral("Open Quillmere"), [&] { return windows.mainWindow(); }},
  };
  for (const auto& opener : openers) {
    const std::string name = "tray menu, " + opener.item.toStdString();
    item.showMenu();
    QPointer<QMenu> menu = item.menu();
    check(waitFor([&] { return menu && menu->isVisible(); }) && clickItem(*menu, opener.item), name + ": clicked");
    check(waitFor([&] { return opener.window() != nullptr && opener.window()->isVisible(); }),
          name + ": its window shows");
  }

  // The popover's "…" menu.
  item.togglePopover();
  check(waitFor([&] { return item.isPopoverShown(); }), "popover: shows");
  if (auto* more = item.popover().findChild<PopoverMenu*>()) {
    fromEventLoop([&] { QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center()); });
    QMenu* menu = more->findChild<QMenu*>();
    check(menu != nullptr && waitFor([&] { return menu->isVisible(); }), "popover: the \u2026 menu shows");
    if (menu != nullptr) {
      updatesAlertFrom(*menu, "popover menu", std::nullopt);
    }
  } else {
    check(false, "popover: has its \u2026 menu");
  }

  // The main window's own menu.
  if (QWidget* main = windows.mainWindow(); main != nullptr && main->findChild<WindowMenu*>() != nullptr) {
    WindowMenu* menu = main->findChild<WindowMenu*>();
    menu->popup(main->mapToGlobal(QPoint(20, 20)));
    check(waitFor([&] { return menu->isVisible(); }), "window menu: shows");
    updatesAlertFrom(*menu, "window menu", std::nullopt);
  } else {
    check(false, "window menu: the main window has it");
  }
  // What the last steps asked ends while the app is there to take it.
  smoke::settle();
  app.reset();
  smoke::settle();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "tray dialogs: skipped, no X display (run it with tests/smoke/window-return)\n");
    return 77;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <Quillmere program> <folder for the screenshots>\n", argv[0]);
    return 2;
  }
  // Each line as it is written, also when the app crashes under the check.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QTemporaryDir home;
  isolateThisProcess(home);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  collectorProgram = QFileInfo(QString::fromLocal8Bit(argv[1])).dir().filePath(QStringLiteral("../Helpers/quillmered"));
  trayDialogs();
  std::printf("tray dialogs: %d failed\n", smoke::failures);
  return smoke::failures == 0 ? 0 : 1;
}
