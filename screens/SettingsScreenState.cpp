/*
 * Keeps the Settings screen's own switches, agent choice and open confirmations in step with the
 * host's values. Each user-side setter changes the local value first and calls a host callback
 * only when the new value differs from what the host already reports. update() takes the host's
 * next values and reconciles the local state with them. The confirm methods clear their flag
 * before calling out, so a reentrant update() finds the confirmation already closed. Every
 * callback goes through call().
 */
#include "screens/SettingsScreenState.h"

#include <utility>

#include "ui/features/settings/LoginItemTexts.h"

namespace {

// Calls a copy, so that a callback that hands new values back (and so
// replaces the one being run) is not destroyed while it runs.
template <typename Callback, typename... Arguments>
void call(const Callback& callback, Arguments&&... arguments) {
  const Callback copy = callback;
  // An empty std::function is skipped, so a callback the host never set does nothing.
  if (copy) {
    copy(std::forward<Arguments>(arguments)...);
  }
}

}  // namespace

// Members initialise in declaration order, controls_ first, so the later initialisers and
// seededAgentID() read the moved-in controls_ and not the moved-from argument.
SettingsScreenState::SettingsScreenState(SettingsControls controls)
    : controls_(std::move(controls)),
      opensAtLogin_(LoginItemStates::isOn(controls_.loginItem)),
      agentID_(seededAgentID()),
      shortStatus_(controls_.showsShortStatus) {}

QString SettingsScreenState::seededAgentID() const {
  if (controls_.preferredAgentID) {
    return *controls_.preferredAgentID;
  }
  return controls_.agents.empty() ? QString() : controls_.agents.front().id;
}

void SettingsScreenState::update(SettingsControls controls) {
  // The old values are saved first because the move overwrites controls_ and the comparisons below
  // need them.
  const LoginItemState previousLogin = controls_.loginItem;
  const std::optional<QString> previousPreferred = controls_.preferredAgentID;
  controls_ = std::move(controls);
  if (awaitsLoginAnswer_ || controls_.loginItem != previousLogin) {
    awaitsLoginAnswer_ = false;
    opensAtLogin_ = LoginItemStates::isOn(controls_.loginItem);
  }
  if (controls_.preferredAgentID != previousPreferred) {
    // If the preferred agent is cleared, the first agent is chosen; it then differs from the
    // now-empty preference, so chooseAgent stores it through setAgent.
    chooseAgent(seededAgentID());
  }
}

void SettingsScreenState::setOpensAtLogin(bool on) {
  if (on == opensAtLogin_) {
    return;
  }
  opensAtLogin_ = on;
  if (on != LoginItemStates::isOn(controls_.loginItem)) {
    // Set before the call, so an update() that the host sends synchronously from inside
    // setLoginItem is taken as the answer.
    awaitsLoginAnswer_ = true;
    call(controls_.setLoginItem, on);
  }
}

void SettingsScreenState::setAgentID(const QString& id) { chooseAgent(id); }

void SettingsScreenState::chooseAgent(const QString& id) {
  if (id == agentID_) {
    return;
  }
  agentID_ = id;
  // An empty ID is never sent. Wrapping it in an optional means an unset preference counts as
  // different from any chosen agent.
  if (!agentID_.isEmpty() && std::optional<QString>(agentID_) != controls_.preferredAgentID) {
    call(controls_.setAgent, agentID_);
  }
}

void SettingsScreenState::setShortStatus(bool on) {
  if (on == shortStatus_) {
    return;
  }
  shortStatus_ = on;
  if (on != controls_.showsShortStatus) {
    call(controls_.setShortStatus, on);
  }
}

void SettingsScreenState::previewGuide(const RecordingSettings::GuideRow& guide) { guideToInstall_ = guide; }

void SettingsScreenState::installPreviewedGuide() {
  if (!guideToInstall_) {
    return;
  }
  // Copied because the callback may reenter and replace guideToInstall_ while the ID is still in
  // use.
  const std::string id = guideToInstall_->id;
  call(controls_.actions.installGuide, id);
  guideToInstall_.reset();
}

void SettingsScreenState::cancelGuidePreview() { guideToInstall_.reset(); }

void SettingsScreenState::askToUninstall() {
  // Each new confirmation starts unchecked, whatever the previous one ended with.
  deletesData_ = false;
  confirmsUninstall_ = true;
}

void SettingsScreenState::setDeletesData(bool deletesData) { deletesData_ = deletesData; }

void SettingsScreenState::confirmUninstall() {
  if (!confirmsUninstall_) {
    return;
  }
  // Cleared before the call, so a second confirm arriving during the callback returns early and
  // uninstalls only once.
  confirmsUninstall_ = false;
  call(controls_.actions.uninstall, deletesData_);
}

void SettingsScreenState::cancelUninstall() { confirmsUninstall_ = false; }

void SettingsScreenState::askToSetDatabaseAside() { confirmsSetAside_ = true; }

void SettingsScreenState::confirmSetAside() {
  if (!confirmsSetAside_) {
    return;
  }
  // Cleared first, so a reentrant confirm does nothing.
  confirmsSetAside_ = false;
  call(controls_.actions.setDatabaseAside);
}

void SettingsScreenState::cancelSetAside() { confirmsSetAside_ = false; }

void SettingsScreenState::perform(RecordingSettings::Action action) { call(controls_.actions.perform, action); }
void SettingsScreenState::openLoginItems() { call(controls_.openLoginItems); }
void SettingsScreenState::revealAgentFolder() { call(controls_.revealAgentFolder); }
void SettingsScreenState::installCommandLine() { call(controls_.actions.installCommandLine); }
void SettingsScreenState::removeCommandLine() { call(controls_.actions.removeCommandLine); }
void SettingsScreenState::removeGuide(const std::string& id) { call(controls_.actions.removeGuide, id); }
void SettingsScreenState::removeLegacy() { call(controls_.actions.removeLegacy); }
void SettingsScreenState::downloadUpdate() { call(controls_.actions.downloadUpdate); }
