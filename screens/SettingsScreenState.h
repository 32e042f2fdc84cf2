#pragma once

#include <QString>

#include <optional>

#include "screens/SettingsControls.h"
#include "ui/features/settings/RecordingSettings.h"

// The Settings window's own state (the switches, the chosen agent and which
// confirmation is open) and the rules that keep it in step with the host's
// values. Created once with the window; every later set of host values goes
// through update(). Callbacks are called synchronously and may hand new
// values back through update() before they return.
class SettingsScreenState {
 public:
  // Seeds the switches and the agent from the host's values; calls nothing.
  explicit SettingsScreenState(SettingsControls controls);
  SettingsScreenState(const SettingsScreenState&) = delete;
  SettingsScreenState& operator=(const SettingsScreenState&) = delete;

  const SettingsControls& controls() const { return controls_; }

  // New host values. A changed login item moves the open-at-login switch to
  // match it, and so does any answer after the switch asked for a change,
  // even one that leaves the login item as it was: a refused registration
  // must not leave the switch showing what did not happen. A changed
  // preferred agent becomes the chosen one (else the first agent), and a
  // chosen agent that then differs from the preferred one is stored.
  void update(SettingsControls controls);

  bool opensAtLogin() const { return opensAtLogin_; }
  // The user flips the switch: asks the host when it differs from the login item.
  void setOpensAtLogin(bool on);

  const QString& agentID() const { return agentID_; }
  // The user picks an agent: stored when it is not the preferred one.
  void setAgentID(const QString& id);

  bool shortStatus() const { return shortStatus_; }
  // The user flips the switch: stored when it differs from the host's setting,
  // which never moves the switch after creation.
  void setShortStatus(bool on);

  // The guide whose preview is open.
  const std::optional<RecordingSettings::GuideRow>& guideToInstall() const { return guideToInstall_; }
  void previewGuide(const RecordingSettings::GuideRow& guide);
  // Installs the previewed guide, then closes the preview.
  void installPreviewedGuide();
  void cancelGuidePreview();

  bool confirmsUninstall() const { return confirmsUninstall_; }
  bool deletesData() const { return deletesData_; }
  // Opens the confirmation with its checkbox off.
  void askToUninstall();
  void setDeletesData(bool deletesData);
  // Closes the confirmation, then uninstalls with the checkbox's value.
  void confirmUninstall();
  void cancelUninstall();

  bool confirmsSetAside() const { return confirmsSetAside_; }
  void askToSetDatabaseAside();
  // Closes the confirmation, then sets the database aside.
  void confirmSetAside();
  void cancelSetAside();

  // The controls' callbacks for the form's buttons, each copied before it is
  // called so that new values handed back meanwhile cannot pull it away.
  void perform(RecordingSettings::Action action);
  void openLoginItems();
  void revealAgentFolder();
  void installCommandLine();
  void removeCommandLine();
  void removeGuide(const std::string& id);
  void removeLegacy();
  void downloadUpdate();

 private:
  // The preferred agent, else the first, else none.
  QString seededAgentID() const;
  void chooseAgent(const QString& id);

  SettingsControls controls_;
  bool opensAtLogin_ = false;
  QString agentID_;
  bool shortStatus_ = true;
  std::optional<RecordingSettings::GuideRow> guideToInstall_;
  bool confirmsUninstall_ = false;
  bool deletesData_ = false;
  bool confirmsSetAside_ = false;
  // The switch asked the host for a change; its next answer decides.
  bool awaitsLoginAnswer_ = false;
};
