/*
 * Tracks whether the reporter's top-level window is really on screen by filtering events on that
 * QWidget window and on its native QWindow, and by listening to the QWindow's visibilityChanged
 * signal. movedToWindow runs at construction with a parent and on every ParentChange; it drops the
 * old watches and attaches new ones. Every filtered event and signal ends in update, which asks
 * windowIsVisible and calls report only when the answer differs from lastReported_. Because
 * lastReported_ starts empty, the first evaluation always reports.
 */
#include "app/shell/VisibilityReporter.h"

#include <QEvent>
#include <QWindow>

VisibilityReporter::VisibilityReporter(bool ignoresOcclusion, std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent), ignoresOcclusion_(ignoresOcclusion), onChange_(std::move(onChange)) {
  // Zero-sized, mouse-transparent and unfocusable, so it takes no space or input from the window
  // it watches.
  setFixedSize(0, 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // Without a parent there is no window yet; a later ParentChange event attaches it.
  if (parent != nullptr) {
    movedToWindow();
  }
}

VisibilityReporter::~VisibilityReporter() {
  // Detaches from both windows before the final report, so no further filtered event reaches this
  // object.
  stopWatching();
  if (lastReported_ != false) {
    report(false);
  }
}

bool VisibilityReporter::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    movedToWindow();
  }
  return QWidget::event(event);
}

void VisibilityReporter::movedToWindow() {
  stopWatching();
  // Detached: false goes out unless false was the last report; an empty lastReported_ also differs
  // from false.
  if (parentWidget() == nullptr) {
    if (lastReported_ != false) {
      report(false);
    }
    return;
  }
  window_ = window();
  window_->installEventFilter(this);
  // Before the first show the native handle may not exist; it stays null until the Show event
  // calls this again.
  watchNativeWindow();
  update(false);
  // Once more on the next turn, after whatever placed the reporter is done.
  QMetaObject::invokeMethod(this, [this] { update(false); }, Qt::QueuedConnection);
}

void VisibilityReporter::watchNativeWindow() {
  QWindow* handle = window_ ? window_->windowHandle() : nullptr;
  // Same handle as before: the filter and the connection stay, so nothing gets installed twice.
  if (handle == nativeWindow_) {
    return;
  }
  if (nativeWindow_) {
    nativeWindow_->removeEventFilter(this);
    disconnect(visibilityConnection_);
  }
  nativeWindow_ = handle;
  if (nativeWindow_) {
    nativeWindow_->installEventFilter(this);
    visibilityConnection_ = connect(nativeWindow_, &QWindow::visibilityChanged, this, [this] { update(false); });
  }
}

void VisibilityReporter::stopWatching() {
  if (window_) {
    window_->removeEventFilter(this);
  }
  if (nativeWindow_) {
    nativeWindow_->removeEventFilter(this);
    disconnect(visibilityConnection_);
  }
  // Clearing both makes windowIsVisible return false until a window is attached again.
  window_ = nullptr;
  nativeWindow_ = nullptr;
}

bool VisibilityReporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Show:
        // The native window exists from the first show on.
        watchNativeWindow();
        update(false);
        break;
      case QEvent::Hide:
      case QEvent::WindowStateChange:
      case QEvent::WindowActivate:
        update(false);
        break;
      case QEvent::Close:
        update(true);
        break;
      default:
        break;
    }
  } else if (watched == nativeWindow_ && event->type() == QEvent::Expose) {
    // Handled after the window took the new exposure in.
    QMetaObject::invokeMethod(this, [this] { update(false); }, Qt::QueuedConnection);
  }
  // Events are never consumed here; the window still receives every one.
  return QObject::eventFilter(watched, event);
}

bool VisibilityReporter::windowIsVisible() const {
  if (!window_ || !window_->isVisible() || window_->isMinimized()) {
    return false;
  }
  // The native window hides before the widget knows: a closing window must
  // not count as visible in between.
  if (nativeWindow_ == nullptr || !nativeWindow_->isVisible()) {
    return false;
  }
  // Example: shown, not minimised, native window visible but unexposed gives false, or true with
  // ignoresOcclusion_.
  return ignoresOcclusion_ || nativeWindow_->isExposed();
}

void VisibilityReporter::update(bool closing) {
  const bool visible = !closing && windowIsVisible();
  // Example: on the first call lastReported_ is empty, so empty != false holds and false is
  // reported.
  if (lastReported_ != visible) {
    report(visible);
  }
}

void VisibilityReporter::report(bool visible) {
  lastReported_ = visible;
  if (onChange_) {
    onChange_(visible);
  }
}
