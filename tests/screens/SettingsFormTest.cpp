/*
 * Tests SettingsForm::make, which turns SettingsContent and SettingsControls into plain row
 * descriptions for the collector, login, agent, command line, guide and database parts of the
 * settings. Each test starts from SettingsControls::sample, changes one input, and compares the
 * rows that result. Most tests run a table of cases through the same checks. Together they pin the
 * titles, detail lines and offered actions for each state.
 */
#include "screens/SettingsForm.h"

#include <gtest/gtest.h>

namespace settings_form_test {

// A copy of the sample with only the collector state replaced, so any change in the rows comes
// from the state.
RecordingSettings recordingIn(CollectorState state) {
  RecordingSettings recording = RecordingSettings::sample();
  recording.state = state;
  return recording;
}

TEST(SettingsFormTest, TheStateRowFollowsTheCollectorStateAndItsActivity) {
  using Kind = CollectorState::Kind;
  struct Case {
    CollectorState state;
    std::string title;
    std::optional<std::string> button;
  };
  // stopped with no argument and stopped(1) share one row, so that argument does not change the
  // title. unavailable is the one case with no button.
  const std::vector<Case> cases{
      {CollectorState::stopped(std::nullopt), "Not running", "Start"},
      {CollectorState::stopped(1), "Not running", "Start"},
      {CollectorState::unavailable("No collector."), "Unavailable", std::nullopt},
      {CollectorState::of(Kind::firstRun), "Not set up", "Start Recording"},
      {CollectorState::of(Kind::notRegistered), "Not set up", "Start Recording"},
      {CollectorState::of(Kind::recording), "Recording", "Pause"},
      {CollectorState::of(Kind::outdated), "Recording", "Restart"},
      {CollectorState::of(Kind::starting), "Starting", "Pause"},
      {CollectorState::of(Kind::paused), "Paused", "Resume"},
      {CollectorState::of(Kind::needsApproval), "Masked in systemd", "Open Service Folder…"},
  };
  for (const Case& item : cases) {
    SettingsControls controls = SettingsControls::sample();
    controls.recording = recordingIn(item.state);
    SettingsForm::Collector section = SettingsForm::make({}, controls).collector;
    // The second line is the state's own explanation, so only the title is fixed per case.
    EXPECT_EQ(section.state, (TwoLineText{item.title, item.state.explanation()})) << item.title;
    EXPECT_FALSE(section.showsActivity);
    // primaryAction pairs a button title with its action; only the title is compared here.
    EXPECT_EQ(section.primaryAction ? std::optional(section.primaryAction->first) : std::nullopt, item.button)
        << item.title;

    // Any activity replaces the explanation and removes the button, whatever the state, and sets
    // showsActivity.
    controls.recording.activity = "Restarting…";
    section = SettingsForm::make({}, controls).collector;
    EXPECT_EQ(section.state, (TwoLineText{item.title, "Restarting…"}));
    EXPECT_TRUE(section.showsActivity);
    EXPECT_FALSE(section.primaryAction);
  }
}

TEST(SettingsFormTest, TheLegacyRowNamesTheScriptsLabelAndWaitsForTheActivity) {
  SettingsControls controls = SettingsControls::sample();
  // The sample has no legacy collector, so the row is absent.
  EXPECT_FALSE(SettingsForm::make({}, controls).collector.legacy);
  controls.recording.legacyInstalled = true;
  const TwoLineText label{"Developer script's collector",
                          "Still installed (app.quillmere.collector). Quillmere's own collector records to the same "
                          "database; removing the old one keeps the history."};
  // The flag is true while idle and false once an activity is set; the label itself stays the
  // same.
  EXPECT_EQ(SettingsForm::make({}, controls).collector.legacy, (SettingsForm::Legacy{label, true}));
  controls.recording.activity = "Starting…";
  EXPECT_EQ(SettingsForm::make({}, controls).collector.legacy, (SettingsForm::Legacy{label, false}));
}

TEST(SettingsFormTest, CollectorFactsShowLabelAndValueWithoutTheirNotes) {
  SettingsContent content;
  // The third element is a note; the form keeps only label and value for collector facts.
  content.collector = {{"Last sample", "None yet", std::string("not shown")}};
  const SettingsForm form = SettingsForm::make(content, SettingsControls::sample());
  EXPECT_EQ(form.collector.facts, (std::vector<std::pair<std::string, std::string>>{{"Last sample", "None yet"}}));
}

TEST(SettingsFormTest, TheLoginRowsFollowTheLoginItem) {
  struct Case {
    LoginItemState loginItem;
    std::optional<std::string> detail;
    bool enabled;
    bool offersLoginItems;
  };
  // needsApproval is the only state that offers the login items and adds a detail line;
  // unavailable is the only one that disables the switch.
  for (const Case& item :
       {Case{LoginItemState::enabled, std::nullopt, true, false},
        Case{LoginItemState::disabled, std::nullopt, true, false},
        Case{LoginItemState::needsApproval, "Turned off in the desktop's autostart; turn it on there", true, true},
        Case{LoginItemState::unavailable, "Not available for this copy of the app", false, false}}) {
    SettingsControls controls = SettingsControls::sample();
    controls.loginItem = item.loginItem;
    const SettingsForm::Login login = SettingsForm::make({}, controls).login;
    EXPECT_EQ(login.openAtLogin, (TwoLineText{"Open at login", item.detail}));
    EXPECT_EQ(login.switchEnabled, item.enabled);
    EXPECT_EQ(login.offersLoginItems, item.offersLoginItems);
    // With a battery, the short status row reads the same in every login state.
    EXPECT_EQ(login.shortStatus, (TwoLineText{"Short status next to the icon", "≈2h, only during a fast drain"}));
  }
  // The short status tells the time left during a fast drain: a machine
  // without a battery is not offered it.
  SettingsControls noBattery = SettingsControls::sample();
  // Without a battery the short status row is dropped, while the open-at-login row is unchanged.
  noBattery.hasBattery = false;
  const SettingsForm::Login login = SettingsForm::make({}, noBattery).login;
  EXPECT_EQ(login.shortStatus, std::nullopt);
  EXPECT_EQ(login.openAtLogin, (TwoLineText{"Open at login", std::nullopt}));
}

TEST(SettingsFormTest, TheAgentRowOffersThePickerOrSaysWhichAgentsWork) {
  SettingsControls controls = SettingsControls::sample();
  SettingsForm::Agents agents = SettingsForm::make({}, controls).agents;
  EXPECT_EQ(agents.agent,
            (TwoLineText{"Agent", "Opens with the prompt filled in, in ~/.local/share/Quillmere/Agent"}));
  // Choices are id and display-name pairs, in the sample's order.
  EXPECT_EQ(agents.choices, (std::vector<std::pair<QString, QString>>{{"claudeCode", "Claude Code"}, {"codex", "Codex"}}));
  EXPECT_EQ(agents.instructions, (TwoLineText{"Agent instructions", "CLAUDE.md and AGENTS.md in the agent's folder"}));
  // With no agents found, the detail line names the agents looked for, and the picker has no
  // choices.
  controls.agents.clear();
  agents = SettingsForm::make({}, controls).agents;
  EXPECT_EQ(agents.agent, (TwoLineText{"Agent",
                                       "No coding agent with prompt links found: Claude Code, Codex, Cursor, VS Code, "
                                       "Zed"}));
  EXPECT_TRUE(agents.choices.empty());
}

TEST(SettingsFormTest, TheCommandLineRowFollowsTheLink) {
  using Kind = CommandLineLink::State::Kind;
  using Button = SettingsForm::CommandLine::Button;
  // missing and replaceable share this text and both offer install.
  const std::string missing =
      "Agents need quillmere on the path. Install links ~/.local/bin/quillmere to the tool inside Quillmere.";
  struct Case {
    Kind kind;
    std::string detail;
    Button button;
    bool manual;
  };
  const std::vector<Case> cases{
      {Kind::installed,
       "quillmere in ~/.local/bin. If a new terminal does not find it, add this to your shell profile: export "
       "PATH=\"$HOME/.local/bin:$PATH\"",
       Button::remove, false},
      {Kind::missing, missing, Button::install, false},
      {Kind::replaceable, missing, Button::install, false},
      {Kind::occupied, "~/.local/bin/quillmere is something else; Quillmere leaves it alone. Once you have moved it away, link it yourself:",
       Button::none, true},
  };
  for (const Case& item : cases) {
    SettingsControls controls = SettingsControls::sample();
    // The second member is a path; it does not show up in any of the expected texts.
    controls.recording.commandLine = {item.kind, "/opt/old/quillmere"};
    const SettingsForm::CommandLine row = SettingsForm::make({}, controls).agents.commandLine;
    EXPECT_EQ(row.label, (TwoLineText{"Command line", item.detail}));
    EXPECT_EQ(row.button, item.button);
    // Only the occupied link carries manual instructions, taken as they are from
    // commandLineManual.
    EXPECT_EQ(row.manual, item.manual ? std::optional(controls.recording.commandLineManual) : std::nullopt);
  }
}

TEST(SettingsFormTest, GuideRowsSayWhatTheSkillDoesAndOfferWhatTheirStateAllows) {
  using Trailing = SettingsForm::Guide::Trailing;
  SettingsControls controls = SettingsControls::sample();
  // An occupied guide is added for an id the sample already uses, so the form keeps one row per
  // guide, in order, even with a repeated id.
  controls.recording.guides.push_back(
      {"codex", "Codex", "~/.codex/skills/quillmere/SKILL.md", AgentGuideFile::State::occupied});
  const std::vector<SettingsForm::Guide> guides = SettingsForm::make({}, controls).agents.guides;
  const std::vector<SettingsForm::Guide> expected{
      {"claudeCode",
       {"Agent guide for Claude Code",
        "A skill at ~/.claude/skills/quillmere/SKILL.md tells Claude Code how to use quillmere"},
       Trailing::remove},
      {"codex",
       {"Agent guide for Codex", "Adds a skill at ~/.codex/skills/quillmere/SKILL.md that tells Codex how to use quillmere"},
       Trailing::install},
      {"codex",
       {"Agent guide for Codex", "Adds a skill at ~/.codex/skills/quillmere/SKILL.md that tells Codex how to use quillmere"},
       Trailing::notQuillmeres},
  };
  // An installed guide's detail says the skill is there; the others say installing adds it. An
  // occupied path gets notQuillmeres in place of a button.
  EXPECT_EQ(guides, expected);
}

TEST(SettingsFormTest, TheDatabaseSectionNeedsDatabaseFacts) {
  SettingsContent content;
  content.newerSchema = 10;
  // A newer schema alone makes no database section: there must be database facts.
  EXPECT_FALSE(SettingsForm::make(content, SettingsControls::sample()).database);

  content.database = {{"Path", "/data/q.sqlite", std::nullopt}, {"File", "Cannot be read", std::string("disk I/O error")}};
  const std::optional<SettingsForm::Database> database = SettingsForm::make(content, SettingsControls::sample()).database;
  ASSERT_TRUE(database);
  // Database rows are kept whole, notes included, unlike the collector facts.
  EXPECT_EQ(database->rows, content.database);
  // The schema number, 10 here, is written into the notice.
  EXPECT_EQ(database->newerSchema,
            "Recorded by a newer version of Quillmere (schema 10). Install the latest version: nothing is lost. Or "
            "set this database aside and start a new one.");
  content.newerSchema.reset();
  // Without a newer schema, the section stays but carries no notice.
  EXPECT_EQ(SettingsForm::make(content, SettingsControls::sample()).database->newerSchema, std::nullopt);
}

}  // namespace settings_form_test
