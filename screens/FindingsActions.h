#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/FindingStatus.h"
#include "ui/foundations/agent/AgentChoice.h"

// What the finding detail card may ask of the findings host. Every callback
// takes the finding's id; an empty callback does nothing.
struct FindingsActions {
  // The agent prompt for the finding, as the prompt preview shows it.
  std::function<std::string(const std::string& findingID)> prompt;
  // Puts the finding's prompt where the user can paste it.
  std::function<void(const std::string& findingID)> copyPrompt;
  // Records a new status for the finding.
  std::function<void(const std::string& findingID, FindingStatus status)> setStatus;
  // The coding agents that can be opened, in the order to offer them.
  std::vector<AgentChoice> agents;
  // The agent offered first.
  std::optional<QString> preferredAgentID;
  // Hands the finding's prompt to the chosen agent.
  std::function<void(const std::string& findingID, const QString& agentID)> openInAgent;
};
