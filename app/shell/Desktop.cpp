/*
 * Reaches the desktop through Qt and XDG. The clipboard and `openURL` go straight to Qt. Folders
 * and links are handed to an xdg-open process, and its failure is reported later through a
 * callback with a prepared sentence. `revealFile` asks the session bus's FileManager1 service to
 * select the file. When there is no bus, or the call fails or times out, it opens the file's
 * folder with xdg-open instead.
 */
#include "app/shell/Desktop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "desktop/PathText.h"
#include "desktop/linux/XdgWorkspace.h"

namespace Desktop {

void Clipboard::setText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(QString::fromStdString(text));
  }
}

bool openURL(const std::string& url) {
  // Strict parsing turns a malformed link into an invalid QUrl, which `openUrl` refuses, so the
  // call returns false.
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

namespace {

// Opens `target` with xdg-open; `report` hears of a missing xdg-open or one
// that exits with a failure. An application it starts may keep it running.
void openWithXdgOpen(const QString& target, const std::function<void()>& report) {
  // The process has no parent. It deletes itself once it fails to start or once it finishes; one
  // that an opened application keeps running stays until then.
  auto* process = new QProcess;
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
    // Only a failed start is reported here. A crash also ends in `finished` with CrashExit, so
    // reporting it here too would report it twice.
    if (error == QProcess::FailedToStart) {
      report();
      process->deleteLater();
    }
  });
  QObject::connect(process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus status) {
    // A crash or any non-zero exit code counts as a failure.
    if (status != QProcess::NormalExit || exitCode != 0) {
      report();
    }
    process->deleteLater();
  });
  process->start(QStringLiteral("xdg-open"), {target});
}

// Opens `target` with xdg-open; `failed` hears `failure` when that fails.
void openWithXdgOpen(const std::string& target, std::function<void(const std::string&)> failed,
                     std::string failure) {
  // The failure sentence is built when the request is made, and an empty `failed` hears nothing.
  openWithXdgOpen(QString::fromStdString(target), [failed = std::move(failed), failure = std::move(failure)] {
    if (failed) {
      failed(failure);
    }
  });
}

}  // namespace

void openFolder(const std::string& folder, std::function<void(const std::string& failure)> failed) {
  openWithXdgOpen(folder, std::move(failed), folderFailure(folder));
}

std::string folderFailure(const std::string& folder) {
  return "Nothing opened " + folder + ": there is no xdg-open, or it found no file manager for it.";
}

void openLink(const std::string& link, std::function<void(const std::string& failure)> failed) {
  openWithXdgOpen(link, std::move(failed), linkFailure(link));
}

std::string linkFailure(const std::string& link) {
  return "Nothing opened " + link + ": there is no xdg-open, or it found no browser or other application for it.";
}

void revealFile(const std::string& path, std::function<void(const std::string& failure)> failed) {
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
  const std::string folder = PathText::folder(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus no file manager can be asked, so the folder is opened at once.
  if (!bus.isConnected()) {
    openWithXdgOpen(folder, std::move(failed), revealFailure(folder));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  // The call times out after 5000 ms. A timeout finishes with an error and so falls back to
  // xdg-open below.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder, failed = std::move(failed)](QDBusPendingCallWatcher* done) {
                     if (done->isError()) {
                       // The fallback opens the folder rather than selecting the file, and a
                       // failure here reports the reveal sentence.
                       openWithXdgOpen(folder, failed, revealFailure(folder));
                     }
                     done->deleteLater();
                   });
}

std::string revealFailure(const std::string& folder) {
  return "No file manager answered, and xdg-open could not open the folder either. It is " + folder + ".";
}

// The workspace reads the XDG folders from the environment for `home` and opens links through
// `openURL`.
std::shared_ptr<AppWorkspace> workspace(const std::string& home) {
  return std::make_shared<XdgWorkspace>(XdgWorkspace::Folders::fromEnvironment(home), &openURL);
}

}  // namespace Desktop
