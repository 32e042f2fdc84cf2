#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/LoginItemState.h"
#include "screens/RecordingActions.h"
#include "ui/foundations/agent/AgentChoice.h"
#include "ui/features/settings/RecordingSettings.h"

// The host's side of the Settings window: the values it shows that can change
// while the window is open, and the callbacks through which every change
// leaves the window.
struct SettingsControls {
  LoginItemState loginItem = LoginItemState::disabled;
  std::function<void(bool)> setLoginItem;
  std::function<void()> openLoginItems;
  // The agents that accept a prompt link, in the host's order.
  std::vector<AgentChoice> agents;
  std::optional<QString> preferredAgentID;
  std::function<void(const QString&)> setAgent;
  // The folder agents work in, the home folder written as "~".
  std::string agentFolder;
  std::function<void()> revealAgentFolder;
  RecordingSettings recording;
  RecordingActions actions;
  bool showsShortStatus = true;
  std::function<void(bool)> setShortStatus;
  // False once the machine is known to have no battery (BatteryPresence):
  // the short status, which tells the time left during a fast drain, is then
  // not offered. The stored setting stays as it is.
  bool hasBattery = true;

  // For previews: open at login, Claude Code (preferred) and Codex, the
  // sample recording settings, short status on, a battery, callbacks that do
  // nothing.
  static const SettingsControls& sample();
};
