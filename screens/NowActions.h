#pragma once

#include <functional>
#include <string>

// What the Now section asks of its host, each with a finding's id: hand the
// finding to the user's coding agent, or open it in the Findings section.
struct NowActions {
  // True when the prompt went to the clipboard because no agent was opened:
  // the button then says so for a moment.
  std::function<bool(const std::string& findingID)> analyze;
  std::function<void(const std::string& findingID)> openFinding;
};
