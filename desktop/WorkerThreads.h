#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/HelperThreads.h"

// A few threads that run posted work, the oldest first. A thread is started
// when work comes and none is free, up to `mostThreads`, and ends once it has
// had nothing to do for `idleEnd`. Where the system starts no further thread
// (its limit of processes, no memory for a stack), the work waits for the
// threads that run, and where none runs at all it runs at once on the
// caller's thread: posted work always runs.
//
// Work posted while a QCoreApplication exists has ended before the
// application object goes (its post routines wait for it), so work may hand
// its results to that object.
class WorkerThreads {
 public:
  // With `lowestPriority` the threads run only when nothing else would (the
  // idle scheduling class); threads they start inherit it.
  explicit WorkerThreads(int mostThreads, bool lowestPriority = false,
                         HelperThreads::Start start = HelperThreads::startThread,
                         std::chrono::milliseconds idleEnd = std::chrono::seconds(30));
  // Waits for the work posted and for the threads' end.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // The app's threads for most of its work: as many as the machine has cores.
  static std::shared_ptr<WorkerThreads> shared();

  // Runs `work`, which must not throw.
  void post(std::function<void()> work);

  // Waits until no work waits or runs.
  void waitForDone();

 private:
  void serve();

  const size_t mostThreads_;
  const bool lowestPriority_;
  const HelperThreads::Start start_;
  const std::chrono::milliseconds idleEnd_;
  std::mutex mutex_;
  std::condition_variable workCame_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> waiting_;
  size_t threads_ = 0;
  size_t free_ = 0;
  size_t running_ = 0;
  bool ending_ = false;
};
