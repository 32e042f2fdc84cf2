#include "app/shell/CollectorFollow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/services/Task.h"

CollectorFollow::CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                                 std::chrono::milliseconds interval)
    : QObject(widget), widget_(widget), collector_(std::move(collector)) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &CollectorFollow::refresh);
  widget_->installEventFilter(this);
  if (widget_->isVisible()) {
    timer_.start();
    refresh();
  }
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
  const std::shared_ptr<CollectorController> collector = collector_();
  if (refreshing_ || !collector || collector->activity()) {
    return;
  }
  refreshing_ = true;
  ++refreshes_;
  // The controller stays while its refresh runs, also if the app lets it go.
  TaskRunning::run(collector->refresh(), [self = QPointer<CollectorFollow>(this), collector] {
    if (self) {
      self->refreshing_ = false;
    }
  });
}
