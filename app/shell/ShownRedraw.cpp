#include "app/shell/ShownRedraw.h"

#include <QEvent>
#include <QWidget>

#include <utility>

ShownRedraw::ShownRedraw(QWidget* widget, std::function<void()> redraw)
    : QObject(widget), widget_(widget), redraw_(std::move(redraw)) {
  widget_->installEventFilter(this);
}

void ShownRedraw::request() {
  pending_ = true;
  schedule();
}

void ShownRedraw::schedule() {
  if (scheduled_) {
    return;
  }
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    scheduled_ = false;
    run();
  }, Qt::QueuedConnection);
}

void ShownRedraw::run() {
  if (!pending_ || !widget_->isVisible()) {
    return;
  }
  pending_ = false;
  redraw_();
}

bool ShownRedraw::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::Show && pending_) {
    schedule();
  }
  return QObject::eventFilter(watched, event);
}
