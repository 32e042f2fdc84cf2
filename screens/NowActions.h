#pragma once

#include <functional>
#include <string>

// What the Now section asks of its host, each with a finding's id: hand the
// finding to the user's coding agent, or open it in the Findings section.
struct NowActions {
  std::function<void(const std::string& findingID)> analyze;
  std::function<void(const std::string& findingID)> openFinding;
};
