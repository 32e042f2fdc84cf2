#include "desktop/BackgroundRunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "desktop/WorkerThreads.h"

ThreadPoolRunner::ThreadPoolRunner(std::shared_ptr<WorkerThreads> threads)
    : threads_(threads ? std::move(threads) : WorkerThreads::shared()) {}

void ThreadPoolRunner::post(std::function<void()> work, std::function<void()> done) {
  // The application object outlives the threads' work (see WorkerThreads),
  // and drops the results still queued for it when it goes.
  QObject* const receiver = QCoreApplication::instance();
  Q_ASSERT(receiver != nullptr);
  threads_->post([work = std::move(work), done = std::move(done), receiver]() mutable {
    work();
    work = nullptr;
    QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
  });
}

std::shared_ptr<BackgroundRunner> ThreadPoolRunner::shared() {
  static const std::shared_ptr<BackgroundRunner> runner = std::make_shared<ThreadPoolRunner>();
  return runner;
}
