/*
 * Starts a private dbus-daemon in a temporary folder and serves on it a settings portal whose
 * answers a test sets. PrivateBus writes the bus configuration, starts the daemon and keeps the
 * address it prints. SettingsPortal connects to that address under a connection name of its own,
 * exports a SettingsPortalObject, claims the portal's well-known name, and then moves the object
 * to its own thread. The test thread and the portal thread share the settings map, which the
 * object's mutex guards. Teardown reverses the setup: unregister, disconnect, delete the object on
 * its thread, stop the thread.
 */
#include "tests/support/qt/SettingsPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QObject>
#include <atomic>
#include <mutex>
#include <string>

namespace testing_support {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");

}  // namespace

PrivateBus::PrivateBus() {
  // A session bus on a unix socket inside the temporary folder, with EXTERNAL authentication only
  // and a policy that lets every connection send anywhere, eavesdrop and own any name, so the
  // portal can claim its name.
  const std::string config =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
      "Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type>"
      "<listen>unix:dir=" +
      folder_.path().string() +
      "</listen>"
      "<auth>EXTERNAL</auth>"
      "<policy context=\"default\"><allow send_destination=\"*\" "
      "eavesdrop=\"true\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
      "</busconfig>\n";
  writeFile(folder_ / "bus.conf", config);
  // --nofork keeps the daemon a child process that kill() ends, and --print-address makes the bus
  // address its first line of output.
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=%1").arg(QString::fromStdString((folder_ / "bus.conf").string())),
                 QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  if (daemon_.waitForStarted(5000)) {
    // Waits up to 5 s at a time until a whole line has arrived or no more output comes; address_
    // stays empty when the daemon never started.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
}

PrivateBus::~PrivateBus() {
  daemon_.kill();
  daemon_.waitForFinished(5000);
}

class SettingsPortalObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  SettingsPortalObject(std::map<QString, QVariant> settings, bool hasReadOne)
      : settings_(std::move(settings)), hasReadOne_(hasReadOne) {}

  void set(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_[key] = value;
  }

 public slots:
  QDBusVariant ReadOne(const QString& group, const QString& key) {
    if (!hasReadOne_) {
      sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
      return {};
    }
    return lookUp(group, key);
  }
  QDBusVariant Read(const QString& group, const QString& key) {
    const QDBusVariant value = lookUp(group, key);
    // An older portal's Read wraps the value in a second variant, so a uint 1 arrives as
    // variant(variant(uint 1)).
    return hasReadOne_ ? value : QDBusVariant(QVariant::fromValue(value));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QDBusVariant lookUp(const QString& group, const QString& key) {
    std::lock_guard lock(mutex_);
    // A key in the map is found only under the appearance group; any other group, or a missing
    // key, gets the NotFound error.
    const auto found = settings_.find(key);
    if (group != appearanceGroup || found == settings_.end()) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                     QStringLiteral("Requested setting not found"));
      return {};
    }
    return QDBusVariant(found->second);
  }

  std::mutex mutex_;
  std::map<QString, QVariant> settings_;
  bool hasReadOne_;
};

SettingsPortal::SettingsPortal(const QString& busAddress, std::map<QString, QVariant> settings, bool hasReadOne)
    : portal_(std::make_unique<SettingsPortalObject>(std::move(settings), hasReadOne)) {
  // The bus relays SettingChanged only with its argument types known.
  qDBusRegisterMetaType<QDBusVariant>();
  // Each portal gets its own connection name, settings-portal-1 and then settings-portal-2, so two
  // portals in one process use separate connections.
  static std::atomic<int> count{0};
  connectionName_ = QStringLiteral("settings-portal-%1").arg(++count);
  QDBusConnection service = QDBusConnection::connectToBus(busAddress, connectionName_);
  serving_ = service.isConnected() &&
             service.registerObject(portalPath, portal_.get(),
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
             service.registerService(portalService);
  // Registered first: the bus's helper objects become the portal's children
  // and move with it.
  portal_->moveToThread(&thread_);
  thread_.start();
}

SettingsPortal::~SettingsPortal() {
  QDBusConnection service(connectionName_);
  service.unregisterObject(portalPath);
  service.unregisterService(portalService);
  QDBusConnection::disconnectFromBus(connectionName_);
  // Deleted on its own thread, which sees to it before it ends.
  portal_.release()->deleteLater();
  thread_.quit();
  thread_.wait();
}

void SettingsPortal::change(const QString& key, const QVariant& value) {
  // The map is updated before the signal, so a reader that reacts to the signal reads the new
  // value. The blocking call waits until the emit has run on the portal's thread, and it would
  // deadlock if made from that thread.
  portal_->set(key, value);
  SettingsPortalObject* portal = portal_.get();
  QMetaObject::invokeMethod(
      portal, [portal, key, value] { emit portal->SettingChanged(appearanceGroup, key, QDBusVariant(value)); },
      Qt::BlockingQueuedConnection);
}

}  // namespace testing_support

#include "SettingsPortal.moc"
