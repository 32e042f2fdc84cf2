#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/foundations/agent/AgentGuideFile.h"
#include "ui/foundations/collector/CollectorState.h"
#include "ui/foundations/collector/CommandLineLink.h"
#include "ui/foundations/collector/UninstallPlan.h"

class CollectorController;
class FileManager;

// What the Settings window shows about the collector, the command-line tool
// and the agents' guide files, read from the controller each time the
// window is drawn.
struct RecordingSettings {
  // One agent guide, for an agent whose own folder exists.
  struct GuideRow {
    // "claudeCode" or "codex".
    std::string id;
    // "Claude Code" or "Codex".
    std::string agentName;
    // Home written as "~".
    std::string path;
    AgentGuideFile::State state = AgentGuideFile::State::notInstalled;

    friend bool operator==(const GuideRow&, const GuideRow&) = default;
  };

  // What the main button does.
  enum class Action { start, pause, resume, restart, openLoginItems };

  CollectorState state;
  // The running operation's title ("Pausing…"); absent while none runs.
  std::optional<std::string> activity;
  std::optional<std::string> error;
  // The error is the uninstall's: it is shown beside Uninstall.
  bool uninstallFailed = false;
  // Recording is paused although the state does not say so (PauseNote).
  std::optional<std::string> pauseNote;
  // Offer to remove the older collector: it is installed and the collector
  // service is enabled.
  bool legacyInstalled = false;
  // The service cannot run, but the collector run in a terminal can record
  // (TerminalCollector::records).
  bool terminalRecords = false;
  CommandLineLink::State commandLine;
  // Home written as "~".
  std::string commandLinePath;
  std::string commandLineManual;
  std::string commandLinePathHint;
  std::vector<GuideRow> guides;
  UninstallPlan uninstall;

  // Folder tests go through `fileManager`.
  static RecordingSettings make(const CollectorController& controller, const FileManager& fileManager);
  static RecordingSettings make(const CollectorController& controller);

  // The main button's title and action; none while an operation runs and for
  // a collector that cannot be used or that the app does not run.
  std::optional<std::pair<std::string, Action>> primaryAction() const;
  // The running operation's title, else the state's explanation and the
  // pause note.
  std::string detail() const;

  // A fixed example for previews: recording, the link and the Claude Code
  // guide installed.
  static const RecordingSettings& sample();

  friend bool operator==(const RecordingSettings&, const RecordingSettings&) = default;
};
