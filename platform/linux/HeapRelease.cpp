#include "platform/linux/HeapRelease.h"

#include <malloc.h>

#include <mutex>

namespace platform {

void returnLargeBuffersWhenFreed() {
  // Setting the threshold also stops glibc from raising it by itself.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void releaseFreeHeapMemory() {
  // glibc sets its heap up on first use and marks it ready before it is, so
  // two first trims at once can walk half-made free lists. That happens where
  // nothing has allocated from glibc's heap yet (under the sanitizers, whose
  // allocator stands in for it); later trims lock each heap themselves.
  static std::once_flag setUp;
  std::call_once(setUp, [] { malloc_trim(0); });
  malloc_trim(0);
}

}  // namespace platform
