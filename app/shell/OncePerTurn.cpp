/*
 * Coalesces repeated requests into one queued call of the work on the owner's event loop.
 */
#include "app/shell/OncePerTurn.h"

#include <QMetaObject>
#include <QObject>

void OncePerTurn::schedule() {
  if (scheduled_) {
    return;
  }
  scheduled_ = true;
  QMetaObject::invokeMethod(owner_, [this] {
    scheduled_ = false;
    work_();
  }, Qt::QueuedConnection);
}
