#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/foundations/services/CancellationToken.h"

class AppModel;
class StatusItemController;
class UserDefaults;

// The app's anchor for what must run from the first moment, whether or not a
// tray shows the status item: it hands the status item the two window
// openers, runs the three launch tasks (the menu-bar check loop, the
// collector's launch check with the first-run window, the launch window of
// "--open-window") and opens the main window and Settings whenever the model
// asks for them. Made once at launch; `start` runs once.
class AppBridge final : public QObject {
  Q_OBJECT

 public:
  // The window scenes: "main" and "first-run".
  static constexpr std::string_view mainWindow = "main";
  static constexpr std::string_view firstRunWindow = "first-run";

  struct Windows {
    std::function<void(std::string_view id)> openWindow;
    std::function<void()> openSettings;
    // Brings the app to the front.
    std::function<void()> activate;
    // Where the welcome window's last cause is kept; none keeps nothing, so
    // the window opens for every cause at every launch.
    UserDefaults* defaults = nullptr;
  };

  // `controller` may be null (no status item made).
  AppBridge(AppModel& model, StatusItemController* controller, Windows windows, QObject* parent = nullptr);
  // Ends the menu-bar check loop.
  ~AppBridge() override;

  // Sets the status item's openers, starts the launch tasks and the Settings
  // request at launch, answers the window and Settings requests the model
  // raised before (once each), and from now on answers every new one. A
  // second call does nothing.
  void start();
  bool isStarted() const { return started_; }

 private:
  void collectorCheck();
  void launchWindow();
  void settingsAtLaunch();
  void openWindowForLink();
  void openSettingsForLink();

  AppModel& model_;
  StatusItemController* controller_;
  Windows windows_;
  bool started_ = false;
  CancellationToken menuBarChecks_;
};
