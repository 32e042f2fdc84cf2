#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "desktop/AppWorkspace.h"
#include "ui/foundations/agent/AgentChoice.h"
#include "ui/foundations/agent/AgentDatabases.h"
#include "ui/foundations/agent/AgentHarness.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/Pasteboard.h"

class UserDefaults;

// The one place where the app hands a prompt to a coding agent: it keeps the
// agents installed here, offers them as choices, remembers the one used last
// (the user default "agentHarness") and opens the chosen agent through its
// link in the prepared workspace folder. When no agent can take the prompt,
// the prompt goes to the clipboard and the agent's app, when known, is
// started without it.
//
// Main thread only. The app makes one and keeps it for its whole run;
// callers re-run detect() when they come on screen and the last detection is
// missing or at least `redetectAfter` old. `installed` signals only real
// changes.
class AgentHandOff final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* defaultsKey = "agentHarness";
  static constexpr std::chrono::seconds redetectAfter{300};

  struct Options {
    // The home folder, for the VS Code extensions folder; empty: the user's.
    std::string home;
    // Null: the system clock.
    std::function<Date()> now;
  };

  AgentHandOff(std::shared_ptr<AppWorkspace> workspace, std::shared_ptr<Pasteboard> pasteboard,
               UserDefaults& defaults, Options options, QObject* parent = nullptr);
  AgentHandOff(std::shared_ptr<AppWorkspace> workspace, std::shared_ptr<Pasteboard> pasteboard,
               UserDefaults& defaults)
      : AgentHandOff(std::move(workspace), std::move(pasteboard), defaults, Options()) {}

  // The installed agents, in case order; empty until the first detection.
  const std::vector<AgentHarness>& installed() const { return installed_.get(); }
  // The application found for each installed agent.
  const std::map<AgentHarness, std::string>& appPaths() const { return appPaths_; }
  const std::optional<Date>& detectedAt() const { return detectedAt_; }
  // Whether a caller coming on screen should detect again at `now`.
  bool needsDetection(Date now) const;

  // Looks for every agent's application and keeps the ones found.
  void detect();
  // The agent used when none is named: the stored choice when it is
  // installed, else the first installed agent, else none.
  std::optional<AgentHarness> preferredAgent() const;
  // One choice per installed agent, in `installed` order.
  std::vector<AgentChoice> choices() const;
  // What became of a prompt handed to an agent.
  struct Outcome {
    // The agent whose link was opened; none when it was not.
    std::optional<AgentHarness> agent;
    // When no agent was opened, what the button that asked says for a
    // moment: the PromptCopied words when the prompt went to the clipboard,
    // "Agent folder: <reason>" when the hand-off stopped
    // (short, so that it fits the button). None when an agent took the prompt.
    std::optional<std::string> notice;

    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The words for a hand-off stopped because the agent folder could not be
  // prepared.
  static constexpr std::string_view folderFailurePrefix = "Agent folder: ";

  // Hands the prompt to the agent (the preferred one when none is given),
  // opened in the workspace folder beside `databasePath`, whose instructions
  // name `databases` as the prompt does; when no agent can take it, the
  // prompt goes to the clipboard instead. When the folder cannot be prepared
  // (a link in its place among the reasons) the hand-off stops: no agent is
  // opened or started, and the clipboard is left alone.
  Outcome open(const std::string& prompt, std::optional<AgentHarness> agent, const std::string& databasePath,
               const AgentDatabases& databases);
  // The path of the agent's application; none when the agent is not usable
  // here.
  std::optional<std::string> applicationURL(AgentHarness agent) const;

  // Whether a VS Code version text is one whose agents take links (1.140 or
  // later).
  static bool vsCodeTakesAgentLinks(const std::string& version);

 signals:
  void installedChanged();

 private:
  void copy(const std::string& prompt);

  std::shared_ptr<AppWorkspace> workspace_;
  std::shared_ptr<Pasteboard> pasteboard_;
  UserDefaults& defaults_;
  std::string home_;
  std::function<Date()> now_;
  ObservedValue<std::vector<AgentHarness>> installed_;
  std::map<AgentHarness, std::string> appPaths_;
  std::optional<Date> detectedAt_;
};
