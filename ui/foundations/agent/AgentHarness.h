#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The coding agents the app can hand a prompt to. The case order is also the
// order of preference when the user chose none.
enum class AgentHarness { claudeCode, claudeApp, codex, cursor, vsCodeClaude, vsCodeCopilot, zed };

// The raw value: the case's name ("claudeCode", …, "zed").
std::string_view toString(AgentHarness agent);
// The case of exactly that raw value, or none.
std::optional<AgentHarness> parseAgentHarness(std::string_view text);

namespace AgentHarnesses {

inline constexpr std::array<AgentHarness, 7> all{AgentHarness::claudeCode,   AgentHarness::claudeApp,
                                                 AgentHarness::codex,        AgentHarness::cursor,
                                                 AgentHarness::vsCodeClaude, AgentHarness::vsCodeCopilot,
                                                 AgentHarness::zed};

// The outside products' own names that their links and installs use.
// The desktop-file id of the Claude desktop app.
inline constexpr std::string_view claudeDesktopAppID = "com.anthropic.claudefordesktop";
// The Claude Code extension of VS Code: its links' authority and the start
// of its folder's name under ~/.vscode/extensions.
inline constexpr std::string_view claudeCodeExtensionID = "anthropic.claude-code";
// The authority of Cursor's deep links.
inline constexpr std::string_view cursorLinkAuthority = "anysphere.cursor-deeplink";

// How long a prompt an agent's link may carry.
struct PromptLimit {
  enum class Counted {
    characters,     // user-perceived characters of the prompt
    encodedLength,  // the length of the percent-encoded prompt
  };
  Counted counted = Counted::characters;
  size_t maximum = 0;

  friend bool operator==(const PromptLimit&, const PromptLimit&) = default;
};

// "Claude Code", "Claude Code in Claude", "Codex", "Cursor",
// "Claude Code in VS Code", "Copilot in VS Code", "Zed".
std::string_view displayName(AgentHarness agent);
// A link that the agent's app must be able to open to count as installed.
std::string probeURL(AgentHarness agent);
// None for the agents whose links take any length.
std::optional<PromptLimit> promptLimit(AgentHarness agent);

// The link that opens the agent with the prompt (line breaks "\r\n" made
// "\n" first) and, for the agents that take one, the folder (a file-system
// path); none when the prompt is over the agent's limit.
std::optional<std::string> deepLink(AgentHarness agent, std::string_view prompt, std::string_view folder);

// The stored agent (a raw value) when it is installed; else the first
// installed agent in case order; none when nothing is installed.
std::optional<AgentHarness> preferred(const std::vector<AgentHarness>& installed,
                                      const std::optional<std::string>& stored);

}  // namespace AgentHarnesses
