#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

#include "desktop/AsyncTask.h"

// A step of a longer procedure, written as a coroutine that another coroutine
// awaits: `co_await restartBody();`. It starts only when awaited and resumes
// its awaiter when it ends; an exception it lets out comes out of the
// `co_await`. Main thread only.
//
// A task destroyed while suspended in an await of its own (the callback
// that was to resume it went away uncalled: its runner or event loop ended)
// destroys its awaiter with it, and that awaiter its own, up to the
// coroutine that runs on its own (TaskRunning::run), whose `done` is then
// never called: no frame of the chain is left behind.
class Task {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    // The task object that awaits this frame, from the await until that
    // object lets the frame go.
    Task* awaitedBy = nullptr;

    promise_type() = default;
    promise_type(const promise_type&) = delete;
    promise_type& operator=(const promise_type&) = delete;
    ~promise_type() {
      if (awaitedBy != nullptr) {
        // Destroyed from below while its awaiter waits: nothing can resume
        // the awaiter any more, so it goes too, and its task object must not
        // destroy this frame again.
        awaitedBy->handle_ = {};
        continuation.destroy();
      }
    }

    Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Resumer {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> handle) noexcept {
          const std::coroutine_handle<> next = handle.promise().continuation;
          return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return Resumer{};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };

  // Moved before it is awaited, as into TaskRunning::run.
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  Task(const Task&) = delete;
  ~Task() {
    if (handle_) {
      handle_.promise().awaitedBy = nullptr;
      handle_.destroy();
    }
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    handle_.promise().awaitedBy = this;
    return handle_;
  }
  void await_resume() {
    if (handle_.promise().failure) {
      std::rethrow_exception(handle_.promise().failure);
    }
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

namespace TaskRunning {

// Runs a task on its own and calls `done` (when given) once it ended. The
// task must not throw. When the task is destroyed before its end (see Task),
// so is this coroutine, and `done` is dropped uncalled.
inline AsyncTask run(Task task, std::function<void()> done) {
  co_await task;
  if (done) {
    done();
  }
}

}  // namespace TaskRunning
