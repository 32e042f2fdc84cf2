#pragma once

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/SettingsControls.h"
#include "ui/foundations/text/LabeledValue.h"
#include "ui/features/settings/RecordingSettings.h"
#include "ui/features/settings/SettingsContent.h"

// A row label of the Settings form: a title and, below it, an optional detail
// that wraps.
struct TwoLineText {
  std::string title;
  std::optional<std::string> detail;

  friend bool operator==(const TwoLineText&, const TwoLineText&) = default;
};

// Everything the Settings form shows, as texts and flags, built from the
// host's values; the switches' and the picker's positions are the screen's
// own state and are not part of it. Each section is compared on its own, so
// the screen rebuilds only what changed.
struct SettingsForm {
  struct Legacy {
    TwoLineText label;
    bool canRemove = true;

    friend bool operator==(const Legacy&, const Legacy&) = default;
  };

  struct Collector {
    TwoLineText state;
    bool showsActivity = false;
    std::optional<std::pair<std::string, RecordingSettings::Action>> primaryAction;
    // The last operation's error, but for the uninstall's (Uninstall).
    std::optional<std::string> error;
    std::optional<Legacy> legacy;
    // Label and value; the notes are not shown here.
    std::vector<std::pair<std::string, std::string>> facts;

    friend bool operator==(const Collector&, const Collector&) = default;
  };

  struct Login {
    TwoLineText openAtLogin;
    bool switchEnabled = true;
    bool offersLoginItems = false;
    // Absent on a machine without a battery.
    std::optional<TwoLineText> shortStatus;

    friend bool operator==(const Login&, const Login&) = default;
  };

  struct CommandLine {
    enum class Button { none, install, remove };
    TwoLineText label;
    Button button = Button::none;
    // The command to make the link by hand, when the path is taken.
    std::optional<std::string> manual;

    friend bool operator==(const CommandLine&, const CommandLine&) = default;
  };

  struct Guide {
    enum class Trailing { remove, install, notQuillmeres };
    std::string id;
    TwoLineText label;
    Trailing trailing = Trailing::install;

    friend bool operator==(const Guide&, const Guide&) = default;
  };

  struct Agents {
    TwoLineText agent;
    // Id and name of each picker entry; none shows `SettingsTexts::noAgentValue`
    // instead.
    std::vector<std::pair<QString, QString>> choices;
    TwoLineText instructions;
    CommandLine commandLine;
    std::vector<Guide> guides;

    friend bool operator==(const Agents&, const Agents&) = default;
  };

  struct Database {
    std::vector<LabeledValue> rows;
    std::optional<std::string> newerSchema;

    friend bool operator==(const Database&, const Database&) = default;
  };

  struct Uninstall {
    // Why the last uninstall failed, shown beside its button, where the
    // person who asked for it is.
    std::optional<std::string> error;

    friend bool operator==(const Uninstall&, const Uninstall&) = default;
  };

  Collector collector;
  Login login;
  Agents agents;
  // Absent without database facts.
  std::optional<Database> database;
  Uninstall uninstall;

  static SettingsForm make(const SettingsContent& content, const SettingsControls& controls);

  friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

// The Settings form's fixed texts and the ones made from a value.
namespace SettingsTexts {

inline constexpr const char* liveView =
    "Live numbers are measured every 2 seconds only while the popover or the Now screen is open, and kept in "
    "memory for five minutes. Nothing runs while both are closed.";
inline constexpr const char* uninstallTitle = "Uninstall";
inline constexpr const char* uninstallDetail =
    "Removes the collector, the command, the agent guides and open at login. Recorded history is kept unless you "
    "choose otherwise.";
inline constexpr const char* noAgents =
    "No coding agent with prompt links found: Claude Code, Codex, Cursor, VS Code, Zed";
// Where prompts go without an agent, as the value of the Agent row: a plain
// value, since nothing in the row can be clicked.
inline constexpr const char* noAgentValue = "Clipboard";

TwoLineText legacy();
TwoLineText agent(const std::string& agentFolder, bool hasAgents);
TwoLineText commandLine(const RecordingSettings& recording);
TwoLineText guide(const RecordingSettings::GuideRow& guide);
std::string newerSchema(int64_t version);

}  // namespace SettingsTexts
