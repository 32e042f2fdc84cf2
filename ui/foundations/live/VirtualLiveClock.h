#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>

#include "ui/foundations/services/LiveClock.h"

// A clock for tests: time stands still until the test advances it, and then
// the waits that end on the way finish in the order of their ends, at the
// virtual times they describe. A whole sampling or refresh loop thus runs in
// an instant. Use it on the main thread.
class VirtualLiveClock final : public LiveClock {
 public:
  // Starts at `startDate` on the wall clock (by default 2023-11-14
  // 22:13:20 UTC, unix seconds 1700000000) and at instant 0.
  explicit VirtualLiveClock(Date startDate = Date(std::chrono::seconds(1'700'000'000)));
  ~VirtualLiveClock() override;

  Date now() const override;
  std::chrono::nanoseconds instant() const override { return elapsed_; }
  // A wait ends when `advance` passes its end; a wait of 0 or less, and a
  // cancelled one, at the next turn of the event loop.
  void sleep(std::chrono::nanoseconds duration, const CancellationToken& token,
             std::function<void(SleepResult)> done) override;

  // Moves time forward by `by`, ending every wait that ends within it (also
  // waits started by the callbacks on the way) in order of their ends; the
  // clock reads each wait's end while its callback runs. Callbacks run inside
  // this call.
  void advance(std::chrono::nanoseconds by);
  // Moves time forward to the end of the next pending wait and ends it (with
  // every other wait ending at that instant); false when none is pending.
  bool advanceToNextWait();
  // Waits not yet ended (cancelled ones whose callback is still queued count).
  size_t pendingWaits() const { return waits_.size(); }

 private:
  struct Wait {
    std::function<void(SleepResult)> done;
    CancellationToken::Registration registration;
    // Set once the wait was cancelled (or was empty): it then ends from the
    // event loop and time passing no longer ends it.
    bool ending = false;
  };
  // The (end, id) of the earliest wait that time can still end.
  std::optional<std::pair<std::chrono::nanoseconds, uint64_t>> nextRunningWait() const;
  // Ends the wait `id` at once with `result`, if it is still pending.
  void finish(uint64_t id, SleepResult result);

  Date startDate_;
  std::chrono::nanoseconds elapsed_{0};
  uint64_t nextID_ = 1;
  // Pending waits by (end, id): equal ends in the order they were started.
  std::map<std::pair<std::chrono::nanoseconds, uint64_t>, Wait> waits_;
  // Receives the queued ends of cancelled and empty waits; gone with the clock.
  std::unique_ptr<QObject> queue_;
};
