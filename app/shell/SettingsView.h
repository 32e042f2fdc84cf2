#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "app/shell/OncePerTurn.h"
#include "desktop/LoginItemState.h"
#include "screens/SettingsControls.h"
#include "ui/features/settings/RecordingSettings.h"

class AppModel;
class SettingsScreen;
class StatusItemActions;
struct ShellServices;

// The Settings window: the Settings screen bound to the app model, the
// collector control, the agent hand-off, the app's login item and the
// status item's short status (offered until a live reading shows the machine
// has no battery), with every control's action carried out.
// Each time it is shown it writes "settings opened", detects the installed
// agents when the last detection is missing or at least 300 s old, reads the
// login item and refreshes the database status and the collector; while it
// is shown it follows the collector's state and the database's figures
// (CollectorFollow), drawing the page again after each beat; the app model
// signals a status only when it changed.
class SettingsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* title = "Quillmere Settings";

  // `statusItem` (may be null) redraws its icon when the short status is switched.
  SettingsView(AppModel& model, ShellServices& services, StatusItemActions* statusItem, QWidget* parent = nullptr);

  SettingsScreen* screen() const { return screen_; }
  // Draws the page again once control is back in the event loop.
  void scheduleRender();
  // What the screen gets now.
  SettingsControls controls();
  // The recording settings and actions of the collector control. The
  // uninstall acts on the plan `shown` with the settings it came with, the
  // one the confirmation lists; without one, on the plan of the moment.
  RecordingSettings recordingSettings() const;
  RecordingActions recordingActions(std::optional<UninstallPlan> shown = std::nullopt);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void watchCollector();
  std::string agentFolder() const;

  AppModel& model_;
  ShellServices& services_;
  StatusItemActions* statusItem_;
  LoginItemState loginItem_;
  // The agent chosen in this window.
  std::optional<QString> preferredAgent_;
  SettingsScreen* screen_ = nullptr;
  OncePerTurn render_;
  QList<QMetaObject::Connection> collectorConnections_;
};
