#pragma once

#include <QProcess>
#include <QString>
#include <QThread>
#include <QVariant>
#include <map>
#include <memory>

#include "tests/support/TempDir.h"

namespace testing_support {

// A session bus of the test's own, so a test never meets the machine's
// desktop: a dbus-daemon that lets anyone talk to anyone, listening in a
// temporary folder, ended with the object.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon did not start.
  const QString& address() const { return address_; }

 private:
  TempDir folder_;
  QProcess daemon_;
  QString address_;
};

class SettingsPortalObject;

// The desktop's settings portal as a test sets it up: it answers Read and
// ReadOne of "org.freedesktop.appearance" on its own thread, as a separate
// process would while the reader blocks on its call, and tells of a change
// with SettingChanged.
class SettingsPortal {
 public:
  // Serves `settings` (key → value) on the bus at `busAddress`; hasReadOne
  // false plays an older portal: only Read, with a doubly wrapped answer.
  SettingsPortal(const QString& busAddress, std::map<QString, QVariant> settings, bool hasReadOne = true);
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

  // Whether it holds the portal's name on the bus.
  bool isServing() const { return serving_; }

  // Sets a setting and emits SettingChanged for it (returns once emitted).
  void change(const QString& key, const QVariant& value);

 private:
  QString connectionName_;
  QThread thread_;
  std::unique_ptr<SettingsPortalObject> portal_;
  bool serving_ = false;
};

}  // namespace testing_support
