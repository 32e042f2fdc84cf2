/*
 * Drives the follower from a timer and from the widget's show and hide events. Each show starts a
 * full refresh, and each later tick starts a light one. `refresh` gives up when nothing is wanted
 * or when an operation runs. Otherwise it starts the figures read and the controller refresh, each
 * only if its last run has ended, with in-flight flags cleared by completion callbacks.
 * `forContentNotice` binds those reads to an AppModel through a QPointer, so that once the model
 * is gone, no beat reads anything.
 */
#include "app/shell/CollectorFollow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/Task.h"
#include "ui/model/AppModel.h"

CollectorFollow::CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                                 std::chrono::milliseconds interval)
    : CollectorFollow(widget, std::move(collector), Beat{}, interval) {}

CollectorFollow::CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                                 Beat beat, std::chrono::milliseconds interval)
    : QObject(widget), widget_(widget), collector_(std::move(collector)), beat_(std::move(beat)) {
  timer_.setInterval(interval);
  // Timer beats are light; only a show, or every fullRefreshBeats-th beat, asks the service
  // manager in full.
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(false); });
  widget_->installEventFilter(this);
  if (widget_->isVisible()) {
    timer_.start();
    // A widget already visible when the follower is made gets no Show event, so it starts here.
    refresh(true);
  }
}

void CollectorFollow::modelStatus(QPointer<AppModel> model, std::function<void()> done) {
  if (model) {
    model->refreshStatusIfChanged(std::move(done));
  }
}

CollectorFollow* CollectorFollow::forContentNotice(QWidget* widget, AppModel& model,
                                                  std::chrono::milliseconds interval) {
  // The QPointer lets each lambda see that the model was deleted: `collector` then gives none and
  // `wanted` gives false.
  const QPointer<AppModel> owner(&model);
  Beat beat;
  beat.figures = [owner](std::function<void()> done) { modelStatus(owner, std::move(done)); };
  beat.wanted = [owner] { return owner && owner->noticeAwaitsCollector(); };
  return new CollectorFollow(
      widget, [owner] { return owner ? owner->collector() : nullptr; }, std::move(beat), interval);
}

bool CollectorFollow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    // A Show while the timer already runs does not start a second full refresh.
    if (event->type() == QEvent::Show && !timer_.isActive()) {
      timer_.start();
      refresh(true);
    } else if (event->type() == QEvent::Hide) {
      timer_.stop();
    }
  }
  return QObject::eventFilter(watched, event);
}

void CollectorFollow::refresh(bool full) {
  // A full refresh asked for while none can start (one runs, an operation
  // runs, nothing wants it) is the next one that starts.
  if (full) {
    lightBeats_ = fullRefreshBeats;
  }
  if (beat_.wanted && !beat_.wanted()) {
    return;
  }
  const std::shared_ptr<CollectorController> collector = collector_();
  // An operation ends with a refresh of its own, of the figures too.
  if (collector && collector->activity()) {
    return;
  }
  const bool figures = beat_.figures && !readingFigures_;
  const bool controller = collector && !refreshing_;
  if (!figures && !controller) {
    return;
  }
  // Counts a beat once, whether it started the figures, the controller or both.
  ++refreshes_;
  // Completion callbacks may run after the follower is deleted along with its widget; the QPointer
  // is then null and no flag is touched.
  const QPointer<CollectorFollow> self(this);
  if (figures) {
    readingFigures_ = true;
    beat_.figures([self] {
      if (self) {
        self->readingFigures_ = false;
      }
    });
  }
  if (controller) {
    refreshing_ = true;
    // With lightBeats_ at 15 (set by a full request), the increment gives 16, so this beat is
    // whole and the count restarts at 0. From 0, the following 14 beats are light and the 15th is
    // whole again.
    const bool whole = ++lightBeats_ >= fullRefreshBeats;
    if (whole) {
      lightBeats_ = 0;
    }
    // The controller stays while its refresh runs, also if the app lets it go.
    TaskRunning::run(whole ? collector->refresh() : collector->refreshIfChanged(), [self, collector] {
      if (self) {
        self->refreshing_ = false;
      }
    });
  }
}
