#include "app/shell/Updates.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/foundations/program/AppBundle.h"
#include "ui/foundations/program/DebugLog.h"
#include "app/shell/WindowFront.h"
#include "platform/PropertyList.h"

namespace {

// Marks the actions that `makeMenuItem` made, so validation can tell them apart.
constexpr const char* updateCommandProperty = "quillmereUpdateCommand";

constexpr int dialogMargin = 20;

// Shows the alert and returns at once: it is asked for from menu items, and
// an event loop of its own inside a menu's handler would delete that menu
// under it (the tray menu goes once it closes). Application modal, as
// exec() would have it; one at a time, raised again when asked for again.
void showMessageBox(const std::string& message, const std::string& informativeText) {
  static QPointer<QMessageBox> shown;
  if (shown) {
    shown->raise();
    shown->activateWindow();
    return;
  }
  auto* box = new QMessageBox;
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("updatesAlert"));
  box->setWindowTitle(QStringLiteral("Quillmere"));
  box->setText(QString::fromStdString(message));
  box->setInformativeText(QString::fromStdString(informativeText));
  box->setStandardButtons(QMessageBox::Ok);
  // The style's margins leave the text at the window's edge.
  if (QLayout* layout = box->layout()) {
    layout->setContentsMargins(dialogMargin, dialogMargin, dialogMargin, dialogMargin);
  }
  box->setWindowModality(Qt::ApplicationModal);
  shown = box;
  box->show();
}

void raiseActiveWindow() {
  if (QWidget* window = QApplication::activeWindow()) {
    WindowFront::bringForward(*window, true, QRect());
  }
}

}  // namespace

Updates::Updates(Configuration configuration, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)) {
  if (!configuration_.showAlert) {
    configuration_.showAlert = showMessageBox;
  }
  if (!configuration_.activate) {
    configuration_.activate = raiseActiveWindow;
  }
  const bool hasKey = configuration_.updateKey && !configuration_.updateKey->empty();
  if (hasKey && configuration_.makeUpdater) {
    updater_ = configuration_.makeUpdater(*this);
  }
  if (!updater_) {
    DebugLog::write("updates: off (debug build or no update key)");
  }
}

Updates::~Updates() = default;

Updates& Updates::shared() {
  // No update component ships with this build: the key alone cannot enable it.
  static Updates* instance = new Updates(Configuration{updateKey(AppBundle::path()), {}, {}, {}});
  return *instance;
}

std::optional<std::string> Updates::updateKey(const std::string& bundlePath) {
  const auto plist = platform::readPropertyListFile(bundlePath + "/Contents/Info.plist");
  if (!plist) {
    return std::nullopt;
  }
  return plist->textValue(keyName);
}

void Updates::checkForUpdates(QObject* sender) {
  configuration_.activate();
  if (updater_) {
    updater_->checkForUpdates(sender);
    return;
  }
  configuration_.showAlert("This build does not update itself",
                           "Download newer versions from quillmere.app. This copy was built without the "
                           "update key, so it cannot check for them itself.");
}

bool Updates::validateMenuItem(const QAction* item) const {
  if (item == nullptr || !item->property(updateCommandProperty).toBool()) {
    return true;
  }
  return !updater_ || updater_->canCheckForUpdates();
}

QAction* Updates::makeMenuItem(QObject* parent) {
  auto* action = new QAction(QStringLiteral("Check for Updates\u2026"), parent);
  action->setProperty(updateCommandProperty, true);
  Updates& updates = shared();
  action->setEnabled(updates.validateMenuItem(action));
  QObject::connect(action, &QAction::triggered, &updates, [&updates, action] { updates.checkForUpdates(action); });
  return action;
}

void Updates::probeQuietly(Date now) {
  if (!updater_ || !availability_.shouldProbe(now)) {
    return;
  }
  if (!updater_->canCheckForUpdates() || updater_->sessionInProgress()) {
    return;
  }
  UpdateAvailability probed = availability_;
  probed.markProbed(now);
  setAvailability(std::move(probed));
  DebugLog::write("updates: quiet check");
  updater_->checkForUpdateInformation();
}

void Updates::foundUpdate(std::string displayVersion) {
  onMainThread([this, version = std::move(displayVersion)] {
    UpdateAvailability found = availability_;
    found.record(version);
    setAvailability(std::move(found));
    DebugLog::log([&] { return "updates: " + version + " available"; });
  });
}

void Updates::foundNoUpdate() {
  onMainThread([this] {
    // The last probe stays; no version is known.
    setAvailability(UpdateAvailability{std::nullopt, availability_.lastProbe});
    DebugLog::write("updates: none newer");
  });
}

void Updates::userChoseForUpdate(int choice) {
  if (choice != 0) {
    return;
  }
  foundNoUpdate();
}

void Updates::setAvailability(UpdateAvailability availability) {
  if (availability == availability_) {
    return;
  }
  availability_ = std::move(availability);
  emit availabilityChanged();
}

void Updates::onMainThread(std::function<void()> change) {
  // Queued even on the main thread, so every callback is applied in the order
  // its task runs, as the component's own threads would have it.
  QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}
