#include "desktop/WorkerThreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QThread>

namespace {

// The objects alive, for the post routine that waits for their work before
// the application object goes.
struct Live {
  std::mutex mutex;
  std::set<WorkerThreads*> objects;
  bool routineAdded = false;
};

Live& live() {
  static Live* const instance = new Live;  // used until the process ends
  return *instance;
}

void waitForLiveWork() {
  std::set<WorkerThreads*> objects;
  {
    const std::lock_guard lock(live().mutex);
    // Post routines run once per application object.
    live().routineAdded = false;
    objects = live().objects;
  }
  // Objects end on the main thread only, which runs this.
  for (WorkerThreads* object : objects) {
    object->waitForDone();
  }
}

void waitBeforeTheApplicationEnds() {
  const std::lock_guard lock(live().mutex);
  if (!live().routineAdded && QCoreApplication::instance() != nullptr) {
    qAddPostRoutine(waitForLiveWork);
    live().routineAdded = true;
  }
}

}  // namespace

WorkerThreads::WorkerThreads(int mostThreads, bool lowestPriority, HelperThreads::Start start,
                             std::chrono::milliseconds idleEnd)
    : mostThreads_(static_cast<size_t>(std::max(mostThreads, 1))),
      lowestPriority_(lowestPriority),
      start_(std::move(start)),
      idleEnd_(idleEnd) {
  const std::lock_guard lock(live().mutex);
  live().objects.insert(this);
}

WorkerThreads::~WorkerThreads() {
  {
    const std::lock_guard lock(live().mutex);
    live().objects.erase(this);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && running_ == 0; });
  ending_ = true;
  workCame_.notify_all();
  // A thread's last step is to count itself out, under the lock.
  changed_.wait(lock, [&] { return threads_ == 0; });
}

std::shared_ptr<WorkerThreads> WorkerThreads::shared() {
  static const std::shared_ptr<WorkerThreads> threads = std::make_shared<WorkerThreads>(QThread::idealThreadCount());
  return threads;
}

void WorkerThreads::post(std::function<void()> work) {
  waitBeforeTheApplicationEnds();
  {
    std::unique_lock lock(mutex_);
    waiting_.push_back(std::move(work));
    if (free_ < waiting_.size() && threads_ < mostThreads_) {
      try {
        start_([this] { serve(); }).detach();
        ++threads_;
        ++free_;
      } catch (const std::system_error&) {
      } catch (const std::bad_alloc&) {
        // No thread now: the work waits for those that run.
      }
    }
    if (threads_ > 0) {
      lock.unlock();
      workCame_.notify_one();
      return;
    }
    work = std::move(waiting_.back());
    waiting_.pop_back();
  }
  // No thread runs at all.
  work();
}

void WorkerThreads::waitForDone() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && running_ == 0; });
}

void WorkerThreads::serve() {
  if (lowestPriority_) {
    const sched_param parameters{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &parameters);
  }
  std::unique_lock lock(mutex_);
  while (workCame_.wait_for(lock, idleEnd_, [&] { return ending_ || !waiting_.empty(); }) && !waiting_.empty()) {
    std::function<void()> work = std::move(waiting_.front());
    waiting_.pop_front();
    --free_;
    ++running_;
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    --running_;
    ++free_;
    if (waiting_.empty() && running_ == 0) {
      changed_.notify_all();
    }
  }
  // Idle too long, or the object ends.
  --free_;
  --threads_;
  changed_.notify_all();
}
