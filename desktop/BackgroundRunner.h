#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "desktop/AsyncTask.h"

class WorkerThreads;

// Runs work off the main thread and hands its result back to the main thread.
// The app uses `ThreadPoolRunner`; tests run the work at once or step it by
// hand (InlineRunner, ManualRunner). Started work always finishes: nothing
// cancels it, and a caller that no longer wants the result drops it.
class BackgroundRunner {
 public:
  BackgroundRunner() = default;
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;
  virtual ~BackgroundRunner() = default;

  // Runs `work` on a background thread, then `done` on the main thread.
  // `done` is dropped unrun only when the event loop ends first.
  virtual void post(std::function<void()> work, std::function<void()> done) = 0;

  // Runs `work` (a callable without arguments) in the background and calls
  // `done` with its result on the main thread.
  // `done` with its result on the main thread (without an argument for work
  // that returns nothing).
  template <typename Work, typename Done>
  void run(Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      post(std::move(work), std::move(done));
    } else {
      auto result = std::make_shared<std::optional<Result>>();
      post([work = std::move(work), result]() mutable { result->emplace(work()); },
           [done = std::move(done), result]() mutable { done(std::move(**result)); });
    }
  }

  // `co_await runner.result(work)`: the result of `work`, computed in the
  // background (`std::monostate` for work that returns nothing); the
  // coroutine resumes on the main thread.
  template <typename Work>
  auto result(Work work) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      return awaitCompletion<std::monostate>([this, work = std::move(work)](Completion<std::monostate> completion) mutable {
        run(std::move(work), [completion = std::move(completion)] { completion(std::monostate{}); });
      });
    } else {
      return awaitCompletion<Result>([this, work = std::move(work)](Completion<Result> completion) mutable {
        run(std::move(work), std::move(completion));
      });
    }
  }
};

// The app's runner: work goes to worker threads (the app's shared ones by
// default, WorkerThreads::shared()), results come back as events posted to
// the application object. Needs a QCoreApplication.
class ThreadPoolRunner final : public BackgroundRunner {
 public:
  explicit ThreadPoolRunner(std::shared_ptr<WorkerThreads> threads = nullptr);
  void post(std::function<void()> work, std::function<void()> done) override;

  // The runner most of the app shares.
  static std::shared_ptr<BackgroundRunner> shared();

 private:
  std::shared_ptr<WorkerThreads> threads_;
};
