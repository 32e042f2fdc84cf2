#pragma once

#include <functional>
#include <optional>
#include <string>

// What the Now section asks of its host, each with a finding's id: hand the
// finding to the user's coding agent, or open it in the Findings section.
struct NowActions {
  // When the prompt went to the clipboard because no agent was opened, what
  // the button then says for a moment (PromptCopied); none when an agent
  // took it.
  std::function<std::optional<std::string>(const std::string& findingID)> analyze;
  std::function<void(const std::string& findingID)> openFinding;
};
