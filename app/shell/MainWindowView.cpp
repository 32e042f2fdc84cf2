/*
 * Builds the main window around a MainWindowScreen whose section follows the model, keeps the Now
 * section's live pill in step with the history's picked moment or stretch, and tracks being open
 * through show and close events. Opening raises and focuses the window and may start a timed
 * close; closing tells the model the window is hidden and cancels that wait. closeAfter_ holds the
 * current wait's token, and its presence is what isOpen reports.
 */
#include "app/shell/MainWindowView.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>

#include <chrono>
#include <string>
#include <utility>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/DebugLog.h"
#include "app/shell/SectionCommands.h"
#include "app/shell/SectionHosts.h"
#include "app/shell/VisibilityReporter.h"
#include "design/Binding.h"
#include "screens/LivePill.h"
#include "screens/MainWindowScreen.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/services/LiveClock.h"

MainWindowView::MainWindowView(AppModel& model, std::shared_ptr<LiveClock> clock,
                               std::function<void()> openSettings, QWidget* parent)
    : QMainWindow(parent), model_(model), clock_(std::move(clock)) {
  setWindowTitle(QStringLiteral("Quillmere"));
  setObjectName(QStringLiteral("main"));
  resize(defaultWidth, defaultHeight);

  // Reading and writing go straight to the model, so picking a section in the frame changes the
  // model's section.
  Binding<AppSection> section{[this] { return model_.section(); },
                              [this](AppSection chosen) { model_.setSection(chosen); }};
  const auto picked = [this] {
    return model_.nowHistory().selection().has_value() || model_.nowHistory().rangeSelection().has_value();
  };
  // Called for each shown section: only Now gets a pill, started from the live monitor's running
  // state and hidden at once when a moment or stretch is already picked.
  auto accessory = [this, picked](AppSection shown) -> QWidget* {
    livePill_ = shown == AppSection::now ? new LivePill(model_.live().isRunning()) : nullptr;
    if (livePill_ && picked()) {
      livePill_->hide();
    }
    return livePill_;
  };
  auto content = [this](AppSection shown) { return SectionHosts::make(shown, model_); };
  screen_ = new MainWindowScreen(std::move(section), std::move(openSettings), accessory, content, this);
  setCentralWidget(screen_);

  // Behind the screen: a child of the window itself, never drawn over the content.
  reporter_ = new VisibilityReporter(
      model_.options().ignoresOcclusion, [model = &model_](bool visible) { model->setWindowVisible(visible); }, this);
  reporter_->lower();

  commands_ = new SectionCommands(model_, this);
  QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
  view->addActions(commands_->actions());
  commands_->addTo(this);

  connect(&model_, &AppModel::sectionChanged, this, [this] {
    // Refreshes only when the model's section differs from the one on screen, so a change the
    // screen already shows draws nothing more.
    if (model_.section() != screen_->shownSection()) {
      screen_->refresh();
    }
  });
  model_.nowHistory().observe(this, [] {}, [this, picked] {
    if (livePill_) {
      livePill_->setVisible(!picked());
    }
  });
  connect(&model_.live(), &LiveMonitor::isRunningChanged, this, [this] {
    if (screen_->shownSection() == AppSection::now) {
      screen_->refresh();
    }
  });
}

// A window destroyed while open goes away as if closed.
MainWindowView::~MainWindowView() {
  if (isOpen()) {
    closed();
  }
}

void MainWindowView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!isOpen()) {
    opened();
  }
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted() && isOpen()) {
    closed();
  }
}

void MainWindowView::opened() {
  // A fresh token for each opening, so a wait started by an earlier opening no longer matches and
  // cannot close this one.
  closeAfter_.emplace();
  raise();
  activateWindow();
  DebugLog::write("window opened on " + std::string(toString(model_.section())) + "; activation policy regular");
  startCloseAfter();
}

void MainWindowView::closed() {
  // The token is copied before the optional is reset, so it can still be cancelled after isOpen
  // turns false.
  const CancellationToken token = *closeAfter_;
  closeAfter_.reset();
  model_.setWindowVisible(false);
  DebugLog::write("window closed; activation policy accessory");
  token.cancel();
}

void MainWindowView::startCloseAfter() {
  const std::optional<double> seconds = model_.options().closeWindowAfterSeconds;
  if (!seconds || !clock_) {
    return;
  }
  // Fractional seconds become whole nanoseconds: 1.5 gives 1,500,000,000 ns.
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*seconds));
  QPointer<MainWindowView> window(this);
  const CancellationToken token = *closeAfter_;
  // Closing by hand cancels the wait, which then ends early and still writes
  // its line; closing a window that is already closed does nothing.
  clock_->sleep(delay, token, [window, token](SleepResult) {
    DebugLog::write("closing the window (--debug-close-window-after)");
    // By then the window may be gone or reopened; comparing tokens closes only the opening that
    // started this wait.
    if (window && window->closeAfter_ == token) {
      window->close();
    }
  });
}
