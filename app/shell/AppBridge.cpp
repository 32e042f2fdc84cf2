#include "app/shell/AppBridge.h"

#include <QPointer>

#include <memory>
#include <utility>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/DebugLog.h"
#include "app/shell/StatusItemController.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/collector/WelcomeRule.h"
#include "ui/foundations/services/Task.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

AsyncTask checkCollectorAtLaunch(std::shared_ptr<CollectorController> collector, UserDefaults* defaults,
                                 std::function<void(std::string_view)> openWindow) {
  co_await collector->checkAtLaunch();
  // A collector never set up that cannot be set up from here gets the
  // welcome window too, which says why recording cannot start; but only once
  // for each reason, not at every launch.
  const CollectorState state = collector->state();
  const bool wasSetUp = collector->facts().wasSetUp;
  const std::optional<std::string> lastShown =
      defaults != nullptr ? defaults->stringValue(WelcomeRule::defaultsKey) : std::nullopt;
  if (WelcomeRule::opensAtLaunch(state, wasSetUp, lastShown)) {
    DebugLog::write("first run: opening the welcome window");
    if (defaults != nullptr && WelcomeRule::isRemembered(state)) {
      defaults->setString(WelcomeRule::defaultsKey, *WelcomeRule::cause(state, wasSetUp));
    }
    openWindow(AppBridge::firstRunWindow);
  } else if (WelcomeRule::cause(state, wasSetUp)) {
    DebugLog::write("first run: the welcome window said this before; not opening it again");
  }
}

}  // namespace

AppBridge::AppBridge(AppModel& model, StatusItemController* controller, Windows windows, QObject* parent)
    : QObject(parent), model_(model), controller_(controller), windows_(std::move(windows)) {}

AppBridge::~AppBridge() { menuBarChecks_.cancel(); }

void AppBridge::start() {
  if (started_) {
    return;
  }
  started_ = true;
  if (controller_) {
    controller_->openWindow = [open = windows_.openWindow] { open(mainWindow); };
    controller_->openSettings = windows_.openSettings;
    controller_->openWelcome = [open = windows_.openWindow] { open(firstRunWindow); };
  }

  // Task A: the menu-bar check, every five minutes for the whole run.
  model_.runMenuBarChecks(menuBarChecks_);
  collectorCheck();
  launchWindow();

  // From now on every rise of a request counter opens its window, once the
  // model's own handling of it (a link's lines) is over.
  connect(&model_, &AppModel::windowRequestCountChanged, this, &AppBridge::openWindowForLink, Qt::QueuedConnection);
  connect(&model_, &AppModel::settingsRequestCountChanged, this, &AppBridge::openSettingsForLink,
          Qt::QueuedConnection);
  // Requests raised before the bridge started (the links of the command line,
  // or links handed over during the launch) are answered once, now: the
  // counters start at 0, so whatever came first still opens its window.
  if (model_.windowRequestCount() > 0) {
    openWindowForLink();
  }
  settingsAtLaunch();
  if (model_.settingsRequestCount() > 0) {
    openSettingsForLink();
  }
}

void AppBridge::openWindowForLink() {
  DebugLog::log([&] { return "opening the window for a link on " + std::string(toString(model_.section())); });
  windows_.openWindow(mainWindow);
  windows_.activate();
}

void AppBridge::openSettingsForLink() {
  windows_.openSettings();
  windows_.activate();
}

void AppBridge::collectorCheck() {
  const std::shared_ptr<CollectorController>& collector = model_.collector();
  if (!collector) {
    return;
  }
  if (model_.options().leavesCollector) {
    DebugLog::write("collector: left alone at launch (--leave-collector)");
    return;
  }
  QPointer<AppBridge> self(this);
  checkCollectorAtLaunch(collector, windows_.defaults, [self](std::string_view id) {
    if (self) {
      self->windows_.openWindow(id);
    }
  });
}

void AppBridge::launchWindow() {
  if (!model_.takeLaunchWindowRequest()) {
    return;
  }
  DebugLog::log([&] { return "opening the window at launch on " + std::string(toString(model_.section())); });
  windows_.openWindow(mainWindow);
}

void AppBridge::settingsAtLaunch() {
  if (model_.options().opensSettings) {
    windows_.openSettings();
  }
}
