#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/foundations/services/Task.h"

// The newest load of one kind while it runs, with its key, so that a caller
// asking the same question meanwhile (the section, its screen and a new
// status all ask at once) waits for that load's answer instead of reading
// again:
//
//   running_.run(key, [this, key] { return loadData(key); }, std::move(done));
//
// A load for another key starts its own; the older one still answers its
// callers when it ends. Once this object is gone, no caller is answered (the
// model that holds it went away). Main thread only.
template <typename Key>
class RunningLoad {
 public:
  RunningLoad() = default;
  RunningLoad(const RunningLoad&) = delete;
  RunningLoad& operator=(const RunningLoad&) = delete;

  // Runs the task that `makeTask()` gives for `key` and calls `done` (when
  // given) once it ended; when the newest load started here is for `key` and
  // still runs, starts nothing and calls `done` when that load ends.
  template <typename MakeTask>
  void run(Key key, MakeTask&& makeTask, std::function<void()> done) {
    if (const std::shared_ptr<Running>& newest = *newest_; newest && newest->key == key) {
      if (done) {
        newest->callers.push_back(std::move(done));
      }
      return;
    }
    const auto running = std::make_shared<Running>(Running{std::move(key), {}});
    if (done) {
      running->callers.push_back(std::move(done));
    }
    *newest_ = running;
    const std::weak_ptr<std::shared_ptr<Running>> holder = newest_;
    TaskRunning::run(std::forward<MakeTask>(makeTask)(), [holder, running] {
      const std::shared_ptr<std::shared_ptr<Running>> newest = holder.lock();
      if (!newest) {
        return;
      }
      if (*newest == running) {
        newest->reset();
      }
      for (const std::function<void()>& caller : running->callers) {
        caller();
      }
    });
  }

  // The next load starts its own, whatever its key: what the running one
  // reads no longer answers the question. Its callers are still answered.
  void forget() { newest_->reset(); }

 private:
  struct Running {
    Key key;
    std::vector<std::function<void()>> callers;
  };
  // Shared only so that a load's end can tell whether this object is gone.
  std::shared_ptr<std::shared_ptr<Running>> newest_ = std::make_shared<std::shared_ptr<Running>>();
};
