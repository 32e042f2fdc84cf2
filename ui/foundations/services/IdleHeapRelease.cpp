#include "ui/foundations/services/IdleHeapRelease.h"

#include <utility>

#include "platform/linux/HeapRelease.h"

IdleHeapRelease::IdleHeapRelease(std::function<void()> release) : release_(std::move(release)) {}

IdleHeapRelease& IdleHeapRelease::shared() {
  // Never destroyed: a read may still end on a worker thread while the
  // process exits.
  static IdleHeapRelease* const release = new IdleHeapRelease(platform::releaseFreeHeapMemory);
  return *release;
}

IdleHeapRelease::Read::Read(IdleHeapRelease& release) : release_(release) { release_.begin(); }

IdleHeapRelease::Read::~Read() { release_.end(); }

void IdleHeapRelease::releaseOnceIdle() {
  {
    const std::lock_guard lock(mutex_);
    if (underWay_ > 0) {
      return;
    }
  }
  release_();
}

void IdleHeapRelease::begin() {
  const std::lock_guard lock(mutex_);
  ++underWay_;
}

void IdleHeapRelease::end() {
  {
    const std::lock_guard lock(mutex_);
    if (--underWay_ > 0) {
      return;
    }
  }
  // Outside the lock: a read that starts meanwhile need not wait for it.
  release_();
}
