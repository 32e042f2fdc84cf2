/*
 * Drives the tray icon, the popover and the right-click menu from the app model. The constructor
 * makes the popover, routes the backend's clicks to clicked(), and connects the model's and the
 * watched collector's change signals to two once-per-turn refreshers: one redraws the icon, the
 * other updates the menu's collector items. refreshIconIfChanged builds the Icon it would show and
 * applies it only when it differs from the last one applied, while refreshIcon always applies. The
 * menu is built anew at each right click, and fillMenu keeps QPointers to its collector items so
 * updateCollectorItems can change them in place and does nothing once that menu is gone.
 */
#include "app/shell/StatusItemController.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QTimer>

#include <utility>

#include "ui/foundations/program/DebugLog.h"
#include "app/shell/CollectorFollow.h"
#include "app/shell/PopoverView.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusIcon.h"
#include "app/shell/StatusItemBackend.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/collector/WelcomeRule.h"
#include "ui/foundations/services/LiveClock.h"
#include "ui/features/popover/ShortStatus.h"
#include "ui/foundations/services/Task.h"
#include "ui/foundations/services/UserDefaults.h"

namespace {

// The tray draws icons at about this height.
constexpr int iconHeight = 22;

// Pauses or resumes the collector, then waits for the model to refresh its status so the icon and
// menu read the new state. A null collector skips straight to the refresh. The model is held as a
// QPointer, so a model destroyed during the first await is not touched.
AsyncTask changeCollector(QPointer<AppModel> model, std::shared_ptr<CollectorController> collector, bool pausing) {
  if (collector && pausing) {
    co_await collector->pause();
  } else if (collector) {
    co_await collector->resume();
  }
  if (model) {
    co_await model->refreshingStatus();
  }
}

}  // namespace

StatusItemController::StatusItemController(AppModel& model, std::unique_ptr<StatusItemBackend> backend,
                                           ShellServices& services, QObject* parent)
    : QObject(parent),
      openWindow([] {}),
      openSettings([] {}),
      model_(model),
      backend_(std::move(backend)),
      services_(services),
      popover_(nullptr),
      iconRefresh_(this, [this] { refreshIconIfChanged(); }),
      menuRefresh_(this, [this] { updateCollectorItems(); }) {
  // The popover's close request, the backend's clicks and the delayed toggle can run after this
  // controller is gone. They capture this QPointer and then do nothing.
  QPointer<StatusItemController> self(this);
  popover_ = new PopoverView(model_, services_, this, [self] {
    if (self) {
      self->closePopover();
    }
  });
  connect(popover_, &PopoverView::shown, this, &StatusItemController::popoverShown);
  connect(popover_, &PopoverView::closed, this, &StatusItemController::popoverClosed);

  // Without an icon in a tray no clicks come, so onClick is left unset.
  if (backend_->hasButton()) {
    backend_->onClick = [self](StatusItemBackend::Click click) {
      if (self) {
        // The Click travels as an int and clicked() casts it back.
        self->clicked(static_cast<int>(click));
      }
    };
  }

  // What the icon reads; every change ends in one refresh.
  for (const auto signal : {&AppModel::statusChanged, &AppModel::menuBarTelemetryChanged,
                            &AppModel::popoverContentChanged}) {
    connect(&model_, signal, this, &StatusItemController::scheduleIconRefresh);
  }
  // A new collector needs the old one's signals dropped and its own connected before the icon is
  // read again.
  connect(&model_, &AppModel::collectorChanged, this, [this] {
    watchCollector();
    scheduleIconRefresh();
  });
  // The current collector is connected before the first draw. The draw is synchronous rather than
  // scheduled, so the tray has an icon at once. It also lifts iconApplications_ above zero, which
  // later scheduled refreshes rely on.
  watchCollector();
  refreshIcon();

  // With the showsPopover option the popover opens by itself one second after construction.
  if (model_.options().showsPopover) {
    QTimer::singleShot(std::chrono::seconds(1), this, [self] {
      if (self) {
        self->togglePopover();
      }
    });
  }
}

// menu_ is a QPointer, so it is already null when the menu deleted itself on hiding, and deleting
// null does nothing.
StatusItemController::~StatusItemController() {
  delete popover_;
  delete menu_;
}

bool StatusItemController::isPopoverShown() const { return popover_->isVisible(); }

// A left click toggles the popover; a right click closes it and shows the menu.
void StatusItemController::clicked(int click) {
  if (static_cast<StatusItemBackend::Click>(click) == StatusItemBackend::Click::context) {
    showMenu();
  } else {
    togglePopover();
  }
}

// A shown popover closes even without a button. Opening places it under the icon's geometry, so
// without a button it stays closed.
void StatusItemController::togglePopover() {
  if (isPopoverShown()) {
    popover_->close();
    return;
  }
  if (!backend_->hasButton()) {
    return;
  }
  popover_->showUnder(backend_->geometry());
}

void StatusItemController::closePopover() {
  if (isPopoverShown()) {
    popover_->close();
  }
}

void StatusItemController::showMenu() {
  // Closing first keeps the popover and the menu from being on screen together.
  closePopover();
  if (!backend_->hasButton()) {
    return;
  }
  // This removes a previous menu whose deferred deletion has not run yet; menu_ is null when that
  // menu is already gone.
  delete menu_;
  auto* menu = new QMenu();
  menu->setObjectName(QStringLiteral("statusMenu"));
  fillMenu(*menu);
  // The items follow the collector's state while the menu is open.
  new CollectorFollow(menu, [model = &model_] { return model->collector(); });
  // The menu lives while it is shown; the next one replaces it.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  menu_ = menu;
  backend_->popUpMenu(*menu);
}

void StatusItemController::fillMenu(QMenu& menu) {
  // The new menu's actions replace the stored ones. The old QPointers went null when the old menu
  // and its actions were deleted.
  collectorItems_ = CollectorItems{
      menu.addAction(QStringLiteral("Pause Collection"), this, &StatusItemController::pauseCollection),
      menu.addAction(QStringLiteral("Resume Collection"), this, &StatusItemController::resumeCollection),
      // The welcome window opens by itself once per cause; here the person
      // can ask for it again.
      menu.addAction(QStringLiteral("Set Up Collection\u2026"), this, &StatusItemController::openWelcomeWindow),
      menu.addSeparator(),
  };
  // Run at once so the menu opens with only the items that fit the current state.
  updateCollectorItems();
  menu.addAction(QStringLiteral("Open Quillmere"), this, &StatusItemController::openMainWindow);
  menu.addSeparator();
  menu.addAction(services_.makeUpdateMenuItem(&menu));
  menu.addAction(QStringLiteral("Settings\u2026"), this, &StatusItemController::openSettingsWindow)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Quit Quillmere"), this, &StatusItemController::quit)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void StatusItemController::updateCollectorItems() {
  const CollectorItems& items = collectorItems_;
  // The items are null before the first menu and after a menu is deleted, so a scheduled refresh
  // then changes nothing.
  if (!items.pause || !items.resume || !items.setUp || !items.separator) {
    return;
  }
  const std::shared_ptr<CollectorController>& collector = model_.collector();
  bool pauses = false;
  bool resumes = false;
  if (collector) {
    // With recording, starting or outdated only Pause shows; with paused only Resume shows. With
    // any other kind, or no collector, neither shows.
    switch (collector->state().kind) {
      case CollectorState::Kind::recording:
      case CollectorState::Kind::starting:
      case CollectorState::Kind::outdated:
        pauses = true;
        break;
      case CollectorState::Kind::paused:
        resumes = true;
        break;
      default:
        break;
    }
  }
  // Set Up shows while WelcomeRule finds a cause in the state and in whether setup was done.
  const bool setsUp = collector && WelcomeRule::cause(collector->state(), collector->facts().wasSetUp);
  // While the collector reports an activity, Pause and Resume stay visible but are disabled.
  const bool busy = collector && collector->activity();
  items.pause->setVisible(pauses);
  items.pause->setEnabled(!busy);
  items.resume->setVisible(resumes);
  items.resume->setEnabled(!busy);
  items.setUp->setVisible(setsUp);
  // With none of the three shown, the separator hides too, so the menu does not open with a bare
  // separator.
  items.separator->setVisible(pauses || resumes || setsUp);
}

void StatusItemController::scheduleMenuRefresh() { menuRefresh_.schedule(); }

// The geometry is asked of the backend only when it has a button; otherwise the rect is empty.
QRect StatusItemController::iconGeometry() const { return backend_->hasButton() ? backend_->geometry() : QRect(); }

void StatusItemController::openMainWindow() {
  openWindow();
  services_.activate();
}

// openWelcome may be unset; the app is still activated either way.
void StatusItemController::openWelcomeWindow() {
  if (openWelcome) {
    openWelcome();
  }
  services_.activate();
}

void StatusItemController::openSettingsWindow() {
  openSettings();
  services_.activate();
}

// The model's address becomes the QPointer that changeCollector checks after its await.
void StatusItemController::pauseCollection() { changeCollector(&model_, model_.collector(), true); }

void StatusItemController::resumeCollection() { changeCollector(&model_, model_.collector(), false); }

void StatusItemController::quit() { services_.quit(); }

std::optional<std::string> StatusItemController::shortStatusTitle() const {
  // No title only when the default reads false.
  if (services_.defaults->boolValue(ShortStatus::defaultsKey) == false) {
    return std::nullopt;
  }
  // The menu-bar telemetry comes first. The latest live frame's telemetry fills in when there is
  // none, so a title can show before any menu-bar reading.
  std::optional<PowerTelemetry> telemetry = model_.menuBarTelemetry();
  if (!telemetry) {
    if (const std::optional<LiveFrame>& frame = model_.live().latest()) {
      telemetry = frame->telemetry;
    }
  }
  return ShortStatus::text(model_.findings().recentRows(), telemetry, model_.batteryForecast().watts());
}

// Applies unconditionally, for callers that change what is not watched, such as the short-status
// default.
void StatusItemController::refreshIcon() { applyIcon(model_.menuBarState(), shortStatusTitle()); }

void StatusItemController::refreshIconIfChanged() {
  // Most of what is heard of (every live reading) leaves the icon as it is:
  // it is drawn again only when it shows something else.
  const MenuBarState state = model_.menuBarState();
  const std::optional<std::string> title = shortStatusTitle();
  const Icon next{std::string(StatusIcon::imageName(state)), title, StatusIcon::accessibilityLabel(state, title)};
  // Until one icon has been applied, icon_ holds only its defaults, so the first scheduled refresh
  // always applies. Afterwards a live reading that leaves the state and the title as they were
  // returns here.
  if (iconApplications_ > 0 && next == icon_) {
    return;
  }
  applyIcon(state, title);
}

void StatusItemController::applyIcon(MenuBarState state, const std::optional<std::string>& title) {
  // Without a button nothing is stored or counted, so icon() and iconApplications() keep their
  // values.
  if (!backend_->hasButton()) {
    return;
  }
  icon_ = Icon{std::string(StatusIcon::imageName(state)), title, StatusIcon::accessibilityLabel(state, title)};
  ++iconApplications_;
  // Falls back to a ratio of 1 without a GUI application. The tint is read from the palette at
  // each application; this file connects no palette change, so a new tint shows on the next
  // application.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
  backend_->setIcon(StatusIcon::render(StatusIcon::image(icon_.imageName), title, tint, iconHeight, ratio));
  backend_->setToolTip(QString::fromStdString(icon_.accessibilityLabel));
}

void StatusItemController::scheduleIconRefresh() { iconRefresh_.schedule(); }

void StatusItemController::watchCollector() {
  // Old connections go first, so a replaced collector's signals no longer reach this controller.
  for (const QMetaObject::Connection& connection : collectorConnections_) {
    disconnect(connection);
  }
  collectorConnections_.clear();
  watchedCollector_ = model_.collector().get();
  if (watchedCollector_) {
    // State changes feed both refreshers, while fact and activity changes only affect menu items.
    collectorConnections_ = {
        connect(watchedCollector_, &CollectorController::stateChanged, this,
                &StatusItemController::scheduleIconRefresh),
        connect(watchedCollector_, &CollectorController::stateChanged, this,
                &StatusItemController::scheduleMenuRefresh),
        connect(watchedCollector_, &CollectorController::factsChanged, this,
                &StatusItemController::scheduleMenuRefresh),
        connect(watchedCollector_, &CollectorController::activityChanged, this,
                &StatusItemController::scheduleMenuRefresh),
    };
  }
}

void StatusItemController::popoverShown() {
  DebugLog::write("popover shown");
  // The model is told the popover is visible, and an update probe is asked for with the clock's
  // current time.
  model_.setPopoverVisible(true);
  services_.probeUpdates(services_.clock->now());
}

void StatusItemController::popoverClosed() { model_.setPopoverVisible(false); }
