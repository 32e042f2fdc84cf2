/*
 * Merges redraw requests through OncePerTurn and holds them while the widget is hidden. An event
 * filter on the widget catches its next Show event and schedules the held redraw.
 */
#include "app/shell/ShownRedraw.h"

#include <QEvent>
#include <QWidget>

#include <utility>

ShownRedraw::ShownRedraw(QWidget* widget, std::function<void()> redraw)
    : QObject(widget), widget_(widget), redraw_(std::move(redraw)), turn_(this, [this] { run(); }) {
  widget_->installEventFilter(this);
}

void ShownRedraw::request() {
  pending_ = true;
  turn_.schedule();
}

void ShownRedraw::run() {
  // A turn that runs while the widget is hidden leaves pending_ set; the Show filter schedules it
  // again.
  if (!pending_ || !widget_->isVisible()) {
    return;
  }
  pending_ = false;
  redraw_();
}

bool ShownRedraw::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::Show && pending_) {
    turn_.schedule();
  }
  return QObject::eventFilter(watched, event);
}
