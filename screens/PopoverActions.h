#pragma once

#include <functional>
#include <string>

// What the popover's controls ask of its host. An empty callback does
// nothing; an empty `checkForUpdates` also means the app has no updater, and
// the popover then offers no update item, dot or wording.
struct PopoverActions {
  // Opens the main window at Now.
  std::function<void()> openDetails;
  // Hands the findings prompt to a coding agent.
  std::function<void()> analyze;
  // Opens the finding with that id.
  std::function<void(const std::string& findingID)> openFinding;
  // Opens the Settings window.
  std::function<void()> openSettings;
  // Asks the update framework for a newer version; empty without an updater.
  std::function<void()> checkForUpdates;
  // Quits the app.
  std::function<void()> quit;

  // Every callback does nothing, and there is no update check.
  static PopoverActions none();

  // Actions that call, at the time of each call, the callback of that name
  // in whatever `current` returns. Views that keep their children across
  // updates hand these down, so a child never holds an outdated callback.
  // Its `checkForUpdates` is always set and does nothing while the current
  // one is empty.
  static PopoverActions forwarding(std::function<const PopoverActions&()> current);

  // Runs a callback when there is one. The callback is copied first: the host
  // may hand in new actions before it returns.
  template <typename Callback, typename... Args>
  static void call(const Callback& callback, const Args&... args) {
    if (const Callback copy = callback) {
      copy(args...);
    }
  }
};
