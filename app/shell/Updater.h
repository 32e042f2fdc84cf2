#pragma once

#include <string>
#include <vector>

class QObject;

// The few operations the app needs of an update component: it starts at once,
// checks when the user asks (with its own windows), checks quietly for
// information only, and reports what it found through its delegate.
class Updater {
 public:
  // What the component tells the app, on any thread of its choosing.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // A valid newer release was found; its display version.
    virtual void foundUpdate(std::string displayVersion) = 0;
    virtual void foundNoUpdate() = 0;
    // The user's answer to an offered release; 0 means "skip this version".
    virtual void userChoseForUpdate(int choice) = 0;
    // Keys of the system profile that may go with a check: none.
    virtual std::vector<std::string> systemProfileKeys() const { return {}; }
    // Quiet reminders of scheduled updates are welcome.
    virtual bool supportsGentleScheduledUpdateReminders() const { return true; }
  };

  virtual ~Updater() = default;

  // A check the user asked for; `sender` is the menu item or button.
  virtual void checkForUpdates(QObject* sender) = 0;
  // A check that opens no window and reports only through the delegate.
  virtual void checkForUpdateInformation() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool sessionInProgress() const = 0;
};
