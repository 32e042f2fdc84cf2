#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// A shared flag that asks work to end. Copies share one flag: the owner of a
// run keeps one copy to cancel, the run and its waits keep others to check.
// `isCancelled` may be read from any thread; `cancel` and `onCancel` belong to
// the main thread, like the loops that use them.
class CancellationToken {
 public:
  // Removes its callback when destroyed; movable, not copyable.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

    // Removes the callback now (nothing when there is none).
    void reset();

   private:
    friend class CancellationToken;
    struct State;
    Registration(std::weak_ptr<State> state, uint64_t id);

    std::weak_ptr<State> state_;
    uint64_t id_ = 0;
  };

  // A fresh token, not cancelled.
  CancellationToken();

  // Sets the flag and calls every registered callback once, in the order of
  // registration. Later calls do nothing.
  void cancel() const;
  bool isCancelled() const;

  // Calls `callback` once when the token is cancelled; at once when it
  // already is. The callback runs inside `cancel`, so it should only note the
  // fact or post work to the event loop.
  [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

  // Copies of one token are equal.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) { return a.state_ == b.state_; }

 private:
  using State = Registration::State;
  std::shared_ptr<State> state_;
};

struct CancellationToken::Registration::State {
  std::atomic<bool> cancelled{false};
  uint64_t nextID = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
};
