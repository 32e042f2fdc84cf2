#pragma once

#include <functional>
#include <mutex>

// Hands the heap that reads freed back to the system once no read is under
// way, instead of after each one. A release walks every heap and returns its
// free pages; while other reads run beside it, they take those pages back at
// once, each fault and unmapping costing the whole process, so releasing
// after every read cost the app's busiest loads much of their CPU time.
// Safe to use from any thread.
class IdleHeapRelease {
 public:
  explicit IdleHeapRelease(std::function<void()> release);

  // The process's own, releasing the C library's free heap pages.
  static IdleHeapRelease& shared();

  // For memory freed outside a read: releases now when no read is under
  // way, else leaves it to the last of them.
  void releaseOnceIdle();

  // A read under way for as long as it lives: the last to end releases.
  class Read {
   public:
    explicit Read(IdleHeapRelease& release);
    ~Read();
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

   private:
    IdleHeapRelease& release_;
  };

 private:
  void begin();
  void end();

  const std::function<void()> release_;
  std::mutex mutex_;
  int underWay_ = 0;
};
