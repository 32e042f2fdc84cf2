#include "app/shell/FirstRunView.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/CollectorFollow.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemActions.h"
#include "screens/FirstRunScreen.h"
#include "screens/NewDatabaseConfirmation.h"
#include "screens/WindowMenu.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/collector/PauseNote.h"
#include "ui/foundations/collector/TerminalCollector.h"
#include "ui/foundations/collector/WelcomeDatabase.h"
#include "ui/foundations/services/Task.h"
#include "ui/model/AppModel.h"

namespace {

// The model's database: its path, none for the default one
// (`promptDatabasePath`), and its last status.
FirstRunContent contentOf(const CollectorController &collector,
                          const AppModel &model, const PowerSources &power) {
  const std::optional<std::string> &databasePath = model.promptDatabasePath();
  FirstRunContent content;
  content.hasBattery = power.battery;
  content.measuresPower = power.meter;
  content.replacesScriptCollector = collector.facts().legacyInstalled;
  const CollectorState &state = collector.state();
  // A collector records already: the window says so and why Quillmere does
  // not manage it, which is also all that stood in its way.
  if (state.kind == CollectorState::Kind::startedOutside) {
    content.startedOutside = state.title() + ". " + state.explanation();
  }
  // What stands in the way of recording: the app's place, and whatever else
  // makes the collector unavailable (no user service manager, no collector).
  std::vector<std::string> obstacles;
  for (const std::optional<std::string> &obstacle :
       {content.startedOutside ? std::nullopt : collector.locationProblem(),
        state.kind == CollectorState::Kind::unavailable
            ? std::optional(state.reason)
            : std::nullopt,
        content.startedOutside ? std::nullopt
                               : collector.facts().serviceProblem}) {
    if (obstacle && std::find(obstacles.begin(), obstacles.end(), *obstacle) ==
                        obstacles.end()) {
      obstacles.push_back(*obstacle);
    }
  }
  for (const std::string &obstacle : obstacles) {
    content.locationProblem = content.locationProblem
                                  ? *content.locationProblem + "\n\n" + obstacle
                                  : obstacle;
  }
  content.databasePath = WelcomeDatabase::shownPath(
      model.databasePath(), !databasePath, collector.home());
  // What the status says of the database the collector records into, unless
  // a collector records into it already.
  const std::optional<DatabaseStatus> &status = model.status();
  if (!content.startedOutside && status && status->recordingRefusal &&
      status->path == collector.configuration().databasePath) {
    const WelcomeDatabase::Refusal refusal = WelcomeDatabase::refusal(
        *status->recordingRefusal, status->path, collector.home());
    content.databaseRefusal = refusal.text;
    content.offersNewDatabase =
        refusal.setsAside && status->newerSchema.has_value();
    content.databaseIsAnotherProgramsFile = refusal.anotherProgramsFile;
  }
  content.wayForward = TerminalCollector::wayForward(
      collector.facts(), state,
      TerminalCollector::command(collector.configuration().collectorPath,
                                 databasePath, collector.home()),
      content.databaseRefusal.has_value());
  if (const auto &activity = collector.activity()) {
    content.activity =
        std::string(CollectorController::activityText(*activity));
  }
  content.paused = PauseNote::of(collector);
  content.error = collector.lastError();
  return content;
}

// The status item is the view's: it is asked only while the view is there,
// as the app's status item outlives its windows.
AsyncTask startCollector(QPointer<FirstRunView> view, QPointer<AppModel> model,
                         std::shared_ptr<CollectorController> collector,
                         ShellServices *services,
                         StatusItemActions *statusItem) {
  co_await collector->start();
  if (collector->lastError()) {
    co_return;
  }
  if (services->loginItemState() == LoginItemState::disabled) {
    services->setLoginItem(true);
  }
  if (model) {
    co_await model->refreshingStatus();
  }
  if (!view) {
    co_return;
  }
  view->close();
  if (statusItem != nullptr) {
    statusItem->togglePopover();
  }
}

// The database a newer Quillmere wrote is set aside; the status read again
// then lets the window offer recording into the new one.
AsyncTask setAside(std::shared_ptr<CollectorController> collector,
                   int64_t schema, QPointer<AppModel> model) {
  co_await collector->setDatabaseAside(schema);
  if (model) {
    co_await model->refreshingStatus();
  }
}

} // namespace

FirstRunView::FirstRunView(AppModel &model,
                           std::shared_ptr<CollectorController> collector,
                           ShellServices &services,
                           StatusItemActions *statusItem, QWidget *parent)
    : QWidget(parent, Qt::Window), model_(model),
      collector_(std::move(collector)), services_(services),
      statusItem_(statusItem) {
  setObjectName(QStringLiteral("first-run"));
  setWindowTitle(QString::fromUtf8(title));
  WindowMenu::addWindowKeys(*this, [services = &services_] {
    if (services->quit) {
      services->quit();
    }
  });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Resizable only to its content's size.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (!collector_) {
    return;
  }
  screen_ = new FirstRunScreen(
      contentOf(*collector_, model_, model_.live().powerSources()),
      [this] { start(); }, [this] { askToStartNewDatabase(); }, this);
  layout->addWidget(screen_);
  for (const auto signal :
       {&CollectorController::factsChanged, &CollectorController::stateChanged,
        &CollectorController::activityChanged,
        &CollectorController::lastErrorChanged}) {
    connect(collector_.get(), signal, this, &FirstRunView::refresh);
  }
  connect(&model_.live(), &LiveMonitor::powerSourcesChanged, this,
          &FirstRunView::refresh);
  connect(&model_, &AppModel::statusChanged, this, &FirstRunView::refresh);
  // A collector started from the terminal command, or ended, shows while the
  // window is open, and so does a database set aside or replaced.
  CollectorFollow::Beat beat;
  beat.figures = [model = QPointer<AppModel>(&model_)](
                     std::function<void()> done) {
    CollectorFollow::modelStatus(model, std::move(done));
  };
  new CollectorFollow(
      this, [collector = collector_] { return collector; }, std::move(beat));
}

void FirstRunView::start() {
  if (collector_) {
    startCollector(this, &model_, collector_, &services_, statusItem_);
  }
}

void FirstRunView::askToStartNewDatabase() {
  if (!collector_ || newDatabaseDialog_) {
    return;
  }
  newDatabaseDialog_ =
      NewDatabaseConfirmation::make(this, collector_->state().canRecord(),
                                    TerminalCollector::records(collector_->facts(), collector_->state()));
  QMessageBox *dialog = newDatabaseDialog_;
  connect(dialog, &QMessageBox::finished, this, [this, dialog] {
    const bool confirmed = dialog->clickedButton() ==
                           NewDatabaseConfirmation::confirmButton(*dialog);
    newDatabaseDialog_ = nullptr;
    dialog->deleteLater();
    // Only a database that still carries a newer schema is set aside.
    const std::optional<DatabaseStatus> &status = model_.status();
    if (confirmed && status && status->newerSchema) {
      setAside(collector_, *status->newerSchema, &model_);
    }
  });
  dialog->open();
}

void FirstRunView::refresh() {
  if (screen_) {
    screen_->setContent(
        contentOf(*collector_, model_, model_.live().powerSources()));
  }
}

void FirstRunView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    services_.activate();
  }
}
