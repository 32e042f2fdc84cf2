#pragma once

#include <string_view>

// The sign that a prompt went to the clipboard because no coding agent was
// opened with it: the button that asked says so for a moment, "No agent
// found: prompt copied" when no coding agent is installed, else (the agent
// could not take it, and its app opens without it) "Prompt copied".
namespace PromptCopied {

inline constexpr std::string_view title = "Prompt copied";
inline constexpr std::string_view noAgentTitle = "No agent found: prompt copied";
inline constexpr int shownMilliseconds = 1500;

// The words for a prompt that went to the clipboard.
constexpr std::string_view titleFor(bool agentFound) { return agentFound ? title : noAgentTitle; }

}  // namespace PromptCopied
