#pragma once

#include <memory>

#include "app/shell/StatusItemBackend.h"

class QSystemTrayIcon;

// The status item as a QSystemTrayIcon, shown with its first icon in an
// XEmbed tray or a StatusNotifierItem host, also one that starts later. It
// has no menu of its own: the right click's menu is built at each use and
// popped up here.
class TrayStatusItemBackend final : public StatusItemBackend {
 public:
  TrayStatusItemBackend();
  ~TrayStatusItemBackend() override;

  bool hasButton() const override;
  void setIcon(const QPixmap& pixmap) override;
  void setToolTip(const QString& text) override;
  QRect geometry() const override;
  void popUpMenu(QMenu& menu) override;

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
};
