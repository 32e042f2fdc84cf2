/*
 * Reads the desktop's colour scheme and contrast from the freedesktop settings portal over D-Bus,
 * turns them into an appearance name and applies it. The constructor subscribes to SettingChanged,
 * reads the name once and applies it. Each later change to either key calls refresh, which reads
 * both settings again. Only when the name differs does it set the global appearance, install a
 * matching QPalette and emit appearanceChanged. Where the portal gives no answer, the lightness of
 * the palette the application started with decides between dark and light. Each D-Bus call waits
 * at most one second.
 */
#include "design/DesktopAppearance.h"

#include <QApplication>
#include <QDBusMessage>
#include <QWidget>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");

// A portal that hangs must not freeze the app for long.
constexpr int readTimeoutMs = 1000;

// Older portals answer Read with the value wrapped in a second variant.
QVariant unwrapped(QVariant value) {
  // The loop, rather than a single unwrap, reduces any depth of nested variants to the innermost
  // value.
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

// The portal's settings are unsigned numbers; anything else is no answer.
std::optional<uint32_t> settingValue(const QVariant& answer) {
  const QVariant value = unwrapped(answer);
  // Signed integer types are accepted as long as the number lies between 0 and UINT32_MAX. A
  // negative or larger number, a bool, a string or any other type gives no answer.
  switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
      bool ok = false;
      const qlonglong number = value.toLongLong(&ok);
      if (ok && number >= 0 && number <= qlonglong(UINT32_MAX)) {
        return uint32_t(number);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

bool applicationPaletteIsDark() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return false;
  }
  // The window colour's lightness runs from 0 to 255, and anything below 128 counts as dark.
  // Without a QGuiApplication there is no palette, and this reports light.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : DesktopAppearance(QDBusConnection::sessionBus(), parent) {}

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent)
    // The application's palette is ours from here on; the one it started with
    // stands for the desktop wherever the portal has no answer.
    : QObject(parent), bus_(bus), startPaletteIsDark_(applicationPaletteIsDark()) {
  // Without a session bus the object still works: every read returns no answer, and the start
  // palette alone decides.
  if (bus_.isConnected()) {
    // The bus finds the slot by its argument types' names: a QDBusVariant not
    // yet known by name would leave the change unheard.
    qRegisterMetaType<QDBusVariant>();
    // Connecting before the first read means a setting changed during that read still arrives
    // later as SettingChanged and triggers another read.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
  }
  // name_ is set before apply so that a later refresh compares against what was actually applied.
  // The constructor emits nothing.
  name_ = readName();
  apply(appearance());
}

// Scheme 1 forces dark and scheme 2 forces light. Any other number, or no answer, keeps the start
// palette's guess, and only contrast 1 means high contrast. For example, scheme 2 with contrast 1
// and a dark start palette gives highContrastAqua.
std::string_view DesktopAppearance::nameFor(std::optional<uint32_t> colorScheme, std::optional<uint32_t> contrast,
                                            bool paletteIsDark) {
  bool dark = paletteIsDark;
  if (colorScheme == 1u) {
    dark = true;
  } else if (colorScheme == 2u) {
    dark = false;
  }
  const bool highContrast = contrast == 1u;
  if (dark) {
    return highContrast ? AppearanceName::highContrastDarkAqua : AppearanceName::darkAqua;
  }
  return highContrast ? AppearanceName::highContrastAqua : AppearanceName::aqua;
}

std::optional<uint32_t> DesktopAppearance::readSetting(const QString& key) const {
  if (!bus_.isConnected()) {
    return std::nullopt;
  }
  // ReadOne is tried first. The older Read is asked only when the portal reports ReadOne as an
  // unknown method, and unwrapped handles Read's extra variant layer.
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "ReadOne");
  call << appearanceGroup << key;
  // QDBus::Block waits without running the event loop, for up to readTimeoutMs. A timeout or any
  // other error leaves no ReplyMessage, and the read gives no answer.
  QDBusMessage reply = bus_.call(call, QDBus::Block, readTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
    call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "Read");
    call << appearanceGroup << key;
    reply = bus_.call(call, QDBus::Block, readTimeoutMs);
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  return settingValue(reply.arguments().constFirst());
}

std::string_view DesktopAppearance::readName() const {
  const std::optional<uint32_t> colorScheme = readSetting(colorSchemeKey);
  // Without an answer on the scheme there is no portal to ask about contrast.
  const std::optional<uint32_t> contrast = colorScheme ? readSetting(contrastKey) : std::nullopt;
  return nameFor(colorScheme, contrast, startPaletteIsDark_);
}

void DesktopAppearance::refresh() {
  const std::string_view name = readName();
  // Comparing names skips repainting and signalling when a change leaves the result the same. With
  // a light start palette, for example, a scheme going from 0 to 2 still gives aqua.
  if (name == name_) {
    return;
  }
  name_ = name;
  // apply runs before the signal, so receivers already see the new current appearance and palette.
  apply(appearance());
  emit appearanceChanged(appearance());
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant&) {
  // Other groups and keys on the same signal are ignored. The value carried by the signal is not
  // used; refresh reads both settings afresh.
  if (group == appearanceGroup && (key == colorSchemeKey || key == contrastKey)) {
    refresh();
  }
}

// Colours are resolved for the appearance passed in, not the current one, so a palette can be
// built for any of the four. Disabled text takes the secondary label colour, while tooltip text
// keeps the full label in every group.
QPalette DesktopAppearance::paletteFor(Appearance appearance) {
  const QColor window = Palette::underPage().color(appearance);
  const QColor surface = Palette::card().color(appearance);
  const QColor text = Palette::label().color(appearance);
  const QColor quietText = Palette::secondaryLabel().color(appearance);
  const QColor separator = Palette::separator().color(appearance);

  QPalette palette;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor groupText = group == QPalette::Disabled ? quietText : text;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, groupText);
    palette.setColor(group, QPalette::Base, surface);
    palette.setColor(group, QPalette::AlternateBase, Palette::track().color(appearance));
    palette.setColor(group, QPalette::Text, groupText);
    palette.setColor(group, QPalette::Button, surface);
    palette.setColor(group, QPalette::ButtonText, groupText);
    palette.setColor(group, QPalette::ToolTipBase, surface);
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::PlaceholderText, quietText);
    palette.setColor(group, QPalette::Highlight, Palette::data().color(appearance));
    palette.setColor(group, QPalette::HighlightedText, Palette::buttonLabel().color(appearance));
    palette.setColor(group, QPalette::BrightText, Palette::buttonLabel().color(appearance));
    palette.setColor(group, QPalette::Link, Palette::dataInk().color(appearance));
    palette.setColor(group, QPalette::LinkVisited, Palette::dataInk().color(appearance));
    palette.setColor(group, QPalette::Light, surface);
    palette.setColor(group, QPalette::Midlight, Palette::track().color(appearance));
    palette.setColor(group, QPalette::Mid, Palette::neutral().color(appearance));
    palette.setColor(group, QPalette::Dark, Palette::neutral().color(appearance));
    palette.setColor(group, QPalette::Shadow, separator);
  }
  return palette;
}

void DesktopAppearance::apply(Appearance appearance) {
  // The global appearance is set even with no GUI application, so colour resolution follows it in
  // either case.
  setCurrentAppearance(appearance);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return;
  }
  // A GUI-only application gets the palette through QGuiApplication. With widgets,
  // QApplication::setPalette is used, and every top-level window is asked to repaint so that
  // colours resolved at paint time pick up the new appearance.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    QGuiApplication::setPalette(paletteFor(appearance));
  } else {
    QApplication::setPalette(paletteFor(appearance));
    for (QWidget* window : QApplication::topLevelWidgets()) {
      window->update();
    }
  }
}
