/*
 * Turns the host's settings content and controls into SettingsForm, a plain value of texts and
 * flags per section, and defines the fixed and value-built texts it uses. make calls one builder
 * per section, and each builder reads only its slice of the inputs. The screen can then compare
 * the sections one by one and rebuild only those that differ. No widgets are touched here.
 */
#include "screens/SettingsForm.h"

#include "desktop/PathText.h"
#include "ui/foundations/collector/LegacyCollector.h"
#include "ui/features/settings/LoginItemTexts.h"

namespace SettingsTexts {

TwoLineText legacy() {
  return {"Developer script's collector",
          "Still installed (" + LegacyCollector::defaultLabel +
              "). Quillmere's own collector records to the same database; removing the old one keeps the history."};
}

TwoLineText agent(const std::string& agentFolder, bool hasAgents) {
  // With no agents the detail is the fixed noAgents text, and the folder is not mentioned.
  if (!hasAgents) {
    return {"Agent", noAgents};
  }
  return {"Agent", "Opens with the prompt filled in, in " + agentFolder};
}

TwoLineText commandLine(const RecordingSettings& recording) {
  const std::string& path = recording.commandLinePath;
  // Each link state picks its own detail; missing and replaceable share one, since commandLineRow
  // gives both the Install button.
  switch (recording.commandLine.kind) {
    case CommandLineLink::State::Kind::installed:
      return {"Command line", "quillmere in " + PathText::folder(path) + ". " +
                                  "If a new terminal does not find it, add this to your shell profile: " +
                                  recording.commandLinePathHint};
    case CommandLineLink::State::Kind::missing:
    case CommandLineLink::State::Kind::replaceable:
      return {"Command line",
              "Agents need quillmere on the path. Install links " + path + " to the tool inside Quillmere."};
    case CommandLineLink::State::Kind::occupied:
      return {"Command line",
              path + " is something else; Quillmere leaves it alone. " + "Once you have moved it away, link it yourself:"};
  }
  // Reached only with a kind value outside the listed cases; the row then has no detail.
  return {"Command line", std::nullopt};
}

TwoLineText guide(const RecordingSettings::GuideRow& guide) {
  const std::string tail = guide.agentName + " how to use quillmere";
  // An installed guide is described as present; any other state words it as something Install
  // would add.
  if (guide.state == AgentGuideFile::State::installed) {
    return {"Agent guide for " + guide.agentName, "A skill at " + guide.path + " tells " + tail};
  }
  return {"Agent guide for " + guide.agentName, "Adds a skill at " + guide.path + " that tells " + tail};
}

std::string newerSchema(int64_t version) {
  return "Recorded by a newer version of Quillmere (schema " + std::to_string(version) +
         "). Install the latest version: nothing is lost. " + "Or set this database aside and start a new one.";
}

}  // namespace SettingsTexts

namespace {

SettingsForm::Collector collectorSection(const SettingsContent& content, const RecordingSettings& recording) {
  SettingsForm::Collector section;
  section.state = {recording.state.title(), recording.detail()};
  section.showsActivity = recording.activity.has_value();
  section.primaryAction = recording.primaryAction();
  // An uninstall failure is left out of the collector's error, since make shows it in the
  // uninstall section instead.
  if (!recording.uninstallFailed) {
    section.error = recording.error;
  }
  if (recording.legacyInstalled) {
    // The legacy Remove button is enabled only while no activity is running.
    section.legacy = SettingsForm::Legacy{SettingsTexts::legacy(), !recording.activity.has_value()};
  }
  for (const LabeledValue& fact : content.collector) {
    section.facts.emplace_back(fact.label, fact.value);
  }
  return section;
}

// The short status row exists only with a battery; switchEnabled is false only when the login item
// is unavailable, and the autostart button is offered only while approval is needed.
SettingsForm::Login loginSection(LoginItemState loginItem, bool hasBattery) {
  SettingsForm::Login section;
  section.openAtLogin = {"Open at login", LoginItemStates::detail(loginItem)};
  section.switchEnabled = loginItem != LoginItemState::unavailable;
  section.offersLoginItems = loginItem == LoginItemState::needsApproval;
  if (hasBattery) {
    section.shortStatus = TwoLineText{"Short status next to the icon", "≈2h, only during a fast drain"};
  }
  return section;
}

SettingsForm::CommandLine commandLineRow(const RecordingSettings& recording) {
  SettingsForm::CommandLine row;
  row.label = SettingsTexts::commandLine(recording);
  switch (recording.commandLine.kind) {
    case CommandLineLink::State::Kind::installed:
      row.button = SettingsForm::CommandLine::Button::remove;
      break;
    case CommandLineLink::State::Kind::missing:
    case CommandLineLink::State::Kind::replaceable:
      row.button = SettingsForm::CommandLine::Button::install;
      break;
    // An occupied path gets no button, only the manual command; the button stays none.
    case CommandLineLink::State::Kind::occupied:
      row.manual = recording.commandLineManual;
      break;
  }
  return row;
}

SettingsForm::Guide::Trailing guideTrailing(AgentGuideFile::State state) {
  switch (state) {
    case AgentGuideFile::State::installed:
      return SettingsForm::Guide::Trailing::remove;
    case AgentGuideFile::State::notInstalled:
      return SettingsForm::Guide::Trailing::install;
    case AgentGuideFile::State::occupied:
      return SettingsForm::Guide::Trailing::notQuillmeres;
  }
  // Fallback for a state value outside the enum's cases.
  return SettingsForm::Guide::Trailing::notQuillmeres;
}

SettingsForm::Agents agentSection(const SettingsControls& controls) {
  SettingsForm::Agents section;
  // The agent row's detail depends on whether any agent is offered; the choices keep the host's
  // order.
  section.agent = SettingsTexts::agent(controls.agentFolder, !controls.agents.empty());
  for (const AgentChoice& choice : controls.agents) {
    section.choices.emplace_back(choice.id, choice.name);
  }
  section.instructions = {"Agent instructions", "CLAUDE.md and AGENTS.md in the agent's folder"};
  section.commandLine = commandLineRow(controls.recording);
  for (const RecordingSettings::GuideRow& guide : controls.recording.guides) {
    section.guides.push_back({guide.id, SettingsTexts::guide(guide), guideTrailing(guide.state)});
  }
  return section;
}

}  // namespace

SettingsForm SettingsForm::make(const SettingsContent& content, const SettingsControls& controls) {
  SettingsForm form;
  form.collector = collectorSection(content, controls.recording);
  form.login = loginSection(controls.loginItem, controls.hasBattery);
  form.agents = agentSection(controls);
  // The database section exists only with at least one database fact; a newer schema adds its
  // warning, so version 7 gives a detail naming schema 7.
  if (!content.database.empty()) {
    Database database{content.database, std::nullopt};
    if (content.newerSchema) {
      database.newerSchema = SettingsTexts::newerSchema(*content.newerSchema);
    }
    form.database = std::move(database);
  }
  // Only an uninstall failure goes here, the counterpart of the check in collectorSection.
  if (controls.recording.uninstallFailed) {
    form.uninstall.error = controls.recording.error;
  }
  return form;
}
