/*
 * Hosts the Timeline screen and rebuilds TimelineScreen::Fields from the model at each render; the
 * fields' actions forward to the day timeline and the model. changed() compares the timeline's
 * window key and selection against the values the last loads were started for, and starts a new
 * load only on a difference. startLater cancels the previous token of the same kind before
 * queueing new work, and the destructor cancels both kinds.
 */
#include "app/shell/TimelineHost.h"

#include <QVBoxLayout>

#include "ui/model/SectionHostRules.h"
#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "ui/model/AppModel.h"
#include "ui/features/timeline/DayTimelineContract.h"

namespace {

// The key joins the window and the chosen scope, so a scope change alone also reloads the window.
std::string windowKeyOf(const DayTimelineContract& timeline) {
  return SectionHostRules::timelineWindowKey(timeline.window(), timeline.chosenScope());
}

// Runs `work` from the event loop unless the token was cancelled by then or
// the host has gone.
void startLater(QObject* host, std::optional<CancellationToken>& running, std::function<void()> work) {
  // The previous call's token is cancelled before it is replaced. The work is posted to host, and
  // Qt drops a queued call whose context object has been destroyed.
  if (running) {
    running->cancel();
  }
  running = CancellationToken();
  QMetaObject::invokeMethod(
      host,
      [token = *running, work = std::move(work)] {
        if (!token.isCancelled()) {
          work();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace

TimelineHost::TimelineHost(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      timeline_(model.dayTimeline()),
      render_(this, [this] { render(); }) {
  setObjectName(QStringLiteral("timeline-host"));
  // The screen starts from the fields of the moment, before any signal arrives.
  screen_ = new TimelineScreen(fields());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(screen_);
  connect(&model_, &AppModel::timelineContentChanged, this, &TimelineHost::changed);
  for (const auto signal : {&AppModel::statusChanged, &AppModel::collectorStateChanged}) {
    connect(&model_, signal, this, &TimelineHost::changed);
  }
}

TimelineHost::~TimelineHost() {
  // Loads still queued are cancelled, so their work never runs.
  for (std::optional<CancellationToken>* load : {&windowLoad_, &momentLoad_}) {
    if (*load) {
      (*load)->cancel();
    }
  }
}

TimelineScreen::Fields TimelineHost::fields() {
  TimelineScreen::Fields fields;
  fields.content = model_.timelineContent();
  fields.message = SectionHosts::message(AppSection::timeline, model_);
  DayTimelineContract* timeline = &timeline_;
  AppModel* model = &model_;
  // The actions hold pointers to the day timeline and the model, not copies.
  fields.actions.setScope = [timeline](TimelineScope scope) { timeline->setChosenScope(scope); };
  fields.actions.openFinding = [model](const std::string& id) { SectionHostActions::openFinding(*model, id); };
  fields.actions.setSpan = [timeline](TimelineSpan span) { timeline->changeSpan(span); };
  fields.actions.step = [timeline](int by) { timeline->step(by); };
  fields.actions.showLatest = [timeline] { timeline->showLatest(); };
  fields.selection = {[timeline] { return timeline->selection(); },
                      [timeline](std::optional<Date> date) { timeline->setSelection(date); }};
  fields.previewHover = std::nullopt;
  return fields;
}

void TimelineHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A redraw owed while hidden is done on showing.
  if (redrawWhenShown_) {
    render();
  }
  // The first show records the keys and starts both loads. Until then changed() only schedules a
  // redraw and starts nothing.
  if (!appeared_) {
    appeared_ = true;
    windowKey_ = windowKeyOf(timeline_);
    selection_ = timeline_.selection();
    loadWindow();
    loadMoment();
  }
}

void TimelineHost::render() {
  redrawWhenShown_ = false;
  screen_->update(fields());
}

void TimelineHost::changed() {
  if (!appeared_) {
    render_.schedule();
    return;
  }
  if (isVisible()) {
    // One redraw for a burst of changes (a new span changes the window, drops
    // the selection and the moment), after the click that caused it returned.
    render_.schedule();
  } else {
    redrawWhenShown_ = true;
  }
  // A new span changes the window, so the key differs and the window reloads. A selection dropped
  // to nullopt differs from the stored one and reloads the moment.
  if (const std::string key = windowKeyOf(timeline_); key != windowKey_) {
    windowKey_ = key;
    loadWindow();
  }
  if (const std::optional<Date> selection = timeline_.selection(); selection != selection_) {
    selection_ = selection;
    loadMoment();
  }
}

void TimelineHost::loadWindow() {
  startLater(this, windowLoad_, [this] {
    // The automatic scope is forgotten before the reload, so the day picks its scope again for the
    // new window.
    timeline_.forgetAutomaticScope();
    model_.reloadTimeline();
  });
}

void TimelineHost::loadMoment() {
  startLater(this, momentLoad_, [this] { timeline_.loadMoment(nullptr); });
}

namespace SectionHosts {

void registerTimelineHost() {
  // Each call makes a new host with no parent.
  registerScreen(AppSection::timeline, [](AppModel& model) -> QWidget* { return new TimelineHost(model); });
}

}  // namespace SectionHosts
