/*
 * Tests DesktopAppearance, which reads the desktop's colour-scheme and contrast settings over
 * D-Bus. It turns them into an Appearance, sets the global current appearance and sets the
 * application palette's window colour. A private bus hosts a stub SettingsPortal that each test
 * starts with chosen settings; the fixture opens a fresh client connection per test and restores
 * appearance and palette afterwards. The rule test checks nameFor alone, without a bus. The others
 * check reading at start-up, falling back to the start palette when there is no preference or no
 * portal, and switching live when a setting changes.
 */
#include "design/DesktopAppearance.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "tests/support/qt/SettingsPortal.h"

namespace desktop_appearance_test {

using testing_support::PrivateBus;
using testing_support::SettingsPortal;

class DesktopAppearanceTest : public testing::Test {
 protected:
  // One bus serves the whole suite; SetUp stops a test early if it never got an address.
  static void SetUpTestSuite() { bus_ = new PrivateBus; }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon did not start";
    startPalette_ = QApplication::palette();
    // The counter gives each client a new connection name, since connectToBus with a name already
    // in use returns that existing connection.
    ++connectionNumber_;
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_->address(), QStringLiteral("appearance-client-%1").arg(connectionNumber_)));
    ASSERT_TRUE(client_->isConnected());
  }

  void TearDown() override {
    // The portal stops before the client disconnects; appearance and palette then go back to light
    // and the saved start palette.
    portal_.reset();
    QDBusConnection::disconnectFromBus(client_->name());
    setCurrentAppearance(Appearance::light);
    QApplication::setPalette(startPalette_);
  }

  void startPortal(std::map<QString, QVariant> settings, bool hasReadOne = true) {
    portal_ = std::make_unique<SettingsPortal>(bus_->address(), std::move(settings), hasReadOne);
    ASSERT_TRUE(portal_->isServing());
  }

  void changeSetting(const QString& key, uint value) { portal_->change(key, value); }

  static QPalette darkWindowPalette() {
    QPalette palette = QApplication::palette();
    // Gives the palette a dark window colour, so code that falls back to the palette sees dark.
    palette.setColor(QPalette::Window, QColor(30, 30, 34));
    return palette;
  }

  static inline PrivateBus* bus_ = nullptr;
  static inline int connectionNumber_ = 0;
  QPalette startPalette_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<SettingsPortal> portal_;
};

TEST(DesktopAppearanceRuleTest, PortalAnswersGiveAppearanceNames) {
  using Case = std::tuple<std::optional<uint32_t>, std::optional<uint32_t>, bool, std::string_view>;
  // Each tuple is scheme, contrast, whether the palette is dark, and the expected name. Scheme 1
  // gives dark and 2 light, whatever the palette. Scheme 0 or none defers to the palette, and 7
  // with a light palette gives the light name. Contrast 1 adds high contrast, also on top of a
  // choice taken from the palette.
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
  // TearDown and SetUp are called by hand between cases, so each case gets its own portal, client,
  // appearance and palette.
  for (const Case& setting : cases) {
    startPortal(setting.settings, setting.hasReadOne);
    {
      // Scoped so the DesktopAppearance is destroyed before TearDown disconnects the client it
      // reads from.
      DesktopAppearance desktop(*client_);
      EXPECT_EQ(desktop.appearance(), setting.expected) << desktop.appearanceName();
      EXPECT_EQ(currentAppearance(), setting.expected);
      // Construction alone also sets the global appearance and the window colour of the
      // application palette to underPage for that appearance.
      EXPECT_EQ(QApplication::palette().color(QPalette::Window), Palette::underPage().color(setting.expected));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(DesktopAppearanceTest, NoPreferenceOrNoPortalLeaveItToTheStartPalette) {
  // A scheme of 0 leaves the choice to the palette, so the dark window colour set just before
  // decides.
  QApplication::setPalette(darkWindowPalette());
  startPortal({{"color-scheme", 0u}});
  DesktopAppearance noPreference(*client_);
  EXPECT_EQ(noPreference.appearance(), Appearance::dark);
  TearDown();
  SetUp();

  QApplication::setPalette(darkWindowPalette());
  // No portal is started this time, and the palette still decides.
  DesktopAppearance noPortal(*client_);
  EXPECT_EQ(noPortal.appearance(), Appearance::dark);
  TearDown();
  SetUp();

  // The start palette restored by TearDown gives light here.
  DesktopAppearance lightPalette(*client_);
  EXPECT_EQ(lightPalette.appearance(), Appearance::light);

  QApplication::setPalette(darkWindowPalette());
  // A connection to an address that does not exist still lets construction finish, with the
  // palette deciding.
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
  // Counts each paint and draws nothing.
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(DesktopAppearanceTest, SettingChangedSwitchesAndRepaintsWithoutARestart) {
  startPortal({{"color-scheme", 2u}});
  DesktopAppearance desktop(*client_);
  ASSERT_EQ(desktop.appearance(), Appearance::light);
  // Records each appearanceChanged emission with its argument.
  QSignalSpy changes(&desktop, &DesktopAppearance::appearanceChanged);

  QWidget window;
  auto* child = new PaintCounter;
  child->setParent(&window);
  child->setGeometry(10, 10, 50, 50);
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Waits for a first paint, so a later rise in the count can only come from the appearance
  // change.
  QTRY_VERIFY(child->paints > 0);
  const int paintsBefore = child->paints;

  // Another group's change is not ours.
  changeSetting(QStringLiteral("accent-color"), 3);
  changeSetting(QStringLiteral("color-scheme"), 1);
  // Exactly one signal after two setting changes shows that the accent-color change raised none.
  QTRY_COMPARE(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).value<Appearance>(), Appearance::dark);
  EXPECT_EQ(desktop.appearance(), Appearance::dark);
  EXPECT_EQ(currentAppearance(), Appearance::dark);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Palette::underPage().color(Appearance::dark));
  // Widgets already on screen must repaint after the change, without being rebuilt.
  QTRY_VERIFY(child->paints > paintsBefore);

  changeSetting(QStringLiteral("contrast"), 1);
  QTRY_COMPARE(changes.count(), 2);
  EXPECT_EQ(desktop.appearance(), Appearance::darkContrast);
  // The same answer again changes nothing.
  changeSetting(QStringLiteral("contrast"), 1);
  // The short wait gives a stray signal time to arrive before the count is checked.
  QTest::qWait(50);
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace desktop_appearance_test
