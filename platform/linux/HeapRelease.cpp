#include "platform/linux/HeapRelease.h"

#include <malloc.h>

namespace platform {

void returnLargeBuffersWhenFreed() {
  // Setting the threshold also stops glibc from raising it by itself.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void releaseFreeHeapMemory() { malloc_trim(0); }

}  // namespace platform
