/*
 * Builds the Settings window around a SettingsScreen and keeps it fed. controls() gathers the
 * current login item, agent choice, short-status switch and the collector's recording settings and
 * actions into one SettingsControls value, and render() hands it, with the model's settings
 * content, to the screen. Signals from the model, the agent hand-off, the live monitor and the
 * current collector all go through scheduleRender, so a burst of them draws once per event-loop
 * turn. Collector actions run as coroutines that act on the collector and then read the status and
 * the collector again. Callbacks hold a QPointer to the view, so after the window is gone an
 * action still runs but draws nothing.
 */
#include "app/shell/SettingsView.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

#include "ui/foundations/program/DebugLog.h"
#include "app/shell/CollectorFollow.h"
#include "app/shell/ShellServices.h"
#include "screens/WindowMenu.h"
#include "app/shell/StatusItemActions.h"
#include "desktop/PathText.h"
#include "screens/SettingsScreen.h"
#include "ui/foundations/agent/AgentGuideFile.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/foundations/agent/AgentWorkspace.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/LiveClock.h"
#include "ui/foundations/services/SchemaGuard.h"
#include "ui/features/settings/LoginItemTexts.h"
#include "ui/features/settings/SettingsContent.h"
#include "ui/features/popover/ShortStatus.h"
#include "ui/foundations/services/Task.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// What the window shows without a collector controller.
RecordingSettings noCollector() {
  // With no controller to ask, the state is unavailable, no legacy collector is listed, and the
  // command-line link has its default state at a fixed path under the home folder.
  RecordingSettings settings;
  settings.state = CollectorState::unavailable("No collector.");
  settings.legacyInstalled = false;
  settings.commandLine = CommandLineLink::State{};
  settings.commandLinePath = "~/.local/bin/quillmere";
  return settings;
}

// Searches every guide file under the collector's files home and returns the first whose id
// matches. An unknown id gives nullopt, and the install and remove actions then only refresh the
// page.
std::optional<AgentGuideFile> guideOf(const CollectorController& collector, const std::string& id) {
  for (const AgentGuideFile& guide : AgentGuideFile::all(collector.filesHome())) {
    if (guide.id() == id) {
      return guide;
    }
  }
  return std::nullopt;
}

// The page's figures (the database's size and samples, the collector's
// facts) read again, as after an action or when the window opens.
Task refreshFigures(QPointer<AppModel> model) {
  // The model may be destroyed while the coroutine is suspended. The QPointer then turns null
  // instead of dangling, so it is checked before the first await and again after it.
  if (!model) {
    co_return;
  }
  co_await model->refreshingStatus();
  if (!model) {
    co_return;
  }
  // The collector is fetched after the status read, so a collector swapped in meanwhile is the one
  // refreshed. With no collector, only the status is read.
  if (const std::shared_ptr<CollectorController> collector = model->collector()) {
    co_await collector->refresh();
  }
}

// Callers such as the synchronous actions and showEvent start this and do not wait for it.
AsyncTask refreshPage(QPointer<AppModel> model) { co_await refreshFigures(model); }


AsyncTask perform(std::shared_ptr<CollectorController> collector, RecordingSettings::Action action,
                  QPointer<AppModel> model) {
  // openLoginItems only opens the desktop's login items, so it returns before the refresh. Each
  // other action changes the collector, and the page's figures are read again afterwards.
  switch (action) {
    case RecordingSettings::Action::start:
      co_await collector->start();
      break;
    case RecordingSettings::Action::pause:
      co_await collector->pause();
      break;
    case RecordingSettings::Action::resume:
      co_await collector->resume();
      break;
    case RecordingSettings::Action::restart:
      co_await collector->restart();
      break;
    case RecordingSettings::Action::openLoginItems:
      collector->openLoginItems();
      co_return;
  }
  co_await refreshFigures(model);
}

// The legacy collector is removed first, so the refresh that follows no longer lists it.
AsyncTask removeLegacy(std::shared_ptr<CollectorController> collector, QPointer<AppModel> model) {
  co_await collector->removeLegacyCollector();
  co_await refreshFigures(model);
}

// The plan is the one the person confirmed: what it lists moves from the
// folders it was seen in, or stays and fails the uninstall.
AsyncTask uninstall(std::shared_ptr<CollectorController> collector, UninstallPlan plan, bool deletingData,
                    ShellServices* services) {
  // Refused, the uninstall touches nothing and says why.
  if (!plan.refusal(deletingData)) {
    // The login item is switched off only when the plan has no refusal for this choice of deleting
    // data.
    services->setLoginItem(false);
  }
  // The collector's uninstall is awaited whether or not the plan was refused.
  co_await collector->uninstall(plan, deletingData);
  // Only an uninstall that left no lastError reveals the app bundle and quits. Otherwise the app
  // stays open, and the lastErrorChanged connection redraws the page with the error.
  if (!collector->lastError()) {
    services->revealFile(services->bundlePath);
    services->quit();
  }
}

// `schema` is the newer schema the database status reported; the figures are read again once the
// database is set aside.
AsyncTask setAside(std::shared_ptr<CollectorController> collector, int64_t schema, QPointer<AppModel> model) {
  co_await collector->setDatabaseAside(schema);
  co_await refreshFigures(model);
}

}  // namespace

// render_ binds render to a OncePerTurn, so scheduleRender merges any number of signals in one
// turn into a single draw.
SettingsView::SettingsView(AppModel& model, ShellServices& services, StatusItemActions* statusItem, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      services_(services),
      statusItem_(statusItem),
      loginItem_(services.loginItemState()),
      render_(this, [this] { render(); }) {
  setObjectName(QStringLiteral("settings"));
  setWindowTitle(QString::fromUtf8(title));
  // The std::function may be empty, so it is checked before it is called.
  WindowMenu::addWindowKeys(*this, [services = &services_] {
    if (services->quit) {
      services->quit();
    }
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The screen starts with the controls of this moment, before any signal is connected.
  screen_ = new SettingsScreen(model_.settingsContent(), controls(), this);
  layout->addWidget(screen_);

  connect(&model_, &AppModel::statusChanged, this, &SettingsView::scheduleRender);
  // A replaced collector needs its own signals watched before the redraw reads from it.
  connect(&model_, &AppModel::collectorChanged, this, [this] {
    watchCollector();
    scheduleRender();
  });
  connect(services_.agents, &AgentHandOff::installedChanged, this, &SettingsView::scheduleRender);
  connect(&model_.live(), &LiveMonitor::batteryPossibleChanged, this, &SettingsView::scheduleRender);
  // Watches the collector there is now; collectorChanged covers later ones.
  watchCollector();
  // The database's file, size and last sample follow on the same beat as the
  // collector's state.
  CollectorFollow::Beat beat;
  // The page is drawn again after each read, so that the last sample's age
  // stays current.
  beat.figures = [model = QPointer<AppModel>(&model_),
                  view = QPointer<SettingsView>(this)](std::function<void()> done) {
    // done is called even when the view is gone, so the beat always ends.
    CollectorFollow::modelStatus(model, [view, done = std::move(done)] {
      if (view) {
        view->scheduleRender();
      }
      done();
    });
  };
  // The follower gets a function rather than a collector, so each call reads whichever collector
  // the model holds then.
  new CollectorFollow(this, [model = &model_] { return model->collector(); }, std::move(beat));
}

void SettingsView::watchCollector() {
  // Old connections are dropped first. A replaced collector then stops causing redraws, and
  // watching the same collector again does not draw twice per signal.
  for (const QMetaObject::Connection& connection : collectorConnections_) {
    disconnect(connection);
  }
  collectorConnections_.clear();
  if (CollectorController* collector = model_.collector().get()) {
    // Each of these five collector signals schedules one merged redraw.
    for (const auto signal : {&CollectorController::factsChanged, &CollectorController::stateChanged,
                              &CollectorController::activityChanged, &CollectorController::lastErrorChanged,
                              &CollectorController::filesVersionChanged}) {
      collectorConnections_.append(connect(collector, signal, this, &SettingsView::scheduleRender));
    }
  }
}

std::string SettingsView::agentFolder() const {
  return PathText::appending(PathText::folder(model_.userStatePath()), "Agent");
}

// Builds a fresh value on every render. setLoginItem, setAgent and setShortStatus do their work on
// services even after the window is gone, and redraw only while the QPointer still holds the view.
SettingsControls SettingsView::controls() {
  QPointer<SettingsView> self(this);
  ShellServices* services = &services_;
  AgentHandOff& agents = *services_.agents;
  SettingsControls controls;
  controls.loginItem = loginItem_;
  controls.setLoginItem = [self, services](bool enabled) {
    const LoginItemState state = services->setLoginItem(enabled);
    if (self) {
      self->loginItem_ = state;
      self->render();
    }
  };
  controls.openLoginItems = services_.openLoginItems;
  controls.agents = agents.choices();
  // The agent chosen in this window wins over the hand-off's stored preference.
  if (preferredAgent_) {
    controls.preferredAgentID = preferredAgent_;
  } else if (const std::optional<AgentHarness> preferred = agents.preferredAgent()) {
    controls.preferredAgentID = QString::fromUtf8(toString(*preferred));
  }
  controls.setAgent = [self, services](const QString& id) {
    services->defaults->setString(AgentHandOff::defaultsKey, id.toStdString());
    if (self) {
      self->preferredAgent_ = id;
      self->render();
    }
  };
  controls.agentFolder = abbreviatingHome(agentFolder(), services_.home);
  // The folder and databases are captured when controls() runs, so a click uses the values of the
  // last render.
  controls.revealAgentFolder = [folder = agentFolder(), databases = model_.agentDatabases(), services] {
    try {
      // If preparing the folder throws, nothing is revealed. A warning gives the failure reason
      // and the folder, with the home abbreviated.
      AgentWorkspace::prepare(folder, databases);
    } catch (const std::exception& error) {
      // A folder Quillmere could not prepare (another user's, a link) may
      // hold what another user made: nothing of it is shown.
      services->sayNotDone("Could not show the agent folder",
                           std::string(AgentHandOff::folderFailurePrefix) + AgentWorkspace::failureReason(error) +
                               " (" + abbreviatingHome(folder, services->home) + "); Quillmere shows nothing there.");
      return;
    }
    services->revealFile(PathText::appending(folder, "CLAUDE.md"));
  };
  controls.recording = recordingSettings();
  // The actions get the uninstall plan these settings show, so what the confirmation lists is what
  // the uninstall acts on.
  controls.actions = recordingActions(controls.recording.uninstall);
  // A missing defaults key counts as on; only a stored false hides the short status.
  controls.showsShortStatus = services_.defaults->boolValue(ShortStatus::defaultsKey).value_or(true);
  controls.hasBattery = model_.live().batteryPossible();
  controls.setShortStatus = [self, services, statusItem = statusItem_](bool shows) {
    services->defaults->setBool(ShortStatus::defaultsKey, shows);
    // The status item is optional; without one, only the setting is stored.
    if (statusItem != nullptr) {
      statusItem->refreshIcon();
    }
    if (self) {
      self->render();
    }
  };
  return controls;
}

RecordingSettings SettingsView::recordingSettings() const {
  const std::shared_ptr<CollectorController>& collector = model_.collector();
  // With no collector, the page shows the unavailable state from noCollector.
  RecordingSettings settings = collector ? RecordingSettings::make(*collector, *services_.fileManager) : noCollector();
  // Uninstalling turns open at login off: it is listed while its entry is there.
  settings.uninstall.removesLoginItem = LoginItemStates::isOn(loginItem_);
  return settings;
}

RecordingActions SettingsView::recordingActions(std::optional<UninstallPlan> shown) {
  AppModel* model = &model_;
  ShellServices* services = &services_;
  // Every action but the download acts on the collector of the moment, when there is one.
  const auto withCollector = [model](auto act) {
    return [model, act](auto... arguments) {
      if (const std::shared_ptr<CollectorController> collector = model->collector()) {
        act(collector, arguments...);
      }
    };
  };
  RecordingActions actions;
  // The refreshes get a QPointer, so they stop quietly if the model is gone.
  const QPointer<AppModel> figures(model);
  actions.perform = withCollector(
      [figures](const std::shared_ptr<CollectorController>& collector, RecordingSettings::Action action) {
        perform(collector, action, figures);
      });
  // The actions that end at once read the page's figures again right after.
  actions.installCommandLine = withCollector([figures](const std::shared_ptr<CollectorController>& collector) {
    collector->installCommandLine();
    refreshPage(figures);
  });
  actions.removeCommandLine = withCollector([figures](const std::shared_ptr<CollectorController>& collector) {
    collector->removeCommandLine();
    refreshPage(figures);
  });
  actions.installGuide =
      withCollector([figures](const std::shared_ptr<CollectorController>& collector, const std::string& id) {
        // An id matching no guide file installs nothing, but the page is still refreshed.
        if (const std::optional<AgentGuideFile> guide = guideOf(*collector, id)) {
          collector->installGuide(*guide);
        }
        refreshPage(figures);
      });
  actions.removeGuide =
      withCollector([figures](const std::shared_ptr<CollectorController>& collector, const std::string& id) {
        if (const std::optional<AgentGuideFile> guide = guideOf(*collector, id)) {
          collector->removeGuide(*guide);
        }
        refreshPage(figures);
      });
  actions.removeLegacy = withCollector(
      [figures](const std::shared_ptr<CollectorController>& collector) { removeLegacy(collector, figures); });
  // A plan given here is used exactly as shown. Without one, the collector's plan is asked for
  // when the uninstall starts.
  actions.uninstall = withCollector([services, shown = std::move(shown)](
                                        const std::shared_ptr<CollectorController>& collector, bool deletingData) {
    uninstall(collector, shown ? *shown : collector->uninstallPlan(), deletingData, services);
  });
  // The download needs no collector, so it is not wrapped.
  actions.downloadUpdate = [services] { services->openURL(SchemaGuard::websiteURL); };
  actions.setDatabaseAside = withCollector([model, figures](const std::shared_ptr<CollectorController>& collector) {
    const std::optional<DatabaseStatus>& status = model->status();
    // The database is set aside only when the status reports a newer schema; otherwise the click
    // does nothing.
    if (status && status->newerSchema) {
      setAside(collector, *status->newerSchema, figures);
    }
  });
  return actions;
}

void SettingsView::scheduleRender() { render_.schedule(); }

void SettingsView::render() {
  screen_->setInputs(model_.settingsContent(), controls());
}

// Spontaneous show events come from the window system, for instance when the window is restored.
// Only shows caused by the app run the opening work.
void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) {
    return;
  }
  DebugLog::write("settings opened");
  // Detection runs only when the hand-off says it is due at the clock's current time.
  if (services_.agents->needsDetection(services_.clock->now())) {
    services_.agents->detect();
  }
  // The login item can change outside the app, so it is read again on each opening before the
  // draw.
  loginItem_ = services_.loginItemState();
  render();
  // The draw above uses what is known now; the refresh redraws through signals once new figures
  // arrive.
  refreshPage(&model_);
  services_.activate();
}
