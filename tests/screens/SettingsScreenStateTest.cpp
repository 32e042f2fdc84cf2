#include "screens/SettingsScreenState.h"

#include <gtest/gtest.h>

#include "tests/screens/ScreenTestSupport.h"

namespace settings_screen_state_test {

using Calls = std::vector<std::string>;

const AgentChoice claude{QStringLiteral("claudeCode"), QStringLiteral("Claude Code"), std::nullopt};
const AgentChoice codex{QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt};

TEST(SettingsScreenStateTest, CreationSeedsFromTheHostAndCallsNothing) {
  struct Case {
    LoginItemState loginItem;
    bool on;
  };
  for (const Case& item : {Case{LoginItemState::enabled, true}, Case{LoginItemState::needsApproval, true},
                           Case{LoginItemState::disabled, false}, Case{LoginItemState::unavailable, false}}) {
    CallLog log;
    SettingsControls controls = log.controls();
    controls.loginItem = item.loginItem;
    controls.showsShortStatus = false;
    const SettingsScreenState state(controls);
    EXPECT_EQ(state.opensAtLogin(), item.on) << LoginItemStates::toString(item.loginItem);
    EXPECT_FALSE(state.shortStatus());
    EXPECT_EQ(state.agentID(), QStringLiteral("claudeCode"));
    EXPECT_FALSE(state.guideToInstall());
    EXPECT_FALSE(state.confirmsUninstall());
    EXPECT_FALSE(state.confirmsSetAside());
    EXPECT_EQ(log.take(), Calls{});
  }
}

TEST(SettingsScreenStateTest, TheAgentIsThePreferredElseTheFirstElseEmpty) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.preferredAgentID = QStringLiteral("codex");
  EXPECT_EQ(SettingsScreenState(controls).agentID(), QStringLiteral("codex"));
  controls.preferredAgentID.reset();
  EXPECT_EQ(SettingsScreenState(controls).agentID(), QStringLiteral("claudeCode"));
  controls.agents.clear();
  EXPECT_EQ(SettingsScreenState(controls).agentID(), QString());
  EXPECT_EQ(log.take(), Calls{});
}

TEST(SettingsScreenStateTest, TheLoginSwitchAsksTheHostAndFollowsEveryAnswer) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.loginItem = LoginItemState::disabled;
  SettingsScreenState state(controls);

  state.setOpensAtLogin(true);
  EXPECT_EQ(log.take(), Calls{"setLoginItem(true)"});
  EXPECT_TRUE(state.opensAtLogin());
  // The registration was refused: the host answers with the same state, and
  // the switch goes back to what is true.
  state.update(controls);
  EXPECT_FALSE(state.opensAtLogin());

  // An accepted one that waits for approval keeps it on.
  state.setOpensAtLogin(true);
  controls.loginItem = LoginItemState::needsApproval;
  state.update(controls);
  EXPECT_TRUE(state.opensAtLogin());
  EXPECT_EQ(log.take(), Calls{"setLoginItem(true)"});

  // Without a request, host values that leave the login item alone do not
  // move the switch; a changed login item does.
  state.update(controls);
  EXPECT_TRUE(state.opensAtLogin());
  controls.loginItem = LoginItemState::disabled;
  state.update(controls);
  EXPECT_FALSE(state.opensAtLogin());
  EXPECT_EQ(log.take(), Calls{});

  // Flipping to what the login item already says asks nothing.
  controls.loginItem = LoginItemState::needsApproval;
  state.update(controls);
  state.setOpensAtLogin(true);
  EXPECT_EQ(log.take(), Calls{});
  state.setOpensAtLogin(false);
  EXPECT_EQ(log.take(), Calls{"setLoginItem(false)"});
}

TEST(SettingsScreenStateTest, AnAnswerHandedBackWhileTheCallbackRunsDecides) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.loginItem = LoginItemState::disabled;
  SettingsScreenState* state = nullptr;
  // The host answers at once, from inside the callback, with a state that
  // replaces the very callback that is running.
  controls.setLoginItem = [&state, &controls, &log](bool on) {
    log.calls.push_back(on ? "setLoginItem(true)" : "setLoginItem(false)");
    SettingsControls answer = controls;
    answer.loginItem = LoginItemState::disabled;
    answer.setLoginItem = [](bool) {};
    state->update(answer);
  };
  SettingsScreenState created(controls);
  state = &created;
  created.setOpensAtLogin(true);
  EXPECT_EQ(log.take(), Calls{"setLoginItem(true)"});
  EXPECT_FALSE(created.opensAtLogin());
}

TEST(SettingsScreenStateTest, ChoosingAnAgentStoresOnlyAnotherThanThePreferred) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreenState state(controls);
  state.setAgentID(QStringLiteral("claudeCode"));
  EXPECT_EQ(log.take(), Calls{});
  state.setAgentID(QStringLiteral("codex"));
  EXPECT_EQ(log.take(), Calls{"setAgent(codex)"});
  // The host remembers it; its answer moves nothing and stores nothing.
  controls.preferredAgentID = QStringLiteral("codex");
  state.update(controls);
  EXPECT_EQ(state.agentID(), QStringLiteral("codex"));
  EXPECT_EQ(log.take(), Calls{});

  // Without a preferred agent the first is shown; choosing it stores it.
  controls.preferredAgentID.reset();
  SettingsScreenState unset(controls);
  EXPECT_EQ(unset.agentID(), QStringLiteral("claudeCode"));
  EXPECT_EQ(log.take(), Calls{});
  unset.setAgentID(QStringLiteral("claudeCode"));
  EXPECT_EQ(log.take(), Calls{});
}

TEST(SettingsScreenStateTest, APreferredAgentThatGoesAwayMovesToTheFirstAndStoresIt) {
  CallLog log;
  SettingsControls controls = log.controls();
  controls.preferredAgentID = QStringLiteral("codex");
  SettingsScreenState state(controls);
  controls.preferredAgentID.reset();
  state.update(controls);
  EXPECT_EQ(state.agentID(), QStringLiteral("claudeCode"));
  EXPECT_EQ(log.take(), Calls{"setAgent(claudeCode)"});

  // A new preferred agent is taken over as it is, and is not stored again.
  controls.preferredAgentID = QStringLiteral("codex");
  state.update(controls);
  EXPECT_EQ(state.agentID(), QStringLiteral("codex"));
  EXPECT_EQ(log.take(), Calls{});

  // With no agents left the choice is empty and nothing is stored.
  controls.agents.clear();
  controls.preferredAgentID.reset();
  state.update(controls);
  EXPECT_EQ(state.agentID(), QString());
  EXPECT_EQ(log.take(), Calls{});
}

TEST(SettingsScreenStateTest, TheShortStatusSwitchIsSeededOnceAndStoresWhatDiffers) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreenState state(controls);
  state.setShortStatus(false);
  EXPECT_EQ(log.take(), Calls{"setShortStatus(false)"});
  // The host still says on (another window changed it meanwhile): the switch
  // stays where the user put it.
  state.update(controls);
  EXPECT_FALSE(state.shortStatus());
  controls.showsShortStatus = false;
  state.update(controls);
  controls.showsShortStatus = true;
  state.update(controls);
  EXPECT_FALSE(state.shortStatus());
  EXPECT_EQ(log.take(), Calls{});
  state.setShortStatus(true);
  EXPECT_EQ(log.take(), Calls{});
}

TEST(SettingsScreenStateTest, ConfirmationsCloseBeforeTheirCallbackRuns) {
  CallLog log;
  SettingsControls controls = log.controls();
  SettingsScreenState* state = nullptr;
  std::vector<bool> openWhileCalled;
  controls.actions.uninstall = [&](bool deleting) {
    openWhileCalled.push_back(state->confirmsUninstall());
    log.calls.push_back(deleting ? "uninstall(true)" : "uninstall(false)");
  };
  controls.actions.setDatabaseAside = [&] {
    openWhileCalled.push_back(state->confirmsSetAside());
    log.calls.push_back("setDatabaseAside");
  };
  SettingsScreenState created(controls);
  state = &created;

  created.askToUninstall();
  created.setDeletesData(true);
  created.cancelUninstall();
  created.askToUninstall();
  EXPECT_TRUE(created.confirmsUninstall());
  EXPECT_FALSE(created.deletesData());
  created.setDeletesData(true);
  created.confirmUninstall();
  created.confirmUninstall();

  created.askToSetDatabaseAside();
  created.cancelSetAside();
  created.askToSetDatabaseAside();
  created.confirmSetAside();
  EXPECT_EQ(log.take(), (Calls{"uninstall(true)", "setDatabaseAside"}));
  EXPECT_EQ(openWhileCalled, (std::vector<bool>{false, false}));
}

TEST(SettingsScreenStateTest, TheGuidePreviewInstallsItsGuideThenCloses) {
  CallLog log;
  SettingsScreenState state(log.controls());
  const RecordingSettings::GuideRow codexGuide = SettingsControls::sample().recording.guides[1];
  state.previewGuide(codexGuide);
  EXPECT_EQ(state.guideToInstall(), codexGuide);
  state.cancelGuidePreview();
  EXPECT_FALSE(state.guideToInstall());
  state.installPreviewedGuide();
  EXPECT_EQ(log.take(), Calls{});
  state.previewGuide(codexGuide);
  state.installPreviewedGuide();
  EXPECT_FALSE(state.guideToInstall());
  EXPECT_EQ(log.take(), Calls{"installGuide(codex)"});
}

}  // namespace settings_screen_state_test
