#pragma once

#include <functional>
#include <string>

#include "ui/features/settings/RecordingSettings.h"

// What the Settings window asks of the collector control: each button calls
// one of these and the host runs the work, answering with new settings.
struct RecordingActions {
  std::function<void(RecordingSettings::Action)> perform;
  std::function<void()> installCommandLine;
  std::function<void()> removeCommandLine;
  // The guide's id ("claudeCode", "codex").
  std::function<void(const std::string&)> installGuide;
  std::function<void(const std::string&)> removeGuide;
  std::function<void()> removeLegacy;
  // True also moves the recorded history and the log to the Trash.
  std::function<void(bool)> uninstall;
  std::function<void()> downloadUpdate;
  std::function<void()> setDatabaseAside;

  // Every callback does nothing.
  static RecordingActions none();
};
