/*
 * Collects what the Settings window's recording section shows into one snapshot taken from the
 * collector controller. From that snapshot it derives the primary button and the detail line.
 * `make` reads the state, any running activity, the last error and the pause note. It also reads
 * the command-line link, the agent guide files and the uninstall plan. `primaryAction` and
 * `detail` read only the snapshot's fields. `sample` returns one fixed snapshot, built on first
 * use.
 */
#include "ui/features/settings/RecordingSettings.h"

#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/collector/PauseNote.h"
#include "ui/foundations/collector/TerminalCollector.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/features/settings/SettingsContent.h"
#include "base/SystemWords.h"

RecordingSettings RecordingSettings::make(const CollectorController& controller, const FileManager& fileManager) {
  RecordingSettings settings;
  settings.state = controller.state();
  if (const std::optional<CollectorController::Activity>& activity = controller.activity()) {
    settings.activity = std::string(CollectorController::activityText(*activity));
  }
  settings.error = controller.lastError();
  // Set only when an error exists and the activity that last failed was uninstalling.
  settings.uninstallFailed =
      settings.error && controller.lastErrorActivity() == CollectorController::Activity::uninstalling;
  settings.pauseNote = PauseNote::of(controller);
  const CollectorFacts& facts = controller.facts();
  // The legacy install counts only while its registration is also enabled.
  settings.legacyInstalled = facts.legacyInstalled && facts.registration == AgentRegistration::enabled;
  settings.terminalRecords = TerminalCollector::records(facts, settings.state);

  const std::string& home = controller.filesHome();
  const CommandLineLink link = controller.commandLineLink();
  settings.commandLine = link.state();
  // Shown paths are shortened against the controller's files home.
  settings.commandLinePath = abbreviatingHome(link.linkPath(), home);
  settings.commandLineManual = link.manualCommand();
  settings.commandLinePathHint = link.pathHint();

  // A guide gets a row only when its agent's folder exists. Rows follow the order of
  // `AgentGuideFile::all`.
  for (const AgentGuideFile& guide : AgentGuideFile::all(home)) {
    if (fileManager.exists(guide.agentFolder())) {
      settings.guides.push_back(GuideRow{std::string(guide.id()), std::string(AgentGuideFile::displayName(guide.agent)),
                                         abbreviatingHome(guide.path(), home), guide.state()});
    }
  }
  settings.uninstall = controller.uninstallPlan();
  return settings;
}

RecordingSettings RecordingSettings::make(const CollectorController& controller) {
  // Uses the standard file manager; the other overload takes any file manager for the folder
  // checks.
  return make(controller, FileManager::standard());
}

std::optional<std::pair<std::string, RecordingSettings::Action>> RecordingSettings::primaryAction() const {
  // No button is offered while an activity runs.
  if (activity) {
    return std::nullopt;
  }
  switch (state.kind) {
    case CollectorState::Kind::stopped:
      return std::pair{std::string("Start"), Action::start};
    case CollectorState::Kind::firstRun:
    case CollectorState::Kind::notRegistered:
      return std::pair{std::string("Start Recording"), Action::start};
    case CollectorState::Kind::recording:
    case CollectorState::Kind::starting:
      return std::pair{std::string("Pause"), Action::pause};
    case CollectorState::Kind::paused:
      return std::pair{std::string("Resume"), Action::resume};
    case CollectorState::Kind::needsApproval:
      return std::pair{std::string("Open Service Folder…"), Action::openLoginItems};
    case CollectorState::Kind::outdated:
      return std::pair{std::string("Restart"), Action::restart};
    case CollectorState::Kind::unavailable:
    // These two states offer no button at all.
    case CollectorState::Kind::startedOutside:
      return std::nullopt;
  }
  // Reached only by a kind outside the listed cases.
  return std::nullopt;
}

std::string RecordingSettings::detail() const {
  if (activity) {
    // A running activity's text replaces both the state's explanation and the pause note.
    return *activity;
  }
  return pauseNote ? state.explanation() + " " + *pauseNote : state.explanation();
}

const RecordingSettings& RecordingSettings::sample() {
  // A function-local static: built on the first call, and the same object is returned on every
  // later call.
  static const RecordingSettings value = [] {
    RecordingSettings settings;
    settings.state = CollectorState::of(CollectorState::Kind::recording);
    settings.commandLine = CommandLineLink::State{CommandLineLink::State::Kind::installed, {}};
    settings.commandLinePath = "~/.local/bin/quillmere";
    settings.commandLineManual =
        "mkdir -p ~/.local/bin && ln -sT '/usr/local/lib/quillmere/Quillmere.app/Contents/Helpers/quillmere' "
        "~/.local/bin/quillmere";
    settings.commandLinePathHint = "export PATH=\"$HOME/.local/bin:$PATH\"";
    settings.guides = {
        GuideRow{"claudeCode", "Claude Code", "~/.claude/skills/quillmere/SKILL.md", AgentGuideFile::State::installed},
        GuideRow{"codex", "Codex", "~/.codex/skills/quillmere/SKILL.md", AgentGuideFile::State::notInstalled},
    };
    settings.uninstall.removesService = true;
    settings.uninstall.removesLoginItem = true;
    settings.uninstall.removesCommandLineLink = true;
    settings.uninstall.guides = {"~/.claude/skills/quillmere/SKILL.md"};
    settings.uninstall.removesLegacyAgent = false;
    settings.uninstall.dataFolder = "~/.local/share/Quillmere";
    settings.uninstall.trashesDataFolder = true;
    settings.uninstall.logFolder = "~/.local/state/Quillmere";
    settings.uninstall.trashesLogFolder = true;
    return settings;
  }();
  return value;
}
