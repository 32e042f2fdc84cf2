#include "desktop/BackgroundRunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

ThreadPoolRunner::ThreadPoolRunner(QThreadPool* pool) : pool_(pool ? pool : QThreadPool::globalInstance()) {}

void ThreadPoolRunner::post(std::function<void()> work, std::function<void()> done) {
  // The application object outlives the pool's work: its destructor waits
  // for the global pool, and drops the results still queued for it.
  QObject* const receiver = QCoreApplication::instance();
  Q_ASSERT(receiver != nullptr);
  pool_->start([work = std::move(work), done = std::move(done), receiver]() mutable {
    work();
    work = nullptr;
    QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
  });
}

std::shared_ptr<BackgroundRunner> ThreadPoolRunner::shared() {
  static const std::shared_ptr<BackgroundRunner> runner = std::make_shared<ThreadPoolRunner>();
  return runner;
}
