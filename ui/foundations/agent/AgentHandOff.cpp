/*
 * Finds which coding agents' applications are present, offers them as choices and hands a prompt
 * to one. detect() asks applicationURL about every case, keeps the agents that pass, and stores
 * them in installed_ together with their app paths and the detection time. installed_ calls back
 * into installedChanged. open() picks the named or preferred agent, prepares the workspace folder,
 * remembers the choice in the user defaults and tries the agent's deep link. When no link opens,
 * it copies the prompt and starts the app recorded by the last detect(). choices() and that
 * fallback both read appPaths_, so they reflect only the latest detect().
 */
#include "ui/foundations/agent/AgentHandOff.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/foundations/program/DebugLog.h"
#include "base/UnicodeText.h"
#include "desktop/PathText.h"
#include "platform/FileMetadata.h"
#include "platform/HomeFolder.h"
#include "ui/foundations/agent/AgentWorkspace.h"
#include "ui/foundations/agent/PromptCopied.h"
#include "ui/foundations/services/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Raw values joined with ", " for the detection log line. For example, {claudeCode, zed} gives
// "claudeCode, zed", and an empty vector gives "".
std::string joined(const std::vector<AgentHarness>& agents) {
  std::string text;
  for (const AgentHarness agent : agents) {
    if (!text.empty()) {
      text += ", ";
    }
    text += toString(agent);
  }
  return text;
}

// Whether the folder can be listed and has an entry whose name starts with
// `prefix`.
bool folderHasEntryStartingWith(const std::string& folder, const std::string& prefix) {
  const std::optional<std::vector<std::string>> names = platform::directoryEntries(folder);
  return names && std::any_of(names->begin(), names->end(),
                              [&](const std::string& name) { return name.starts_with(prefix); });
}

// True only for a non-empty run of ASCII digits. So "140" passes, while "", "-1", " 7" and "3a"
// fail, and stoll never sees a sign, a space or a non-number.
bool isWholeDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

AgentHandOff::AgentHandOff(std::shared_ptr<AppWorkspace> workspace, std::shared_ptr<Pasteboard> pasteboard,
                           UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent),
      workspace_(std::move(workspace)),
      pasteboard_(std::move(pasteboard)),
      defaults_(defaults),
      home_(options.home.empty() ? platform::homeFolder() : std::move(options.home)),
      now_(options.now ? std::move(options.now) : [] { return std::chrono::system_clock::now(); }),
      installed_([this] { emit installedChanged(); }) {}

// True before the first detection, or once at least redetectAfter (300 s) has passed. For example,
// with detection at t, asking at t+299s gives false and at t+300s gives true.
bool AgentHandOff::needsDetection(Date now) const { return !detectedAt_ || now - *detectedAt_ >= redetectAfter; }

void AgentHandOff::detect() {
  std::vector<AgentHarness> found;
  std::map<AgentHarness, std::string> paths;
  for (const AgentHarness agent : AgentHarnesses::all) {
    if (std::optional<std::string> path = applicationURL(agent)) {
      found.push_back(agent);
      paths.emplace(agent, std::move(*path));
    }
  }
  // The log line is built before found is moved into installed_.
  const std::string line = "agents: " + joined(found);
  installed_.set(std::move(found));
  appPaths_ = std::move(paths);
  // Stamped with now_, which is either the clock from Options or the system clock.
  detectedAt_ = now_();
  DebugLog::write(line);
}

std::optional<AgentHarness> AgentHandOff::preferredAgent() const {
  return AgentHarnesses::preferred(installed_.get(), defaults_.stringValue(defaultsKey));
}

std::vector<AgentChoice> AgentHandOff::choices() const {
  std::vector<AgentChoice> result;
  for (const AgentHarness agent : installed_.get()) {
    AgentChoice choice;
    choice.id = QString::fromStdString(std::string(toString(agent)));
    choice.name = QString::fromStdString(std::string(AgentHarnesses::displayName(agent)));
    // An agent without a recorded path, or whose icon the workspace cannot give, keeps an empty
    // icon.
    if (const auto app = appPaths_.find(agent); app != appPaths_.end()) {
      if (const std::optional<std::string> icon = workspace_->icon(app->second)) {
        choice.icon = QString::fromStdString(*icon);
      }
    }
    result.push_back(std::move(choice));
  }
  return result;
}

void AgentHandOff::copy(const std::string& prompt) {
  pasteboard_->setText(prompt);
  DebugLog::log([&] { return "copied " + std::to_string(UnicodeText::characterCount(prompt)) + " characters"; });
}

AgentHandOff::Outcome AgentHandOff::open(const std::string& prompt, std::optional<AgentHarness> agent,
                                         const std::string& databasePath, const AgentDatabases& databases) {
  // An explicit agent wins. Otherwise the stored default is used when it is installed, else the
  // first installed case.
  const std::optional<AgentHarness> chosen = agent ? agent : preferredAgent();
  if (!chosen) {
    // Nothing to open: the prompt only goes to the clipboard. No folder is prepared and the stored
    // default is left unchanged.
    copy(prompt);
    return Outcome{std::nullopt, std::string(PromptCopied::titleFor(false))};
  }
  const std::string raw(toString(*chosen));
  const std::string folder = AgentWorkspace::folder(databasePath);
  // The agent takes its instructions from the folder: one that could not be
  // made ours is no place to start it.
  try {
    AgentWorkspace::prepare(folder, databases);
  } catch (const std::exception& error) {
    DebugLog::write("agents: cannot prepare " + folder + ": " + error.what());
    // The notice is the prefix plus a short reason. For example, a symbolic link in the folder's
    // place throws ELOOP and reads "Agent folder: a link".
    return Outcome{std::nullopt, std::string(folderFailurePrefix) + AgentWorkspace::failureReason(error)};
  }
  // The choice is stored once the folder is ready, even if the link then fails to open, so the
  // next preferredAgent() returns it.
  defaults_.setString(defaultsKey, raw);

  // deepLink gives none when the prompt is over the agent's limit. Both that and a failed openURL
  // fall through to the clipboard path.
  if (const std::optional<std::string> link = AgentHarnesses::deepLink(*chosen, prompt, folder);
      link && workspace_->openURL(*link)) {
    DebugLog::log([&] {
      return "agents: opened " + raw + " (" + std::to_string(UnicodeText::characterCount(*link)) + " characters)";
    });
    return Outcome{chosen, std::nullopt};
  }
  // Fallback order: the prompt is on the clipboard before the app starts. The app is started only
  // if the last detect() recorded its path.
  copy(prompt);
  if (const auto app = appPaths_.find(*chosen); app != appPaths_.end()) {
    workspace_->openApplication(app->second);
  }
  DebugLog::write("agents: copied the prompt for " + raw);
  return Outcome{std::nullopt, std::string(PromptCopied::titleFor(true))};
}

std::optional<std::string> AgentHandOff::applicationURL(AgentHarness agent) const {
  // The workspace names the app that would open the agent's probe link. A found app still counts
  // only if the case's check below passes.
  const std::optional<WorkspaceApp> app = workspace_->applicationToOpen(AgentHarnesses::probeURL(agent));
  if (!app) {
    return std::nullopt;
  }
  bool counts = true;
  switch (agent) {
    case AgentHarness::claudeCode: {
      std::error_code error;
      // A missing executable field, a missing file, or an error from exists all count as not
      // installed.
      counts = app->executable && fs::exists(*app->executable, error);
      break;
    }
    case AgentHarness::claudeApp:
      counts = app->identifier == AgentHarnesses::claudeDesktopAppID;
      break;
    case AgentHarness::codex:
    case AgentHarness::cursor:
    case AgentHarness::zed:
      break;
    case AgentHarness::vsCodeClaude:
      // Requires an entry under home_/.vscode/extensions whose name is the extension id followed
      // by "-". An unreadable folder counts as absent.
      counts = folderHasEntryStartingWith(PathText::appending(home_, ".vscode/extensions"),
                                          std::string(AgentHarnesses::claudeCodeExtensionID) + "-");
      break;
    case AgentHarness::vsCodeCopilot:
      counts = vsCodeTakesAgentLinks(workspace_->version(app->path));
      break;
  }
  return counts ? std::optional<std::string>(app->path) : std::nullopt;
}

// Non-numeric parts are skipped rather than read as zero, and missing major or minor parts count
// as 0. For example, "1.139.2" gives false, "1.140.0" and "2.0" give true, "1.beta.140" reads as
// 1.140 and gives true, and "" gives false.
bool AgentHandOff::vsCodeTakesAgentLinks(const std::string& version) {
  std::vector<int64_t> numbers;
  for (const std::string_view part : UnicodeText::splitByCharacter(version, ".")) {
    const std::string text(part);
    if (isWholeDecimal(text)) {
      // Parts too long for a number still count as large ones.
      numbers.push_back(text.size() > 15 ? INT64_MAX : std::stoll(text));
    }
  }
  const int64_t major = numbers.size() > 0 ? numbers[0] : 0;
  const int64_t minor = numbers.size() > 1 ? numbers[1] : 0;
  return major > 1 || (major == 1 && minor >= 140);
}
