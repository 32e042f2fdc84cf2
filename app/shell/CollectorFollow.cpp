#include "app/shell/CollectorFollow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/Task.h"
#include "ui/model/AppModel.h"

namespace {

// One beat: the figures, then the controller unless an operation began meanwhile.
Task followed(std::function<Task()> figures, std::shared_ptr<CollectorController> collector) {
  if (figures) {
    co_await figures();
  }
  if (collector && !collector->activity()) {
    co_await collector->refresh();
  }
}

}  // namespace

CollectorFollow::CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                                 std::chrono::milliseconds interval)
    : CollectorFollow(widget, std::move(collector), Beat{}, interval) {}

CollectorFollow::CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                                 Beat beat, std::chrono::milliseconds interval)
    : QObject(widget), widget_(widget), collector_(std::move(collector)), beat_(std::move(beat)) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &CollectorFollow::refresh);
  widget_->installEventFilter(this);
  if (widget_->isVisible()) {
    timer_.start();
    refresh();
  }
}

Task CollectorFollow::modelStatus(QPointer<AppModel> model) {
  if (model) {
    co_await model->refreshingStatus();
  }
}

CollectorFollow* CollectorFollow::forContentNotice(QWidget* widget, AppModel& model,
                                                  std::chrono::milliseconds interval) {
  const QPointer<AppModel> owner(&model);
  Beat beat;
  beat.figures = [owner] { return modelStatus(owner); };
  beat.wanted = [owner] { return owner && owner->noticeAwaitsCollector(); };
  return new CollectorFollow(
      widget, [owner] { return owner ? owner->collector() : nullptr; }, std::move(beat), interval);
}

bool CollectorFollow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    if (event->type() == QEvent::Show && !timer_.isActive()) {
      timer_.start();
      refresh();
    } else if (event->type() == QEvent::Hide) {
      timer_.stop();
    }
  }
  return QObject::eventFilter(watched, event);
}

void CollectorFollow::refresh() {
  if (refreshing_ || (beat_.wanted && !beat_.wanted())) {
    return;
  }
  const std::shared_ptr<CollectorController> collector = collector_();
  if ((!collector && !beat_.figures) || (collector && collector->activity())) {
    return;
  }
  refreshing_ = true;
  ++refreshes_;
  // The controller stays while its refresh runs, also if the app lets it go.
  TaskRunning::run(followed(beat_.figures, collector), [self = QPointer<CollectorFollow>(this), collector] {
    if (self) {
      self->refreshing_ = false;
    }
  });
}
