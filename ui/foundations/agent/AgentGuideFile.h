#pragma once

#include <string>
#include <string_view>
#include <vector>

// The skill file "SKILL.md" that tells a coding agent how to use the
// command-line tool. The app recognizes its own files by a marker line and
// never replaces or removes anything else.
struct AgentGuideFile {
  enum class Agent { claudeCode, codex };
  enum class State { installed, notInstalled, occupied };

  // The line that marks a guide as written by the app.
  static const std::string marker;
  // The whole file: front matter, marker line, body.
  static const std::string content;

  Agent agent = Agent::claudeCode;
  std::string home;

  // The guides of both agents, Claude Code first.
  static std::vector<AgentGuideFile> all(const std::string& home);

  static std::string_view rawValue(Agent agent);
  static std::string_view displayName(Agent agent);
  // The agent's raw value.
  std::string_view id() const { return rawValue(agent); }

  // home + "/.claude" or home + "/.codex".
  std::string agentFolder() const;
  // The agent folder + "/skills/quillmere/SKILL.md".
  std::string path() const;
  // The path with the home folder shown as "~".
  std::string displayPath() const;

  // Never fails. A file that exists but cannot be read counts as occupied.
  State state() const;
  // Writes the guide (through a temporary file renamed into place). Throws
  // CollectorFileError over a file that is not the app's,
  // std::filesystem::filesystem_error when the file system refuses.
  void install() const;
  // Removes the app's guide and then its folder when that is empty.
  void remove() const;
  bool agentFolderExists() const;

  friend bool operator==(const AgentGuideFile&, const AgentGuideFile&) = default;
};
