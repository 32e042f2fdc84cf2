#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

// Coroutines on the main thread's event loop. A loop written as an
// `AsyncTask` reads as its steps in order; each `co_await` hands the main
// thread back to the event loop until a background result or the end of a
// wait arrives (see BackgroundRunner and LiveClock).
//
//   AsyncTask refreshLoop(std::shared_ptr<LiveClock> clock, CancellationToken token) {
//     while (co_await clock->sleepFor(60s, token) == SleepResult::elapsed) { ... }
//   }
//
// Never write a lambda or a braced temporary inside a co_await operand: g++ 12
// destroys such a temporary twice (a captured shared_ptr is released twice).
// Name it first; function arguments and returned awaiters are fine:
//
//   const auto read = [sampler] { return sampler->read(); };
//   Reading reading = co_await runner->result(read);   // not result([sampler] {...})
//
// Nor compare a co_await's value inside a condition in a coroutine that also
// drops the value of another co_await: with both, g++ 12 resumes a broken
// frame at the next wait. Name the value first:
//
//   co_await model->refreshing();
//   const SleepResult slept = co_await clock->sleepFor(60s, token);
//   if (slept != SleepResult::elapsed) { co_return; }   // not if (co_await ... != ...)

// A coroutine that starts at once, runs on its own and frees itself at its
// end. Nothing waits for it; it reports through the objects it writes to. An
// exception escaping it ends the program, so it must catch what it can throw.
struct AsyncTask {
  struct promise_type {
    AsyncTask get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

namespace async_detail {

// The link between an awaiting coroutine and the one callback that resumes
// it. Only the callback's copies own it; the last copy dropped without a
// call (its event loop ended, its runner or clock went away) destroys the
// suspended coroutine, which frees the coroutine's locals instead of leaking
// them.
template <typename T>
struct Link {
  std::coroutine_handle<> handle;
  std::optional<T>* slot = nullptr;
  bool fired = false;
  // True while the awaiter is still handing the callback out: a call in
  // that time only stores the value, and the coroutine goes on without
  // suspending.
  bool starting = true;

  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() {
    if (!fired && handle) {
      if (starting) {
        // The starter dropped the callback before returning: nothing could
        // ever resume the coroutine, and it cannot be destroyed from inside
        // its own suspension. A programming error.
        std::terminate();
      }
      handle.destroy();
    }
  }
};

}  // namespace async_detail

// The callback that finishes one awaited operation. Copyable; the first call
// resumes the awaiting coroutine, later calls do nothing. Call it on the
// main thread.
template <typename T>
class Completion {
 public:
  explicit Completion(std::shared_ptr<async_detail::Link<T>> link) : link_(std::move(link)) {}

  void operator()(T value) const {
    async_detail::Link<T>& link = *link_;
    if (link.fired) {
      return;
    }
    link.fired = true;
    link.slot->emplace(std::move(value));
    if (!link.starting) {
      link.handle.resume();
    }
  }

 private:
  std::shared_ptr<async_detail::Link<T>> link_;
};

// An awaitable of one callback-style operation: `start` gets a
// `Completion<T>` and arranges for it to be called once, now or later;
// `co_await` gives the value it was called with.
template <typename T, typename Start>
auto awaitCompletion(Start start) {
  struct Awaiter {
    Start start;
    std::optional<T> result;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
      auto link = std::make_shared<async_detail::Link<T>>();
      link->handle = handle;
      link->slot = &result;
      async_detail::Link<T>* const raw = link.get();
      start(Completion<T>(std::move(link)));
      if (result.has_value()) {
        // Finished inside `start`: go on without suspending. The link may be
        // gone already, so it is not touched.
        return false;
      }
      // Not finished, so a copy of the callback still holds the link.
      raw->starting = false;
      return true;
    }
    T await_resume() { return std::move(*result); }
  };
  return Awaiter{std::move(start), std::nullopt};
}

// An awaitable of one operation that reports only its end: `start` gets a
// callback without arguments and arranges for it to be called once.
//
//   co_await awaitDone([this](std::function<void()> done) { refresh(status, std::move(done)); });
//
// (Name such a lambda first when the call stands inside a co_await operand.)
template <typename Start>
auto awaitDone(Start start) {
  return awaitCompletion<std::monostate>([start = std::move(start)](Completion<std::monostate> completion) mutable {
    start([completion = std::move(completion)] { completion(std::monostate{}); });
  });
}
