/*
 * Fills ShellServices from the running desktop: the standard user defaults and file manager, the
 * home folder, the app bundle path, the update glue and the autostart-based login item. Failures
 * to open a folder, file or link end in a non-modal warning box rather than an error returned to
 * the caller, so each service returns at once.
 */
#include "app/shell/ShellServices.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include "ui/foundations/program/AppBundle.h"
#include "app/shell/LoginItem.h"
#include "app/shell/Desktop.h"
#include "app/shell/Updates.h"
#include "app/shell/WindowFront.h"
#include "desktop/PathText.h"
#include "desktop/linux/AutostartEntry.h"
#include "platform/HomeFolder.h"
#include "ui/foundations/services/FileManager.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// Says in a window of its own that something could not be opened, and why.
void sayNotOpened(const QString& what, const std::string& failure) {
  // The box is shown non-modal and deletes itself when closed, so the caller is not blocked and
  // nothing leaks.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmere"), what);
  box->setInformativeText(QString::fromStdString(failure));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

}  // namespace

ShellServices ShellServices::standard(AgentHandOff& agents, std::shared_ptr<LiveClock> clock,
                                     std::vector<std::string> loginArguments) {
  ShellServices services;
  services.agents = &agents;
  services.defaults = &UserDefaults::standard();
  services.fileManager = &FileManager::standard();
  services.clock = std::move(clock);
  services.home = platform::homeFolder();
  services.bundlePath = AppBundle::path();
  // Prefers the active window. Failing that, it takes the first visible top-level widget in Qt's
  // list that is not a popup. If no window is found, nothing happens.
  services.activate = [] {
    QWidget* window = QApplication::activeWindow();
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
      if (!window && candidate->isVisible() && !(candidate->windowFlags() & Qt::Popup)) {
        window = candidate;
      }
    }
    if (window) {
      WindowFront::bringForward(*window, true, QRect());
    }
  };
  services.quit = [] { QCoreApplication::quit(); };
  services.checkForUpdates = [] { Updates::shared().checkForUpdates(nullptr); };
  services.probeUpdates = [](Date now) { Updates::shared().probeQuietly(now); };
  services.availableUpdate = [] { return Updates::shared().availability().version; };
  services.makeUpdateMenuItem = [](QObject* parent) { return Updates::makeMenuItem(parent); };
  services.loginItemState = [] { return ::currentLoginItemState(); };
  // The login arguments are moved into the callback, so every switch writes the entry with the
  // arguments given to standard().
  services.setLoginItem = [arguments = std::move(loginArguments)](bool enabled) {
    return ::setLoginItem(enabled, LoginItem::standardEntry(arguments));
  };
  // The desktop's login items are the files of the autostart folder.
  services.openLoginItems = [] {
    const std::string folder = PathText::folder(AutostartEntry::defaultPath());
    // The autostart folder is created first, so the file manager has a folder to open even before
    // any entry exists.
    QDir().mkpath(QString::fromStdString(folder));
    Desktop::openFolder(folder, [](const std::string& failure) {
      sayNotOpened(QStringLiteral("Could not show the folder"), failure);
    });
  };
  services.revealFile = [](const std::string& path) {
    Desktop::revealFile(path, [](const std::string& failure) {
      sayNotOpened(QStringLiteral("Could not show the folder"), failure);
    });
  };
  services.sayNotDone = [](const std::string& title, const std::string& why) {
    sayNotOpened(QString::fromStdString(title), why);
  };
  services.openURL = [](const std::string& url) {
    Desktop::openLink(url, [](const std::string& failure) {
      sayNotOpened(QStringLiteral("Could not open the link"), failure);
    });
  };
  return services;
}
