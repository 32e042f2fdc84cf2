/*
 * Maps each AgentHarness case to its raw text, display name, probe link, prompt-length limit and
 * deep link, and picks the preferred case. One texts table drives both toString and
 * parseAgentHarness, so a raw value stored from one parses back with the other. deepLink
 * normalizes line breaks, percent-encodes the prompt, checks it against promptLimit, and only then
 * builds the case's link. preferred combines a stored raw value with the installed list.
 */
#include "ui/foundations/agent/AgentHarness.h"

#include <algorithm>

#include <QString>
#include <QUrl>

#include "base/EnumText.h"
#include "base/PercentEncoding.h"
#include "base/UnicodeText.h"

namespace {

constexpr EnumText::Table<AgentHarness, 7> texts{{
    {AgentHarness::claudeCode, "claudeCode"},
    {AgentHarness::claudeApp, "claudeApp"},
    {AgentHarness::codex, "codex"},
    {AgentHarness::cursor, "cursor"},
    {AgentHarness::vsCodeClaude, "vsCodeClaude"},
    {AgentHarness::vsCodeCopilot, "vsCodeCopilot"},
    {AgentHarness::zed, "zed"},
}};

}  // namespace

std::string_view toString(AgentHarness agent) {
  return EnumText::text(texts, agent, AgentHarness::claudeCode);
}

std::optional<AgentHarness> parseAgentHarness(std::string_view text) {
  return EnumText::value(texts, text);
}

namespace AgentHarnesses {

namespace {

// Drops only the \r of each \r\n pair, so a lone \r stays. For example, "a\r\nb\rc" becomes
// "a\nb\rc".
std::string normalizingLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    result += text[i];
  }
  return result;
}

// The folder as a file URL ending in "/", in its percent-encoded form.
std::string folderURLText(std::string_view folder) {
  std::string path(folder);
  if (!path.ends_with('/')) {
    path += '/';
  }
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::string_view displayName(AgentHarness agent) {
  switch (agent) {
    case AgentHarness::claudeCode:
      return "Claude Code";
    case AgentHarness::claudeApp:
      return "Claude Code in Claude";
    case AgentHarness::codex:
      return "Codex";
    case AgentHarness::cursor:
      return "Cursor";
    case AgentHarness::vsCodeClaude:
      return "Claude Code in VS Code";
    case AgentHarness::vsCodeCopilot:
      return "Copilot in VS Code";
    case AgentHarness::zed:
      return "Zed";
  }
  // Reached only for a value outside the seven cases handled above.
  return "";
}

std::string probeURL(AgentHarness agent) {
  switch (agent) {
    case AgentHarness::claudeCode:
      return "claude-cli://open";
    case AgentHarness::claudeApp:
      return "claude://code/new";
    case AgentHarness::codex:
      return "codex://threads/new";
    case AgentHarness::cursor:
      return "cursor://" + std::string(cursorLinkAuthority) + "/prompt";
    case AgentHarness::vsCodeClaude:
    case AgentHarness::vsCodeCopilot:
      return "vscode://agents/new";
    case AgentHarness::zed:
      return "zed://agent";
  }
  return "";
}

// deepLink checks these before building a link. characters counts user-perceived characters of the
// normalized prompt; encodedLength counts the bytes of the percent-encoded prompt.
std::optional<PromptLimit> promptLimit(AgentHarness agent) {
  switch (agent) {
    case AgentHarness::claudeCode:
      return PromptLimit{PromptLimit::Counted::characters, 5000};
    case AgentHarness::claudeApp:
      return PromptLimit{PromptLimit::Counted::characters, 14336};
    case AgentHarness::cursor:
      return PromptLimit{PromptLimit::Counted::encodedLength, 10000};
    case AgentHarness::codex:
    case AgentHarness::vsCodeClaude:
    case AgentHarness::vsCodeCopilot:
    case AgentHarness::zed:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> deepLink(AgentHarness agent, std::string_view prompt, std::string_view folder) {
  const std::string normalized = normalizingLineBreaks(prompt);
  // Encoding follows normalization, so both the encodedLength check and the link see the text with
  // \n line breaks only.
  const std::string p = PercentEncoding::encoded(normalized);
  if (const std::optional<PromptLimit> limit = promptLimit(agent)) {
    const size_t length = limit->counted == PromptLimit::Counted::characters
                              ? UnicodeText::characterCount(normalized)
                              : p.size();
    // Exactly the maximum still passes. A 5000-character prompt makes a claudeCode link, while
    // 5001 gives none and open() falls back to the clipboard.
    if (length > limit->maximum) {
      return std::nullopt;
    }
  }
  // Only claudeCode, claudeApp, codex and vsCodeCopilot carry the folder. The other links carry
  // the prompt alone.
  const std::string f = PercentEncoding::encoded(folder);
  switch (agent) {
    case AgentHarness::claudeCode:
      return "claude-cli://open?cwd=" + f + "&q=" + p;
    case AgentHarness::claudeApp:
      return "claude://code/new?q=" + p + "&folder=" + f;
    case AgentHarness::codex:
      return "codex://threads/new?prompt=" + p + "&path=" + f;
    case AgentHarness::cursor:
      return "cursor://" + std::string(cursorLinkAuthority) + "/prompt?text=" + p;
    case AgentHarness::vsCodeClaude:
      return "vscode://" + std::string(claudeCodeExtensionID) + "/open?prompt=" + p;
    case AgentHarness::vsCodeCopilot:
      // The workspace value is the file URL text from folderURLText, encoded again as a query
      // value.
      return "vscode://agents/new?prompt=" + p + "&workspace=" + PercentEncoding::encoded(folderURLText(folder));
    case AgentHarness::zed:
      return "zed://agent?prompt=" + p;
  }
  return std::nullopt;
}

std::optional<AgentHarness> preferred(const std::vector<AgentHarness>& installed,
                                      const std::optional<std::string>& stored) {
  const auto isInstalled = [&](AgentHarness agent) {
    return std::find(installed.begin(), installed.end(), agent) != installed.end();
  };
  if (stored) {
    // A stored value that does not parse, or that names an agent not installed, is ignored and the
    // fallback below decides.
    if (const std::optional<AgentHarness> chosen = parseAgentHarness(*stored); chosen && isInstalled(*chosen)) {
      return chosen;
    }
  }
  // The fallback follows the order of all, not the order of installed. For example, installed
  // {zed, codex} with nothing stored gives codex.
  for (const AgentHarness agent : all) {
    if (isInstalled(agent)) {
      return agent;
    }
  }
  return std::nullopt;
}

}  // namespace AgentHarnesses
