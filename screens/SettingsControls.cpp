/*
 * Defines the do-nothing action set and a static sample of the Settings window's host values for
 * previews.
 */
#include "screens/SettingsControls.h"

RecordingActions RecordingActions::none() {
  return RecordingActions{
      [](RecordingSettings::Action) {}, [] {}, [] {}, [](const std::string&) {}, [](const std::string&) {},
      [] {}, [](bool) {}, [] {}, [] {}};
}

const SettingsControls& SettingsControls::sample() {
  // Built once on the first call; the values fill the fields in declaration order, and any field
  // not listed keeps its default.
  static const SettingsControls controls{
      LoginItemState::enabled,
      [](bool) {},
      [] {},
      {AgentChoice{QStringLiteral("claudeCode"), QStringLiteral("Claude Code"), std::nullopt},
       AgentChoice{QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt}},
      QStringLiteral("claudeCode"),
      [](const QString&) {},
      "~/.local/share/Quillmere/Agent",
      [] {},
      RecordingSettings::sample(),
      RecordingActions::none(),
      true,
      [](bool) {},
  };
  return controls;
}
