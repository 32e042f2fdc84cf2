#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/ReadResult.h"

// A read started now and awaited later, so that reads that do not depend on
// each other run at once:
//
//   ReadAhead<UsageReport> report([&](ReadReply<UsageReport> reply) { store->readReport(..., std::move(reply)); });
//   ReadResult<Timeline> timeline = co_await store->timeline(...);
//   ReadResult<UsageReport> reported = co_await report.result();
//
// A read that is never awaited is simply dropped when it answers. When the
// reply goes away unanswered (its runner ended), a coroutine waiting for it
// is destroyed, as with every other awaited read. Main thread only.
template <typename T>
class ReadAhead {
 public:
  // Starts the read: `start` gets the reply.
  template <typename Start>
  explicit ReadAhead(Start&& start) {
    auto reply = std::make_shared<Reply>(state_);
    std::forward<Start>(start)(ReadReply<T>([reply](ReadResult<T>&& result) { reply->give(std::move(result)); }));
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // `co_await read.result()`: the read's result, once; at once when it is in.
  auto result() {
    return awaitCompletion<ReadResult<T>>(
        [state = state_](Completion<ReadResult<T>> done) { state->take(std::move(done)); });
  }

 private:
  struct State {
    std::optional<ReadResult<T>> result;
    std::optional<Completion<ReadResult<T>>> waiting;

    void take(Completion<ReadResult<T>> done) {
      if (result) {
        ReadResult<T> value = std::move(*result);
        result.reset();
        done(std::move(value));
      } else {
        waiting.emplace(std::move(done));
      }
    }
  };

  // Shared by the copies of the read's reply.
  struct Reply {
    explicit Reply(std::shared_ptr<State> state) : state(std::move(state)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() {
      if (!given) {
        // Nothing will answer: the waiting coroutine is let go.
        state->waiting.reset();
      }
    }

    void give(ReadResult<T> result) {
      if (given) {
        return;
      }
      given = true;
      if (state->waiting) {
        const Completion<ReadResult<T>> done = std::move(*state->waiting);
        state->waiting.reset();
        done(std::move(result));
      } else {
        state->result.emplace(std::move(result));
      }
    }

    std::shared_ptr<State> state;
    bool given = false;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};
