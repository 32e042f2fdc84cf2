#include "app/shell/Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/linux/desktop/XdgWorkspace.h"
#include "ui/PathText.h"

namespace Desktop {

void Clipboard::setText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(QString::fromStdString(text));
  }
}

bool openURL(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void revealFile(const std::string& path) {
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(PathText::folder(path)));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QDesktopServices::openUrl(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
    if (done->isError()) {
      QDesktopServices::openUrl(folder);
    }
    done->deleteLater();
  });
}

std::shared_ptr<AppWorkspace> workspace(const std::string& home) {
  return std::make_shared<XdgWorkspace>(XdgWorkspace::Folders::fromEnvironment(home), &openURL);
}

}  // namespace Desktop
