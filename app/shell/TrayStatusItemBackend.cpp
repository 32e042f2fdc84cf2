#include "app/shell/TrayStatusItemBackend.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

TrayStatusItemBackend::TrayStatusItemBackend() : tray_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (!onClick) {
                       return;
                     }
                     if (reason == QSystemTrayIcon::Trigger) {
                       onClick(Click::trigger);
                     } else if (reason == QSystemTrayIcon::Context) {
                       onClick(Click::context);
                     }
                   });
}

TrayStatusItemBackend::~TrayStatusItemBackend() = default;

// The icon exists for the whole run: Qt puts it in a tray whenever one
// appears, and without one no clicks come.
bool TrayStatusItemBackend::hasButton() const { return true; }

// Shown with its first icon; the tray takes it even when it appears later.
void TrayStatusItemBackend::setIcon(const QPixmap& pixmap) {
  tray_->setIcon(QIcon(pixmap));
  if (!tray_->isVisible()) {
    tray_->show();
  }
}

void TrayStatusItemBackend::setToolTip(const QString& text) { tray_->setToolTip(text); }

QRect TrayStatusItemBackend::geometry() const { return tray_->geometry(); }

void TrayStatusItemBackend::popUpMenu(QMenu& menu) {
  const QRect icon = geometry();
  QPoint at = icon.isValid() ? icon.bottomLeft() + QPoint(0, 1) : QCursor::pos();
  // Under the icon, unless the tray sits at the bottom of the screen.
  if (const QScreen* screen = QGuiApplication::screenAt(at)) {
    const QSize size = menu.sizeHint();
    if (at.y() + size.height() > screen->availableGeometry().bottom() && icon.isValid()) {
      at.setY(icon.top() - size.height());
    }
  }
  menu.popup(at);
}
