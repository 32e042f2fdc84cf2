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
class Task {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;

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

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  Task(const Task&) = delete;
  ~Task() {
    if (handle_) {
      handle_.destroy();
    }
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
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
// task must not throw.
inline AsyncTask run(Task task, std::function<void()> done) {
  co_await task;
  if (done) {
    done();
  }
}

}  // namespace TaskRunning
