#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/foundations/program/UpdateAvailability.h"
#include "app/shell/Updater.h"
#include "ui/foundations/environment/AppEnvironment.h"

class QAction;

// The app's glue to its update component. A build carries one only when its
// Info.plist holds a non-empty "QuillmereUpdateKey" and an updater is linked
// in; the shipped build has neither, so its "Check for Updates…" command
// explains that instead. Main thread only; the component's callbacks hop to
// the main thread before they touch `availability`.
class Updates final : public QObject, private Updater::Delegate {
  Q_OBJECT

 public:
  // The Info.plist entry that holds the update component's public key.
  static constexpr const char* keyName = "QuillmereUpdateKey";

  struct Configuration {
    // The value of `keyName` in the bundle's Info.plist, when it is a text.
    std::optional<std::string> updateKey;
    // Makes the update component; empty when this build links none.
    std::function<std::unique_ptr<Updater>(Updater::Delegate&)> makeUpdater;
    // Shows the modal alert of a build that does not update itself and
    // returns at once, without an event loop of its own; a QMessageBox unless
    // replaced.
    std::function<void(const std::string& message, const std::string& informativeText)> showAlert;
    // Brings the app to the front before a check; raises the active window
    // unless replaced.
    std::function<void()> activate;
  };

  explicit Updates(Configuration configuration, QObject* parent = nullptr);
  ~Updates() override;

  // The one instance of the process, made on first use from the running
  // bundle's Info.plist.
  static Updates& shared();
  // The text under `keyName` in a bundle's Contents/Info.plist.
  static std::optional<std::string> updateKey(const std::string& bundlePath);

  bool isEnabled() const { return updater_ != nullptr; }
  const UpdateAvailability& availability() const { return availability_; }

  // The action of every "Check for Updates…" command.
  void checkForUpdates(QObject* sender = nullptr);
  // Whether a command is enabled: an action that is not an update command
  // always is; update commands are enabled without an updater (they explain
  // themselves) and otherwise while the updater can check.
  bool validateMenuItem(const QAction* item) const;
  // A new "Check for Updates…" action bound to `shared()`, enabled as
  // `validateMenuItem` says at the moment it is made.
  static QAction* makeMenuItem(QObject* parent);
  // Asks quietly whether a newer release exists, at most once every
  // `UpdateAvailability::probeInterval`.
  void probeQuietly(Date now);

 signals:
  void availabilityChanged();

 private:
  void foundUpdate(std::string displayVersion) override;
  void foundNoUpdate() override;
  void userChoseForUpdate(int choice) override;
  void setAvailability(UpdateAvailability availability);
  void onMainThread(std::function<void()> change);

  Configuration configuration_;
  std::unique_ptr<Updater> updater_;
  UpdateAvailability availability_;
};
