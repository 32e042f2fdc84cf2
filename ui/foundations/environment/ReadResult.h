#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <variant>

#include "desktop/AsyncTask.h"

// What one background read gave: its value, or the error it threw, kept to
// be rethrown on the main thread exactly as it was thrown.
template <typename T>
class ReadResult {
 public:
  ReadResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}

  // A failed read; `error` must not be null.
  static ReadResult failure(std::exception_ptr error) { return ReadResult(std::move(error)); }

  // The result of calling `body`: its value, or what it threw.
  template <typename Body>
  static ReadResult of(Body&& body) {
    try {
      return ReadResult(std::forward<Body>(body)());
    } catch (...) {
      return failure(std::current_exception());
    }
  }

  bool hasValue() const { return state_.index() == 0; }

  // The value; a failed read rethrows its error.
  const T& value() const& {
    rethrowFailure();
    return std::get<0>(state_);
  }
  T&& value() && {
    rethrowFailure();
    return std::get<0>(std::move(state_));
  }

  // The error of a failed read, null for a value.
  std::exception_ptr error() const { return hasValue() ? nullptr : std::get<1>(state_); }

 private:
  explicit ReadResult(std::exception_ptr error) : state_(std::in_place_index<1>, std::move(error)) {}

  void rethrowFailure() const {
    if (!hasValue()) {
      std::rethrow_exception(std::get<1>(state_));
    }
  }

  std::variant<T, std::exception_ptr> state_;
};

// Where a read hands its result, on the main thread.
template <typename T>
using ReadReply = std::function<void(ReadResult<T>)>;

// `co_await awaitRead<T>(start)`: the result of a read that `start` begins
// with the reply it is given.
template <typename T, typename Start>
auto awaitRead(Start start) {
  return awaitCompletion<ReadResult<T>>(
      [start = std::move(start)](Completion<ReadResult<T>> done) mutable { start(ReadReply<T>(std::move(done))); });
}
