/*
 * Runs a test clock whose time moves only when `advance` is called. `sleep` files each wait in a
 * map ordered by (end, id), and `advance` finishes waits in that order up to its target. Cancelled
 * and zero-length waits are marked ending and are finished by a call queued on `queue_` at the
 * next event-loop turn. `finish` removes a wait before running its callback, so callbacks may
 * start new sleeps.
 */
#include "ui/foundations/live/VirtualLiveClock.h"

#include <QMetaObject>

VirtualLiveClock::VirtualLiveClock(Date startDate) : startDate_(startDate), queue_(std::make_unique<QObject>()) {}

VirtualLiveClock::~VirtualLiveClock() {
  // Dropping the callbacks unrun also frees coroutines that wait on them.
  queue_.reset();
  // Moving the map out first leaves `waits_` empty while the entries are destroyed, so code run by
  // their destruction finds no waits.
  auto waits = std::move(waits_);
  waits_.clear();
  waits.clear();
}

Date VirtualLiveClock::now() const {
  // Adds the virtual time to the start date, truncated to Date's tick.
  return startDate_ + std::chrono::duration_cast<Date::duration>(elapsed_);
}

void VirtualLiveClock::sleep(std::chrono::nanoseconds duration, const CancellationToken& token,
                             std::function<void(SleepResult)> done) {
  const uint64_t id = nextID_++;
  // A negative duration counts as zero: with elapsed 5s and duration -2s, the end is 5s, never
  // before now.
  const auto end = elapsed_ + std::max(duration, std::chrono::nanoseconds::zero());
  // Ids only increase, so the key is new and the insert always succeeds; equal ends keep their
  // start order.
  auto [entry, inserted] = waits_.emplace(std::pair(end, id), Wait{std::move(done), {}});
  const auto key = entry->first;
  // Captures the key and not the iterator, because the entry may be gone when this runs. Marking
  // it ending stops `advance` from finishing it in the meantime.
  auto later = [this, key](SleepResult result) {
    if (const auto found = waits_.find(key); found != waits_.end()) {
      found->second.ending = true;
    }
    QMetaObject::invokeMethod(
        queue_.get(),
        [this, key, result] {
          // Both a cancel and a zero-length end may queue a call; the first one erases the wait,
          // and the second one finds nothing.
          if (const auto found = waits_.find(key); found != waits_.end()) {
            finish(key.second, result);
          }
        },
        Qt::QueuedConnection);
  };
  // The registration lives in the Wait, so erasing the wait drops it too.
  entry->second.registration = token.onCancel([later] { later(SleepResult::cancelled); });
  if (duration <= std::chrono::nanoseconds::zero() && !token.isCancelled()) {
    // Even a zero-length wait ends through the queue, so `done` never runs before `sleep` returns.
    later(SleepResult::elapsed);
  }
}

void VirtualLiveClock::finish(uint64_t id, SleepResult result) {
  // A linear search by id, because the caller knows only the id and not the end.
  for (auto it = waits_.begin(); it != waits_.end(); ++it) {
    if (it->first.second == id) {
      auto done = std::move(it->second.done);
      // Erased before `done` runs, so the callback may sleep again or end other waits.
      waits_.erase(it);
      done(result);
      return;
    }
  }
}

void VirtualLiveClock::advance(std::chrono::nanoseconds by) {
  const auto target = elapsed_ + std::max(by, std::chrono::nanoseconds::zero());
  // The next wait is looked up again on each pass, so waits that callbacks add and that end within
  // the target also run.
  while (const auto next = nextRunningWait()) {
    const auto [end, id] = *next;
    if (end > target) {
      break;
    }
    elapsed_ = std::max(elapsed_, end);
    finish(id, SleepResult::elapsed);
  }
  // Time ends at the target even if the last wait ended earlier. Waits at 2s and 5s with
  // advance(3s) from 0: the 2s wait runs with the clock at 2s, the 5s wait stays, and the clock
  // ends at 3s.
  elapsed_ = target;
}

std::optional<std::pair<std::chrono::nanoseconds, uint64_t>> VirtualLiveClock::nextRunningWait() const {
  for (const auto& [key, wait] : waits_) {
    // Ending waits are skipped because the queue finishes them.
    if (!wait.ending) {
      return key;
    }
  }
  return std::nullopt;
}

bool VirtualLiveClock::advanceToNextWait() {
  const auto next = nextRunningWait();
  if (!next) {
    return false;
  }
  // Advances by the gap to that wait's end, so every wait ending at the same instant finishes too.
  advance(next->first - elapsed_);
  return true;
}
