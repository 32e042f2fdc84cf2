/*
 * Pins down the agents' fixed table: position in AgentHarnesses::all, raw value, display name and
 * probe URL. It also checks the deep link each agent is given for a prompt and folder, covering
 * percent-encoding, line-break normalising and per-agent length limits where a too-long prompt
 * yields no link. Finally, it checks how a stored choice picks among installed agents.
 */
#include "ui/foundations/agent/AgentHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>


namespace agent_harness_test {

using Agent = AgentHarness;

// Concatenates piece count times. A count of 0 gives an empty string.
std::string repeated(std::string_view piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

TEST(AgentHarnessTest, RawValuesNamesAndProbes) {
  const std::vector<std::tuple<Agent, std::string, std::string, std::string>> table{
      {Agent::claudeCode, "claudeCode", "Claude Code", "claude-cli://open"},
      {Agent::claudeApp, "claudeApp", "Claude Code in Claude", "claude://code/new"},
      {Agent::codex, "codex", "Codex", "codex://threads/new"},
      {Agent::cursor, "cursor", "Cursor", "cursor://anysphere.cursor-deeplink/prompt"},
      {Agent::vsCodeClaude, "vsCodeClaude", "Claude Code in VS Code", "vscode://agents/new"},
      {Agent::vsCodeCopilot, "vsCodeCopilot", "Copilot in VS Code", "vscode://agents/new"},
      {Agent::zed, "zed", "Zed", "zed://agent"},
  };
  // Stops the test on a size mismatch so that all[i] below stays in range.
  ASSERT_EQ(AgentHarnesses::all.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& [agent, raw, name, probe] = table[i];
    EXPECT_EQ(AgentHarnesses::all[i], agent);
    EXPECT_EQ(toString(agent), raw);
    EXPECT_EQ(parseAgentHarness(raw), agent);
    EXPECT_EQ(AgentHarnesses::displayName(agent), name);
    EXPECT_EQ(AgentHarnesses::probeURL(agent), probe);
  }
  // Parsing matches raw values exactly, so the display-cased "Zed" and the empty string give no
  // agent.
  EXPECT_EQ(parseAgentHarness("Zed"), std::nullopt);
  EXPECT_EQ(parseAgentHarness(""), std::nullopt);
}

TEST(AgentHarnessTest, DeepLinks) {
  const std::string folder = "/home/al/Library/Application Support/Quillmere/Agent";
  // The folder encoded: "/" becomes %2F and each space becomes %20.
  const std::string f = "%2Fhome%2Fal%2FLibrary%2FApplication%20Support%2FQuillmere%2FAgent";
  const std::string prompt = "Why? 100% & more";
  // "?" becomes %3F, "%" becomes %25, "&" becomes %26 and each space becomes %20.
  const std::string p = "Why%3F%20100%25%20%26%20more";
  struct Case {
    Agent agent;
    std::string prompt;
    std::optional<std::string> link;
  };
  const std::string fiveThousand = repeated("a", 5000);
  // 4990 letters and ten Windows line breaks: 5010 characters as given,
  // 5000 once the breaks are single line feeds.
  const std::string windowsBreaks = repeated("a", 4990) + repeated("\r\n", 10);
  // Each "\r\n" is expected as a single encoded line feed, %0A.
  const std::string unixBreaks = repeated("a", 4990) + repeated("%0A", 10);
  // Grapheme clusters count, not bytes or scalars: "e" with a combining acute.
  const std::string combining = repeated("e\xCC\x81", 5000);
  // Limits seen in the table: Claude Code takes 5000 characters and fails at 5001. The Claude app
  // takes 14336 and fails at 14337. Codex still takes 20000. Cursor takes 10000 ASCII characters
  // but not 4000 "é". Parameter order differs by agent (cwd before q, q before folder).
  const std::vector<Case> table{
      {Agent::claudeCode, prompt, "claude-cli://open?cwd=" + f + "&q=" + p},
      {Agent::claudeCode, fiveThousand, "claude-cli://open?cwd=" + f + "&q=" + fiveThousand},
      {Agent::claudeCode, fiveThousand + "a", std::nullopt},
      {Agent::claudeCode, windowsBreaks, "claude-cli://open?cwd=" + f + "&q=" + unixBreaks},
      {Agent::claudeCode, combining, "claude-cli://open?cwd=" + f + "&q=" + repeated("e%CC%81", 5000)},
      {Agent::claudeApp, prompt, "claude://code/new?q=" + p + "&folder=" + f},
      {Agent::claudeApp, repeated("a", 14336), "claude://code/new?q=" + repeated("a", 14336) + "&folder=" + f},
      {Agent::claudeApp, repeated("a", 14337), std::nullopt},
      {Agent::codex, prompt, "codex://threads/new?prompt=" + p + "&path=" + f},
      {Agent::codex, repeated("a", 20000), "codex://threads/new?prompt=" + repeated("a", 20000) + "&path=" + f},
      {Agent::cursor, prompt, "cursor://anysphere.cursor-deeplink/prompt?text=" + p},
      {Agent::cursor, repeated("a", 10000), "cursor://anysphere.cursor-deeplink/prompt?text=" + repeated("a", 10000)},
      // 4000 characters of two bytes each encode to 24000.
      {Agent::cursor, repeated("é", 4000), std::nullopt},
      {Agent::vsCodeClaude, prompt, "vscode://anthropic.claude-code/open?prompt=" + p},
      {Agent::vsCodeCopilot, prompt,
       "vscode://agents/new?prompt=" + p +
           "&workspace=file%3A%2F%2F%2Fhome%2Fal%2FLibrary%2FApplication%2520Support%2FQuillmere%2FAgent%2F"},
      {Agent::zed, prompt, "zed://agent?prompt=" + p},
  };
  for (const Case& c : table) {
    // Names the agent and the prompt's byte count, since the prompts themselves are too long to
    // print.
    SCOPED_TRACE(std::string(toString(c.agent)) + " with " + std::to_string(c.prompt.size()) + " bytes");
    EXPECT_EQ(AgentHarnesses::deepLink(c.agent, c.prompt, folder), c.link);
  }
}

TEST(AgentHarnessTest, PreferredAgent) {
  const std::vector<Agent> codexAndZed{Agent::codex, Agent::zed};
  // A stored raw value that names an agent in the list wins.
  EXPECT_EQ(AgentHarnesses::preferred(codexAndZed, "zed"), Agent::zed);
  // A stored value not in the list, or no stored value, falls back to the first agent in case
  // order.
  EXPECT_EQ(AgentHarnesses::preferred(codexAndZed, "cursor"), Agent::codex);
  EXPECT_EQ(AgentHarnesses::preferred(codexAndZed, std::nullopt), Agent::codex);
  EXPECT_EQ(AgentHarnesses::preferred(codexAndZed, "something else"), Agent::codex);
  // Case order decides, not the order of the list given.
  EXPECT_EQ(AgentHarnesses::preferred({Agent::zed, Agent::claudeApp}, std::nullopt), Agent::claudeApp);
  // An empty list prefers nothing, even when a choice is stored.
  EXPECT_EQ(AgentHarnesses::preferred({}, "zed"), std::nullopt);
  EXPECT_EQ(AgentHarnesses::preferred({}, std::nullopt), std::nullopt);
}

}  // namespace agent_harness_test
