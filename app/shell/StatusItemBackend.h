#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;

// The desktop's side of the status item: one icon in the system tray with a
// tooltip, which reports clicks and can pop a menu up under itself. The app
// uses the tray (TrayStatusItemBackend); tests use a fake.
class StatusItemBackend {
 public:
  // A left click (activation) or a right click (the context menu's request).
  enum class Click { trigger, context };

  StatusItemBackend() = default;
  StatusItemBackend(const StatusItemBackend&) = delete;
  StatusItemBackend& operator=(const StatusItemBackend&) = delete;
  virtual ~StatusItemBackend() = default;

  // Whether an icon is in a tray: without one nothing is shown and no
  // clicks come.
  virtual bool hasButton() const = 0;
  virtual void setIcon(const QPixmap& pixmap) = 0;
  virtual void setToolTip(const QString& text) = 0;
  // The icon's place on screen; empty when the tray does not tell.
  virtual QRect geometry() const = 0;
  // Pops the menu up under the icon (at the cursor when its place is not
  // known). The menu is the caller's; it stays alive until it hid.
  virtual void popUpMenu(QMenu& menu) = 0;

  // Called on every click.
  std::function<void(Click)> onClick;
};
