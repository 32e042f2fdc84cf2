#include "design/DesktopAppearance.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "tests/support/TempDir.h"

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");

// A bus of our own, so the tests never meet the machine's desktop.
class PrivateBus {
 public:
  PrivateBus() {
    // A session bus that lets anyone talk to anyone, listening in our folder.
    const std::string config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type>"
        "<listen>unix:dir=" + folder_.path().string() + "</listen>"
        "<auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
        "</busconfig>\n";
    testing_support::writeFile(folder_ / "bus.conf", config);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=%1").arg(QString::fromStdString((folder_ / "bus.conf").string())),
                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (daemon_.waitForStarted(5000)) {
      while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
      }
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }

 private:
  testing_support::TempDir folder_;
  QProcess daemon_;
  QString address_;
};

// The settings portal as a desktop offers it. It answers on its own thread, as
// a separate process would, while the app blocks on its call.
class FakeSettingsPortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // hasReadOne false plays an older portal: only Read, with a doubly wrapped answer.
  FakeSettingsPortal(std::map<QString, QVariant> settings, bool hasReadOne)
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
    return hasReadOne_ ? value : QDBusVariant(QVariant::fromValue(value));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QDBusVariant lookUp(const QString& group, const QString& key) {
    std::lock_guard lock(mutex_);
    const auto found = settings_.find(key);
    if (group != appearanceGroup || found == settings_.end()) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
      return {};
    }
    return QDBusVariant(found->second);
  }

  std::mutex mutex_;
  std::map<QString, QVariant> settings_;
  bool hasReadOne_;
};

class DesktopAppearanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { bus_ = new PrivateBus; }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon did not start";
    startPalette_ = QApplication::palette();
    ++connectionNumber_;
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_->address(), QStringLiteral("appearance-client-%1").arg(connectionNumber_)));
    ASSERT_TRUE(client_->isConnected());
  }

  void TearDown() override {
    if (portal_) {
      QDBusConnection service(QStringLiteral("appearance-portal-%1").arg(connectionNumber_));
      service.unregisterObject(portalPath);
      service.unregisterService(portalService);
      QDBusConnection::disconnectFromBus(service.name());
      // Deleted on its own thread, which sees to it before it ends.
      portal_.release()->deleteLater();
      portalThread_.quit();
      portalThread_.wait();
    }
    QDBusConnection::disconnectFromBus(client_->name());
    setCurrentAppearance(Appearance::light);
    QApplication::setPalette(startPalette_);
  }

  void startPortal(std::map<QString, QVariant> settings, bool hasReadOne = true) {
    portal_ = std::make_unique<FakeSettingsPortal>(std::move(settings), hasReadOne);
    QDBusConnection service =
        QDBusConnection::connectToBus(bus_->address(), QStringLiteral("appearance-portal-%1").arg(connectionNumber_));
    ASSERT_TRUE(service.registerObject(portalPath, portal_.get(),
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(service.registerService(portalService));
    // Registered first: the bus's helper objects become the portal's children
    // and move with it.
    portal_->moveToThread(&portalThread_);
    portalThread_.start();
  }

  void changeSetting(const QString& key, uint value) {
    portal_->set(key, value);
    FakeSettingsPortal* portal = portal_.get();
    QMetaObject::invokeMethod(
        portal, [portal, key, value] { emit portal->SettingChanged(appearanceGroup, key, QDBusVariant(value)); },
        Qt::BlockingQueuedConnection);
  }

  static QPalette darkWindowPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 34));
    return palette;
  }

  static inline PrivateBus* bus_ = nullptr;
  static inline int connectionNumber_ = 0;
  QPalette startPalette_;
  std::unique_ptr<QDBusConnection> client_;
  QThread portalThread_;
  std::unique_ptr<FakeSettingsPortal> portal_;
};

TEST(DesktopAppearanceRuleTest, PortalAnswersGiveAppearanceNames) {
  using Case = std::tuple<std::optional<uint32_t>, std::optional<uint32_t>, bool, std::string_view>;
  const std::vector<Case> cases{
      {1, std::nullopt, false, "darkAqua"},
      {1, 0, false, "darkAqua"},
      {1, 1, false, "accessibilityHighContrastDarkAqua"},
      {2, std::nullopt, true, "aqua"},
      {2, 1, true, "accessibilityHighContrastAqua"},
      {0, std::nullopt, true, "darkAqua"},
      {0, std::nullopt, false, "aqua"},
      {0, 1, true, "accessibilityHighContrastDarkAqua"},
      {std::nullopt, std::nullopt, false, "aqua"},
      {std::nullopt, std::nullopt, true, "darkAqua"},
      {7, std::nullopt, false, "aqua"},
  };
  for (const auto& [scheme, contrast, paletteIsDark, expected] : cases) {
    EXPECT_EQ(DesktopAppearance::nameFor(scheme, contrast, paletteIsDark), expected)
        << scheme.value_or(99) << " " << contrast.value_or(99) << " " << paletteIsDark;
  }
}

TEST_F(DesktopAppearanceTest, PortalSettingsGiveTheAppearance) {
  struct Case {
    std::map<QString, QVariant> settings;
    bool hasReadOne;
    Appearance expected;
  };
  const std::vector<Case> cases{
      {{{"color-scheme", 1u}}, true, Appearance::dark},
      {{{"color-scheme", 1u}, {"contrast", 1u}}, true, Appearance::darkContrast},
      {{{"color-scheme", 2u}, {"contrast", 0u}}, true, Appearance::light},
      {{{"color-scheme", 2u}, {"contrast", 1u}}, true, Appearance::lightContrast},
      {{{"color-scheme", 1u}, {"contrast", 1u}}, false, Appearance::darkContrast},
      {{{"color-scheme", 0u}}, true, Appearance::light},
      // Answers that are no unsigned number count as none.
      {{{"color-scheme", QStringLiteral("1")}}, true, Appearance::light},
      {{{"color-scheme", -1}}, true, Appearance::light},
      {{{"color-scheme", 1u}, {"contrast", QStringLiteral("1")}}, true, Appearance::dark},
  };
  for (const Case& setting : cases) {
    startPortal(setting.settings, setting.hasReadOne);
    {
      DesktopAppearance desktop(*client_);
      EXPECT_EQ(desktop.appearance(), setting.expected) << desktop.appearanceName();
      EXPECT_EQ(currentAppearance(), setting.expected);
      EXPECT_EQ(QApplication::palette().color(QPalette::Window), Palette::underPage().color(setting.expected));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(DesktopAppearanceTest, NoPreferenceOrNoPortalLeaveItToTheStartPalette) {
  QApplication::setPalette(darkWindowPalette());
  startPortal({{"color-scheme", 0u}});
  DesktopAppearance noPreference(*client_);
  EXPECT_EQ(noPreference.appearance(), Appearance::dark);
  TearDown();
  SetUp();

  QApplication::setPalette(darkWindowPalette());
  DesktopAppearance noPortal(*client_);
  EXPECT_EQ(noPortal.appearance(), Appearance::dark);
  TearDown();
  SetUp();

  DesktopAppearance lightPalette(*client_);
  EXPECT_EQ(lightPalette.appearance(), Appearance::light);

  QApplication::setPalette(darkWindowPalette());
  DesktopAppearance noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                        QStringLiteral("appearance-no-bus")));
  EXPECT_EQ(noBus.appearance(), Appearance::dark);
  QDBusConnection::disconnectFromBus(QStringLiteral("appearance-no-bus"));
}

// Counts its paints, to see the window being redrawn.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(DesktopAppearanceTest, SettingChangedSwitchesAndRepaintsWithoutARestart) {
  startPortal({{"color-scheme", 2u}});
  DesktopAppearance desktop(*client_);
  ASSERT_EQ(desktop.appearance(), Appearance::light);
  QSignalSpy changes(&desktop, &DesktopAppearance::appearanceChanged);

  QWidget window;
  auto* child = new PaintCounter;
  child->setParent(&window);
  child->setGeometry(10, 10, 50, 50);
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(child->paints > 0);
  const int paintsBefore = child->paints;

  // Another group's change is not ours.
  changeSetting(QStringLiteral("accent-color"), 3);
  changeSetting(QStringLiteral("color-scheme"), 1);
  QTRY_COMPARE(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).value<Appearance>(), Appearance::dark);
  EXPECT_EQ(desktop.appearance(), Appearance::dark);
  EXPECT_EQ(currentAppearance(), Appearance::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Palette::underPage().color(Appearance::dark));
  QTRY_VERIFY(child->paints > paintsBefore);

  changeSetting(QStringLiteral("contrast"), 1);
  QTRY_COMPARE(changes.count(), 2);
  EXPECT_EQ(desktop.appearance(), Appearance::darkContrast);
  // The same answer again changes nothing.
  changeSetting(QStringLiteral("contrast"), 1);
  QTest::qWait(50);
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace

#include "DesktopAppearanceTest.moc"
