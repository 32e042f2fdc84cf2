#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/LoginItemState.h"
#include "ui/foundations/environment/AppEnvironment.h"

class AgentHandOff;
class FileManager;
class LiveClock;
class QAction;
class QObject;
class UserDefaults;

// What the shell's hosts (status item, popover, windows) ask of the desktop
// and of the app's process-wide objects. The app fills it once from the real
// desktop (`standard`); tests put recorders in. Every function must be set.
struct ShellServices {
  // The process's one agent hand-off and user defaults; they outlive the hosts.
  AgentHandOff* agents = nullptr;
  UserDefaults* defaults = nullptr;
  FileManager* fileManager = nullptr;
  // The continuous clock of timed view state ("Prompt copied").
  std::shared_ptr<LiveClock> clock;
  // The user's home folder and the running app bundle.
  std::string home;
  std::string bundlePath;

  // Brings the app to the front: raises and focuses its newest shown window.
  std::function<void()> activate;
  // Ends the app.
  std::function<void()> quit;
  // The update glue: a check with its windows, a quiet probe, the version of
  // a known newer release, and a new "Check for Updates…" action.
  std::function<void()> checkForUpdates;
  std::function<void(Date)> probeUpdates;
  std::function<std::optional<std::string>()> availableUpdate;
  std::function<QAction*(QObject* parent)> makeUpdateMenuItem;
  // The app's own login item.
  std::function<LoginItemState()> loginItemState;
  std::function<LoginItemState(bool)> setLoginItem;
  std::function<void()> openLoginItems;
  // Shows a file selected in the file manager.
  std::function<void(const std::string& path)> revealFile;
  // Tells the person why what they asked for was not done: a warning with
  // its title and why.
  std::function<void(const std::string& title, const std::string& why)> sayNotDone;
  // Hands a link to the desktop.
  std::function<void(const std::string& url)> openURL;

  // The desktop, the update glue, the autostart entry (starting the app with
  // `loginArguments`) and the standard user defaults and file manager;
  // `agents` and `clock` as given.
  static ShellServices standard(AgentHandOff& agents, std::shared_ptr<LiveClock> clock,
                                std::vector<std::string> loginArguments);
};
