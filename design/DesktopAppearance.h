#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "design/DesignColor.h"

// The desktop's light or dark mode and contrast preference, read from the
// settings portal ("color-scheme" and "contrast" of "org.freedesktop.appearance")
// and kept current: when the desktop changes them, colours resolve for the new
// appearance, standard widgets get a matching palette and every window repaints,
// without a restart. Without a portal or a bus, the lightness of the palette the
// application started with decides, else light.
class DesktopAppearance : public QObject {
  Q_OBJECT

 public:
  // Watches the desktop through the session bus.
  explicit DesktopAppearance(QObject* parent = nullptr);
  // Watches the desktop through that bus.
  explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

  Appearance appearance() const { return appearanceFromBestMatch(name_); }
  // One of AppearanceName's names.
  std::string_view appearanceName() const { return name_; }

  // The appearance name for the portal's answers: "color-scheme" 1 is dark, 2
  // light, 0 (no preference) or no answer leaves it to the palette; "contrast"
  // 1 asks for the high-contrast variant.
  static std::string_view nameFor(std::optional<uint32_t> colorScheme, std::optional<uint32_t> contrast,
                                  bool paletteIsDark);

  // The application palette that matches an appearance (menus, tool tips,
  // standard widgets).
  static QPalette paletteFor(Appearance appearance);
  // Makes an appearance the one colours resolve for, gives the application
  // its palette and repaints every top-level window.
  static void apply(Appearance appearance);

  // Reads the desktop again and applies what it says.
  void refresh();

 signals:
  void appearanceChanged(Appearance appearance);

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  std::optional<uint32_t> readSetting(const QString& key) const;
  std::string_view readName() const;

  QDBusConnection bus_;
  bool startPaletteIsDark_ = false;
  std::string_view name_ = AppearanceName::aqua;
};
