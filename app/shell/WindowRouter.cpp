/*
 * Creates each window on first request, holds it in a QPointer and routes every opening through
 * present, which marks it newest and brings it forward with WindowFront, saying whether it was
 * placed before. The main window gets the app menu when it is made. activate picks the newest
 * window if still shown, otherwise the first shown of main, Settings and first-run.
 */
#include "app/shell/WindowRouter.h"

#include <QMenu>
#include <QMenuBar>

#include <utility>

#include "app/shell/AppBridge.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/SettingsView.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemActions.h"
#include "app/shell/WindowFront.h"
#include "screens/WindowMenu.h"
#include "ui/model/AppModel.h"

WindowRouter::WindowRouter(AppModel& model, ShellServices& services, std::shared_ptr<LiveClock> clock,
                           StatusItemActions* statusItem, QObject* parent)
    : QObject(parent), model_(model), services_(services), clock_(std::move(clock)), statusItem_(statusItem) {}

WindowRouter::~WindowRouter() {
  // A QPointer reads null for a window already destroyed, so deleting it then does nothing.
  delete main_;
  delete firstRun_;
  delete settings_;
}

MainWindowView* WindowRouter::mainWindow() const { return main_; }
FirstRunView* WindowRouter::firstRunWindow() const { return firstRun_; }
SettingsView* WindowRouter::settingsWindow() const { return settings_; }

void WindowRouter::openWindow(std::string_view id) {
  if (id == AppBridge::mainWindow) {
    if (!main_) {
      main_ = new MainWindowView(model_, clock_, [this] { openSettings(); });
      // The app's own menu, before the View menu.
      QPointer<MainWindowView> window = main_;
      WindowMenu::Commands commands;
      commands.openSettings = [this] { openSettings(); };
      commands.closeWindow = [window] {
        if (window) {
          window->close();
        }
      };
      commands.quit = [services = &services_] {
        // Checked at call time, since the quit service may be empty.
        if (services->quit) {
          services->quit();
        }
      };
      // Without this service the menu is built with no update command.
      if (services_.makeUpdateMenuItem) {
        commands.checkForUpdates = services_.makeUpdateMenuItem(main_);
      }
      auto* appMenu = new WindowMenu(std::move(commands), main_);
      QMenuBar* bar = main_->menuBar();
      // value(0) gives null on an empty bar, and inserting before null appends the menu.
      bar->insertMenu(bar->actions().value(0), appMenu);
    }
    present(main_);
  } else if (id == AppBridge::firstRunWindow) {
    if (!firstRun_) {
      firstRun_ = new FirstRunView(model_, model_.collector(), services_, statusItem_);
    }
    present(firstRun_);
  }
}

void WindowRouter::openSettings() {
  if (!settings_) {
    settings_ = new SettingsView(model_, services_, statusItem_);
  }
  present(settings_);
}

void WindowRouter::present(QWidget* window) {
  newest_ = window;
  // Checked before inserting: the first presentation passes false and centres the window; later
  // ones keep its place.
  WindowFront::bringForward(*window, placed_.contains(window), trayIcon());
  placed_.insert(window);
}

QRect WindowRouter::trayIcon() const { return statusItem_ != nullptr ? statusItem_->iconGeometry() : QRect(); }

void WindowRouter::activate() {
  // Example: Settings opened last and then closed falls back to the main window if it is shown.
  QWidget* window = newest_ && newest_->isVisible() ? newest_.data() : nullptr;
  for (QWidget* candidate : {static_cast<QWidget*>(main_), static_cast<QWidget*>(settings_),
                             static_cast<QWidget*>(firstRun_)}) {
    if (!window && candidate && candidate->isVisible()) {
      window = candidate;
    }
  }
  if (window) {
    // Passing true keeps a shown window where it is, moving it only as far as needed.
    WindowFront::bringForward(*window, true, trayIcon());
  }
}
